/*
 * Sorts the changed entries of the ring list by kind of change and writes a command for each
 * through the message's OpenCommand and CloseCommand. The record's active state decides whether
 * these commands go before or after the settings command.
 */
#include "dataprotocol/ZRISimRingCommands.h"

#include "dataprotocol/ZRIModifyServices.h"

namespace {

// Tells WriteNumberCommand whether the check state belongs in the command; a deletion needs the
// number alone.
enum class Confirmation { Omitted, Written };

// One list command: `phoneNumber`, then, when written, `answerConfirmationRequired`, which is
// "true" for the check state 1 only.
void WriteNumberCommand(CZRIModifyServices &message, const char *request, const std::string &number,
                        const SSimRingPhoneNumber &entry, Confirmation confirmation)
{
    XmlNode command = message.OpenCommand(request);
    message.AddValue(command, "phoneNumber", number);
    if (confirmation == Confirmation::Written)
        message.AddFlag(command, "answerConfirmationRequired", entry.GetCheckState() == 1);
    message.CloseCommand(command);
}

} // namespace

void CZRISimRingCommands::CreateSRModifyRequest(const CServiceSRConfig &record, bool settingsModified)
{
    // This test and its opposite below exclude each other, so the list commands are written once,
    // on one side of the settings command.
    if (record.IsActive())
        CreateSRPhoneNumberRequests(record);
    if (settingsModified) {
        XmlNode command = m_message.OpenCommand(kSettingsRequest);
        m_message.AddFlag(command, "isActive", record.IsActive());
        m_message.AddValue(command, "incomingCalls",
                           record.GetIncomingCallsMode() ? "Ring for all Incoming Calls"
                                                         : "Do not Ring if on a Call");
        m_message.CloseCommand(command);
    }
    if (!record.IsActive())
        CreateSRPhoneNumberRequests(record);
}

void CZRISimRingCommands::CreateSRPhoneNumberRequests(const CServiceSRConfig &record)
{
    CServiceSRConfig::PhoneNumberList additions, deletions, modifications;
    for (const SSimRingPhoneNumber &entry : record.GetPhoneNumberList()) {
        // The three tests are independent, not alternatives. An entry edited from 100 to 200 that
        // is both changed and pending lands in two lists: 200 is added, then 100 is deleted.
        if (entry.IsPhoneNumberChanged())
            additions.push_back(entry);
        if (entry.IsPending())
            deletions.push_back(entry);
        if (entry.IsOnlyCheckStateChanged())
            modifications.push_back(entry);
    }
    CreateSRModifyPhoneNumberRequests(modifications);
    CreateSRAddPhoneNumberRequests(additions);
    CreateSRDeletePhoneNumberRequests(deletions);
}

void CZRISimRingCommands::CreateSRModifyPhoneNumberRequests(const CServiceSRConfig::PhoneNumberList &entries)
{
    // The stored number identifies the entry to change; the number itself stays the same in this
    // command.
    for (const SSimRingPhoneNumber &entry : entries)
        WriteNumberCommand(m_message, kModifyRequest, entry.GetStoredPhoneNumber(), entry,
                           Confirmation::Written);
}

void CZRISimRingCommands::CreateSRAddPhoneNumberRequests(const CServiceSRConfig::PhoneNumberList &entries)
{
    for (const SSimRingPhoneNumber &entry : entries)
        WriteNumberCommand(m_message, kAddRequest, entry.GetPhoneNumber(), entry, Confirmation::Written);
}

void CZRISimRingCommands::CreateSRDeletePhoneNumberRequests(const CServiceSRConfig::PhoneNumberList &entries)
{
    // The entry is passed only because the helper expects one; with the confirmation omitted its
    // check state is not read.
    for (const SSimRingPhoneNumber &entry : entries)
        WriteNumberCommand(m_message, kDeleteRequest, entry.GetStoredPhoneNumber(), entry,
                           Confirmation::Omitted);
}
