#pragma once
// One contact as the loader hands it to the sinks (class QXOutlookContact): ten texts, each the
// object's own copy, empty until set. Its texts travel with it to a sink of another process, which
// reads them during the event without a call back each (the loader sets them before it fires).

#include "directories/mapi_loader/IQXMapiContactLoader.h"
#include "platform/com/CarriedProperties.h"

#include <array>
#include <utility>
#include <vector>

class CQXOutlookContact final : public CComObjectRoot<IDispatchImpl<IQXOutlookContact>>,
                                public ICarriedProperties {
public:
    CQXOutlookContact();
    ~CQXOutlookContact() override;

    const IID &CarriedInterface() const override { return IID_IQXOutlookContact; }
    // Lends the ten texts as they are held, for the event that carries them: no copy of each.
    bool LendCarriedValues(std::vector<std::pair<DISPID, CComVariant>> &values) const override;

    // A get hands out a copy of the held text (null stays null): E_POINTER for a null pointer,
    // E_OUTOFMEMORY when no copy can be made. A put keeps a copy of its argument (null stores
    // null); putting the very BSTR held changes nothing.
    HRESULT get_DisplayName(BSTR *value) override { return Get(keDisplayName, value); }
    HRESULT put_DisplayName(BSTR value) override { return Put(keDisplayName, value); }
    HRESULT get_GivenName(BSTR *value) override { return Get(keGivenName, value); }
    HRESULT put_GivenName(BSTR value) override { return Put(keGivenName, value); }
    HRESULT get_LastName(BSTR *value) override { return Get(keLastName, value); }
    HRESULT put_LastName(BSTR value) override { return Put(keLastName, value); }
    HRESULT get_HomePhone(BSTR *value) override { return Get(keHomePhone, value); }
    HRESULT put_HomePhone(BSTR value) override { return Put(keHomePhone, value); }
    HRESULT get_BusinessPhone(BSTR *value) override { return Get(keBusinessPhone, value); }
    HRESULT put_BusinessPhone(BSTR value) override { return Put(keBusinessPhone, value); }
    HRESULT get_Extension(BSTR *value) override { return Get(keExtension, value); }
    HRESULT put_Extension(BSTR value) override { return Put(keExtension, value); }
    HRESULT get_PrimaryPhone(BSTR *value) override { return Get(kePrimaryPhone, value); }
    HRESULT put_PrimaryPhone(BSTR value) override { return Put(kePrimaryPhone, value); }
    HRESULT get_MobilePhone(BSTR *value) override { return Get(keMobilePhone, value); }
    HRESULT put_MobilePhone(BSTR value) override { return Put(keMobilePhone, value); }
    HRESULT get_EntryId(BSTR *value) override { return Get(keEntryId, value); }
    HRESULT put_EntryId(BSTR value) override { return Put(keEntryId, value); }
    HRESULT get_StoreEntryId(BSTR *value) override { return Get(keStoreEntryId, value); }
    HRESULT put_StoreEntryId(BSTR value) override { return Put(keStoreEntryId, value); }

private:
    // The properties in dispatch-id order: the interface's ids count from 1.
    enum EProperty {
        keDisplayName,
        keGivenName,
        keLastName,
        keHomePhone,
        keBusinessPhone,
        keExtension,
        kePrimaryPhone,
        keMobilePhone,
        keEntryId,
        keStoreEntryId,
        kePropertyCount
    };

    HRESULT Get(EProperty property, BSTR *value) const;
    HRESULT Put(EProperty property, BSTR value);

    std::array<BSTR, kePropertyCount> m_values{};
};
