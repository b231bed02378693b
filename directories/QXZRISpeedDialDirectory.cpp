/*
 * Loads the two speed-dial lists and encloses each contact in the element of its list. An answer
 * first stores the prefix and then goes through the base's TakeEntries, so a search woken by the
 * event already finds the matching prefix.
 */
#include "directories/QXZRISpeedDialDirectory.h"

#include "dataprotocol/ZRIGetSpeedDialResponse.h"
#include "directories/QXServerMsgSender.h"

void CQXZRISpeedDialDirectory::RequestDirectory()
{
    if (IQXServerMsgSender *sender = Sender())
        sender->RequestSpeedDials();
}

int CQXZRISpeedDialDirectory::ProcessResponse(CGenericMessage *message)
{
    auto *response = dynamic_cast<CZRIGetSpeedDialResponse *>(message);
    if (!response)
        return 0;
    // Both lists failed: the contact controller reports that before the directory sees it.
    if (response->IsSpeedDial8Rejected() && response->IsSpeedDial100Rejected())
        return 1;
    {
        CSingleLock lock(&m_lock);
        m_prefix = response->GetPrefix();
    }
    CContactList list;
    response->GetContacts(&list);
    TakeEntries(&list);
    return 1;
}

std::string CQXZRISpeedDialDirectory::GetPrefix()
{
    CSingleLock lock(&m_lock);
    return m_prefix;
}

// Relies on the marker attributes that the base sets while converting records; a contact with
// neither is written without an enclosing element.
std::string CQXZRISpeedDialDirectory::WrapperOf(const CQXContact &contact) const
{
    if (!contact.GetAttributeBstr("SpeedDial8").empty())
        return "SpeedDial8";
    if (!contact.GetAttributeBstr("SpeedDial100").empty())
        return "SpeedDial100";
    return {};
}
