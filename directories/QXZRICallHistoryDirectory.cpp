/*
 * Turns the server's call log answers into contacts that a search returns unfiltered. A search
 * empties the contacts and asks for the enhanced logs; if these are rejected, the basic ones are
 * requested, and the answer that is accepted fills the list and wakes the search. The contacts are
 * shared between threads under the base's lock, which nested calls take again on the same thread,
 * so it must stay re-entrant.
 */
#include "directories/QXZRICallHistoryDirectory.h"

#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "dataprotocol/ZRIUserEnhancedCallLogsResponse.h"
#include "directories/ContactController.h"
#include "directories/QXServerMsgSender.h"

#include <map>

namespace {

// The server's redirection types and the ids of their texts (the English text is the type).
const std::map<std::string, int> kRedirectionTypes = {
    {"Automatic Hold/Retrieve", 326},
    {"Call Forward Always", 327},
    {"Call Forward Busy", 328},
    {"Call Forward No Answer", 329},
    {"Call Forward Not Reachable", 330},
    {"Call Forward Selective", 331},
    {"Call Park", 332},
    {"Call Pickup", 333},
    {"Deflection", 334},
    {"Directed Call Pickup", 335},
    {"Distribution from Call Center", 336},
    {"Distribution from Hunt Group", 325},
    {"Distribution from Route Point", 324},
    {"Do Not Disturb", 323},
    {"Fax Deposit", 322},
    {"Sequential Ring", 321},
    {"Series Completion", 337},
    {"Simultaneous Ring", 338},
    {"Third Party Deflection", 339},
    {"Third Party Voice Mail Support", 340},
    {"Transfer Consult", 342},
    {"Trunk Group Forward Capacity Exceeded", 343},
    {"Trunk Group Forward Unreachable", 320},
    {"Trunk Group Forward Unconditional", 319},
    {"Voice Mail Transfer", 318},
    {"Voice Messaging", 317},
};

// Servers of version 14.0 can delete call logs only with the activatable feature 51625.
bool CanDeleteCallLogs() { return GetServerVersion() != "14.0" || IsActivatableFeature51625Active(); }

// "date T hh:mm:ss.fraction zone" becomes "date, hh:mm:ss"; any other time stays as it is.
std::string ShownTime(const std::string &time)
{
    // For "D1T14:07:09.250Z", t is 2 and dot is 11, so the 8 characters from index 3 are kept and
    // the result is "D1, 14:07:09". A time without a fraction has no dot after the T and is
    // returned whole.
    const std::size_t t = time.find('T');
    const std::size_t dot = t == std::string::npos ? t : time.find('.', t);
    if (dot == std::string::npos)
        return time;
    return time.substr(0, t) + ", " + time.substr(t + 1, dot - t - 1);
}

} // namespace

void CQXZRICallHistoryDirectory::RequestDirectory()
{
    IQXServerMsgSender *sender = Sender();
    if (!sender)
        return;
    {
        // Emptied before the request goes out, because the answer is appended: clearing later
        // could wipe entries that had already arrived. The lock is released before the sender is
        // called.
        CSingleLock lock(&m_lock);
        m_contacts.clear();
    }
    sender->RequestEnhancedCallHistory(true);
}

int CQXZRICallHistoryDirectory::ProcessResponse(CGenericMessage *message)
{
    auto *answer = dynamic_cast<CZRIUserCallLogsResponse *>(message);
    if (!answer)
        return 0;
    // The result event is left reset here, so the search goes on waiting for the basic answer. A
    // basic answer fails this cast and is never asked for again, which keeps the fallback to one
    // step.
    if (dynamic_cast<CZRIUserEnhancedCallLogsResponse *>(message) && answer->IsRejected()) {
        if (IQXServerMsgSender *sender = Sender())
            sender->RequestEnhancedCallHistory(false);
        return 1;
    }
    CSingleLock lock(&m_lock);
    AddCallLogEntries(answer->GetPlacedCalls(), "DialedCalls");
    AddCallLogEntries(answer->GetMissedCalls(), "MissedCalls");
    AddCallLogEntries(answer->GetReceivedCalls(), "ReceivedCalls");
    m_loaded = false; // every search asks the server again
    // Signalled with the lock still held, so a woken search that calls GetResults waits until all
    // three lists are in.
    SetEvent(m_resultEvent);
    return 1;
}

std::vector<CQXContact> CQXZRICallHistoryDirectory::GetResults()
{
    CSingleLock lock(&m_lock);
    return m_contacts;
}

// With dial-out prefix "9", national prefix "1" and extension length 4, "195551234" loses "19" and
// "95551234" loses "9", both giving "5551234". "1234" is no longer than an extension and stays
// whole, as does "15551234", which starts with "1" but not with "19".
std::string CQXZRICallHistoryDirectory::ShownNumber(const std::string &number, const std::string &callType)
{
    CContactController *controller = Controller();
    if (callType != "DialedCalls" || !controller)
        return number;
    const std::string dialOut = controller->GetDialOutPrefix();
    // The max keeps a negative length from turning into a huge unsigned value, which would make
    // every number count as an extension.
    if (dialOut.empty() ||
        number.size() <= static_cast<std::size_t>(std::max(0, controller->GetVCardExtnLength())))
        return number;
    const std::string national = controller->GetNationalPrefix();
    const std::string prefix =
        !national.empty() && number.starts_with(national) ? national + dialOut : dialOut;
    return number.starts_with(prefix) ? number.substr(prefix.size()) : number;
}

void CQXZRICallHistoryDirectory::AddCallLogEntries(const std::vector<SCallLogEntry> &entries,
                                                   const std::string &callType)
{
    const bool deletable = CanDeleteCallLogs();
    CSingleLock lock(&m_lock);
    for (const SCallLogEntry &entry : entries) {
        CQXContact contact;
        contact.SetAttribute("CountryCode", entry.countryCode);
        // The log id is set only together with the delete feature, so a contact carries both
        // attributes or neither.
        if (deletable) {
            contact.SetAttribute("deleteLogEnableFeature", "Both");
            contact.SetAttribute("callLogId", entry.callLogId);
        }
        contact.SetFullName(entry.name);
        contact.SetAttributeBstr("FullName", entry.name);
        contact.SetAttribute("DefaultPhone", ShownNumber(entry.phoneNumber, callType));
        contact.SetAttribute("CallType", callType);
        contact.SetAttribute("CallTime", ShownTime(entry.time));
        // Basic entries get none of these attributes.
        if (entry.isEnhanced) {
            contact.SetAttribute("DBSEntry", "Yes");
            contact.SetAttribute("Duration", entry.duration);
            contact.SetAttribute("RedirectionNumber", entry.serviceInvocationCalledNumber);
            contact.SetAttribute("RedirectionType",
                                 GetLocalizedRedirectionType(entry.serviceInvocationDisposition));
            contact.SetAttribute("OutgoingDNIS", entry.outgoingDnis);
        }
        m_contacts.push_back(contact);
    }
}

std::string CQXZRICallHistoryDirectory::GetLocalizedRedirectionType(const std::string &type)
{
    const auto found = kRedirectionTypes.find(type);
    if (found == kRedirectionTypes.end()) {
        LogEntry(LOG_INFO, "CQXZRICallHistoryDirectory", "GetLocalizedRedirectionType",
                 "Redirection Type not present ");
        return {};
    }
    return ResourceLoader::GetString(found->second);
}
