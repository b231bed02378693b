#include "dataprotocol/ZRIPersonalDirectoryResponse.h"

#include "dataprotocol/ZRITableReader.h"
#include "core/ContactList.h"

CZRIPersonalDirectoryResponse::CZRIPersonalDirectoryResponse()
{
    SetMessageType(3);
    SetMessageName("ZRIPersonalDirectoryResponse");
}

bool CZRIPersonalDirectoryResponse::ParseXML()
{
    // selectNodes yields a list (possibly empty) for every valid path, so the table is never
    // reported missing here; an error answer simply has no entries.
    for (const XmlNode &entryNode : m_document.selectNodes("//entry")) {
        SPersonalEntry entry;
        for (const XmlNode &child : entryNode.childNodes()) {
            if (IsNamedNoCase(child, "entryName"))
                entry.entryName = child.textWide();
            else if (IsNamedNoCase(child, "phoneNumber")) {
                entry.phoneNumber = child.text();
                m_entries.push_back(entry);
            }
        }
    }
    return true;
}

void CZRIPersonalDirectoryResponse::GetContacts(CContactList *list) const
{
    if (!list)
        return;
    for (const SPersonalEntry &entry : m_entries) {
        auto *details = new CContactDetails;
        details->SetName(entry.entryName);
        details->SetPhoneNumber(entry.phoneNumber);
        list->Add(details);
    }
}
