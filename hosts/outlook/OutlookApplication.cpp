#include "hosts/outlook/OutlookApplication.h"

#include "hosts/standin/StandInFiles.h"

#include "platform/com/ClassFactory.h"
#include "platform/outlook/OutlookContactStore.h"
#include "platform/outlook/OutlookObjectModel.h"
#include "platform/win/TextConversion.h"

namespace {

using platform::outlook::SStoredContact;

const standin::CStandInFiles &Files()
{
    static const standin::CStandInFiles files("outlook");
    return files;
}

// Records the call; false when the test made the member fail.
bool Allowed(const std::string &member, const std::string &arguments = "")
{
    Files().Record(member + (arguments.empty() ? "" : " " + arguments));
    return !Files().Has("fail " + member);
}

template <class T, class... A> HRESULT Hand(IDispatch **out, A &&...arguments)
{
    if (!out)
        return E_POINTER;
    *out = new T(std::forward<A>(arguments)...);
    return S_OK;
}

class CInspector final : public CComObjectRoot<IDispatchImpl<_Inspector>> {
public:
    explicit CInspector(std::string item) : m_item(std::move(item)) {}
    HRESULT Activate() override { return Allowed("Activate", m_item) ? S_OK : E_FAIL; }

private:
    const std::string m_item;
};

// A stored contact (its entry identifier) or a new, unsaved one.
class CContactItem final : public CComObjectRoot<IDispatchImpl<_ContactItem>> {
public:
    explicit CContactItem(std::string entryId) : m_entryId(std::move(entryId)) {}
    HRESULT put_BusinessTelephoneNumber(BSTR number) override
    {
        m_number = BstrToUtf8(number);
        return Allowed("BusinessTelephoneNumber", m_number) ? S_OK : E_FAIL;
    }
    HRESULT put_FullName(BSTR name) override
    {
        m_name = BstrToUtf8(name);
        return Allowed("FullName", m_name) ? S_OK : E_FAIL;
    }
    HRESULT get_GetInspector(IDispatch **inspector) override
    {
        if (!Allowed("GetInspector"))
            return E_FAIL;
        const std::string item =
            m_entryId.empty() ? "new unsaved FullName=" + m_name + " BusinessTelephoneNumber=" + m_number : m_entryId;
        return Hand<CInspector>(inspector, item);
    }

private:
    const std::string m_entryId;
    std::string m_name;
    std::string m_number;
};

class CItems final : public CComObjectRoot<IDispatchImpl<_Items>> {
public:
    HRESULT Add(VARIANT type, IDispatch **item) override
    {
        const LONG itemType = type.vt == VT_I4 ? type.lVal : -1;
        if (!Allowed("Add", std::to_string(itemType)) || itemType != olContactItem)
            return E_FAIL;
        return Hand<CContactItem>(item, std::string());
    }
};

class CFolder final : public CComObjectRoot<IDispatchImpl<MAPIFolder>> {
public:
    HRESULT get_Items(IDispatch **items) override { return Allowed("Items") ? Hand<CItems>(items) : E_FAIL; }
};

class CNameSpace final : public CComObjectRoot<IDispatchImpl<_NameSpace>> {
public:
    HRESULT GetItemFromID(BSTR entryId, VARIANT storeId, IDispatch **item) override
    {
        const std::string entry = BstrToUtf8(entryId);
        const std::string store = storeId.vt == VT_BSTR ? BstrToUtf8(storeId.bstrVal) : std::string();
        if (!Allowed("GetItemFromID", entry + " " + store))
            return E_FAIL;
        for (const SStoredContact &contact : platform::outlook::ReadContactStore())
            if (contact.values[platform::outlook::keEntryId] == entry &&
                (store.empty() || contact.values[platform::outlook::keStoreEntryId] == store))
                return Hand<CContactItem>(item, entry);
        return E_FAIL; // no such item
    }
    HRESULT GetDefaultFolder(LONG folderType, IDispatch **folder) override
    {
        if (!Allowed("GetDefaultFolder", std::to_string(folderType)) || folderType != olFolderContacts)
            return E_FAIL;
        return Hand<CFolder>(folder);
    }
};

class CApplication final : public CComObjectRoot<IDispatchImpl<_Application>> {
public:
    HRESULT GetNamespace(BSTR type, IDispatch **nameSpace) override
    {
        const std::string name = BstrToUtf8(type);
        if (!Allowed("GetNamespace", name) || name != "MAPI")
            return E_FAIL;
        return Hand<CNameSpace>(nameSpace);
    }
};

} // namespace

HRESULT CreateOutlookApplication(REFIID riid, void **object) { return CreateObject<CApplication>(riid, object); }
