// CkiRoOLAddin and the server's AddVCard event: a caller's number and name become a new contact in
// the user's default Contacts folder, shown in its form so that the user decides whether to keep
// it. The add-in never saves the contact. The number and the name are set exactly as the server
// sent them.

#include "outlook_addin/kiRoOLAddin.h"

#include "outlook_addin/AddinHandler.h"
#include "outlook_addin/AddinTrace.h"

#include "platform/outlook/OutlookWrappers.h"

#include <string>

namespace {

constexpr const char *kAddVCard = "OnAddVCard";

std::string VCardEnd(int label) { return kAddVCard + std::to_string(label); }

} // namespace

HRESULT CkiRoOLAddin::OnAddVCard(BSTR, BSTR number, BSTR name)
{
    // The country code is not used: the number is stored as the server wrote it.
    return RunHandler(kAddVCard, [&] { return AddVCardContact(number, name); });
}

std::string CkiRoOLAddin::AddVCardContact(BSTR number, BSTR name)
{
    if (m_eSessionState != SP_LOGGED_IN)
        return VCardEnd(0);
    if (!m_spApplication) {
        TraceWarning(kAddVCard, "Cannot find contact without outlook app hooks.");
        return VCardEnd(1);
    }
    const _bstr_t mapi("MAPI");
    const CComPtr<_NameSpace> nameSpace =
        Fetch<_NameSpace>([&](IDispatch **out) { return m_spApplication->GetNamespace(mapi, out); });
    if (!nameSpace) {
        TraceInfo(kAddVCard, "MAPI Namespace not found.");
        return VCardEnd(2);
    }
    const CComPtr<MAPIFolder> contacts =
        Fetch<MAPIFolder>([&](IDispatch **out) { return nameSpace->GetDefaultFolder(olFolderContacts, out); });
    if (!contacts) {
        TraceInfo(kAddVCard, "Could not find contact folder");
        return VCardEnd(3);
    }
    const CComPtr<_Items> items = Fetch<_Items>([&](IDispatch **out) { return contacts->get_Items(out); });
    if (!items) {
        TraceWarning(kAddVCard, "Could not find any items in the contact folder");
        return VCardEnd(4);
    }
    const CComPtr<IDispatch> added = Fetch<IDispatch>(
        [&](IDispatch **out) { return items->Add(platform::outlook::detail::Number(olContactItem), out); });
    if (!added) {
        TraceInfo(kAddVCard, "Could not create new contact");
        return VCardEnd(5);
    }
    const CComPtr<_ContactItem> contact = Query<_ContactItem>(added);
    if (!contact) {
        TraceInfo(kAddVCard, "Could not create new contact");
        return VCardEnd(6);
    }
    const HRESULT numberSet = contact->put_BusinessTelephoneNumber(number);
    contact->put_FullName(name);
    if (FAILED(numberSet))
        return VCardEnd(7);
    const CComPtr<_Inspector> form =
        Fetch<_Inspector>([&](IDispatch **out) { return contact->get_GetInspector(out); });
    if (!form)
        return VCardEnd(8);
    // The user sees the new contact, unsaved, and saves or discards it.
    _com_util::CheckError(form->Activate());
    return VCardEnd(9);
}
