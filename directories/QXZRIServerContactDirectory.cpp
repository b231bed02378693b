/*
 * Implements the search, storage and XML output shared by the server-hosted directories.
 * PerformSearch keeps the text and either filters the loaded contacts or calls the subclass's
 * RequestDirectory; the answer later reaches TakeEntries, which converts the records, filters them
 * with the kept text and signals. One manual-reset event links the two sides, and one lock guards
 * the state they share. Methods that hold the lock call others that take it again, so it must be
 * re-entrant.
 */
#include "directories/QXZRIServerContactDirectory.h"

#include "core/ContactList.h"
#include "platform/win/TextConversion.h"

namespace {

// The records' non-empty fields and the attributes they become, in the order of the attributes'
// names: each one set then goes to the end of the contact's sorted list, none moves the others.
struct SFieldAttribute {
    const char *attribute;
    const std::string &(CContactDetails::*narrow)() const;
    const std::u16string &(CContactDetails::*wide)() const;
    void (CQXContact::*dedicated)(const std::u16string &);
};

// Each row sets either the narrow getter or both the wide getter and the dedicated setter, since
// ContactOf calls the setter unchecked whenever the wide getter is there. A new row belongs at its
// alphabetical place.
const SFieldAttribute kFieldAttributes[] = {
    {"BusinessPhone", &CContactDetails::GetBusinessPhone, nullptr, nullptr},
    {"DefaultPhone", &CContactDetails::GetPhoneNumber, nullptr, nullptr},
    {"Department", nullptr, &CContactDetails::GetDepartment, &CQXContact::SetDepartment},
    {"Description", nullptr, &CContactDetails::GetDescription, &CQXContact::SetDescription},
    {"EMailAddress", &CContactDetails::GetEmailAddress, nullptr, nullptr},
    {"ExtensionNumber", &CContactDetails::GetExtension, nullptr, nullptr},
    {"FirstName", nullptr, &CContactDetails::GetFirstName, &CQXContact::SetFirstName},
    {"FullName", nullptr, &CContactDetails::GetName, &CQXContact::SetFullName},
    {"HomePhone", &CContactDetails::GetHomePhone, nullptr, nullptr},
    {"LastName", nullptr, &CContactDetails::GetLastName, &CQXContact::SetLastName},
    {"MobilePhone", &CContactDetails::GetMobile, nullptr, nullptr},
    {"PhonePrefix", &CContactDetails::GetPrefix, nullptr, nullptr},
    {"SpeedDialKey", &CContactDetails::GetSpeedCode, nullptr, nullptr},
};

constexpr int kSpeedDial8 = 0;
constexpr int kSpeedDial100 = 1;

// The attributes' names as the contacts take them, made once: a directory answer sets thousands.
const std::string &AttributeName(std::size_t field)
{
    // Built on the first call, which the language makes thread-safe for a local static. The
    // indexes match the rows of kFieldAttributes.
    static const auto names = [] {
        std::vector<std::string> made;
        for (const SFieldAttribute &row : kFieldAttributes)
            made.emplace_back(row.attribute);
        return made;
    }();
    return names[field];
}

CQXContact ContactOf(const CContactDetails &details)
{
    CQXContact contact;
    for (std::size_t index = 0; index < std::size(kFieldAttributes); ++index) {
        const SFieldAttribute &field = kFieldAttributes[index];
        if (field.wide) {
            const std::u16string &value = (details.*field.wide)();
            if (value.empty())
                continue;
            (contact.*field.dedicated)(value);
            contact.SetAttributeBstr(AttributeName(index), value);
        } else if (const std::string &value = (details.*field.narrow)(); !value.empty()) {
            contact.SetAttribute(AttributeName(index), value);
        }
    }
    // CQXZRISpeedDialDirectory::WrapperOf reads these markers to choose the enclosing element. Any
    // other kind gets neither.
    if (details.GetSpeedDialKind() == kSpeedDial8) {
        contact.SetAttribute("SpeedDial8", "SpeedDial8");
    } else if (details.GetSpeedDialKind() == kSpeedDial100) {
        contact.SetAttribute("SpeedDial100", "SpeedDial100");
        // The 100-entry list's codes are dialled with two digits after the list's prefix.
        std::string key = contact.GetAttribute("SpeedDialKey");
        // With prefix "#", key "7" becomes "07" and is stored as "#07", while "42" is stored as
        // "#42".
        if (key.size() == 1)
            key = "0" + key;
        contact.SetAttribute("SpeedDialKey", details.GetPrefix() + key);
    }
    return contact;
}

} // namespace

// Manual reset and initially unsignalled: once set, the event stays set until the next
// PerformSearch, so an answer that arrives before the caller starts to wait is not lost.
CQXZRIServerContactDirectory::CQXZRIServerContactDirectory()
    : m_resultEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
}

// The directory owns the handle that PerformSearch returns; callers must not close it or use it
// after the directory is gone.
CQXZRIServerContactDirectory::~CQXZRIServerContactDirectory() { CloseHandle(m_resultEvent); }

HANDLE CQXZRIServerContactDirectory::PerformSearch(const std::u16string &text)
{
    {
        CSingleLock lock(&m_lock);
        m_results.clear();
        m_searchText = text;
        // Reset before the request is sent; done afterwards, it could wipe out the signal of a
        // quick answer and leave the search waiting.
        ResetEvent(m_resultEvent);
        if (m_loaded) {
            Filter(text);
            SetEvent(m_resultEvent);
            return m_resultEvent;
        }
    }
    RequestDirectory();
    return m_resultEvent;
}

std::vector<CQXContact> CQXZRIServerContactDirectory::GetResults()
{
    CSingleLock lock(&m_lock);
    return m_results;
}

void CQXZRIServerContactDirectory::ClearResults()
{
    CSingleLock lock(&m_lock);
    // Both steps share one hold of the lock, so no search can find the flag still set after
    // ClearAll has run.
    ClearAll();
    m_loaded = false;
}

void CQXZRIServerContactDirectory::SetServerMsgSender(IQXServerMsgSender *sender)
{
    CSingleLock lock(&m_lock);
    m_sender = sender;
}

void CQXZRIServerContactDirectory::SetContactController(CContactController *controller)
{
    CSingleLock lock(&m_lock);
    m_controller = controller;
}

// The pointer is used after the lock is released, so a sender being replaced must outlive any call
// already under way.
IQXServerMsgSender *CQXZRIServerContactDirectory::Sender()
{
    CSingleLock lock(&m_lock);
    return m_sender;
}

CContactController *CQXZRIServerContactDirectory::Controller()
{
    CSingleLock lock(&m_lock);
    return m_controller;
}

std::u16string CQXZRIServerContactDirectory::SearchText()
{
    CSingleLock lock(&m_lock);
    return m_searchText;
}

int CQXZRIServerContactDirectory::AddContactsFromResponse(CContactList *list)
{
    if (!list)
        return 0;
    CSingleLock lock(&m_lock);
    m_contacts.reserve(m_contacts.size() + list->GetCount());
    // Each contact's XML is built when a page first needs it, once for the contact and every
    // result copied from it.
    for (std::size_t index = 0; index < list->GetCount(); ++index)
        m_contacts.push_back(ContactOf(*list->GetAt(index)));
    return static_cast<int>(list->GetCount());
}

// The order matters: the filter needs the new contacts, and the results must be complete before
// the signal. An empty list also marks the directory as loaded, so later searches do not ask again
// until ClearResults.
void CQXZRIServerContactDirectory::TakeEntries(CContactList *list)
{
    CSingleLock lock(&m_lock);
    AddContactsFromResponse(list);
    Filter(m_searchText);
    m_loaded = true;
    SetEvent(m_resultEvent);
}

std::string CQXZRIServerContactDirectory::WrapperOf(const CQXContact &) const { return {}; }

std::u16string CQXZRIServerContactDirectory::WriteXml(std::vector<CQXContact> &contacts)
{
    return Utf8ToUtf16(WriteXmlPieces(contacts).Joined());
}

CXmlPieces CQXZRIServerContactDirectory::WriteXmlPieces(std::vector<CQXContact> &contacts)
{
    const std::string name = GetName();
    CXmlPieces xml;
    // Texts built here are kept by the document because the pieces are only views; a local string
    // would die before the document is read. The newline literals live for the whole program and
    // need no keeping.
    xml.AddKept("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<" + name + ">\n");
    for (CQXContact &contact : contacts) {
        const std::string wrapper = WrapperOf(contact);
        if (!wrapper.empty())
            xml.AddKept("<" + wrapper + ">\n");
        xml.Add(contact.WriteXml());
        xml.Add("\n");
        if (!wrapper.empty())
            xml.AddKept("</" + wrapper + ">\n");
    }
    xml.AddKept("</" + name + ">\n");
    // Moving the document leaves the kept texts in place, so its views stay valid; the views of a
    // copy would still point into the source.
    return xml;
}
