// The functions the library exports by name, as a mail client's MAPI library does, and the
// accounting of its use for tests in the same process. The build without MAPIAdminProfiles
// (QX_MAPI_PROVIDER_WITHOUT_ADMIN) is a library that a loader must refuse.

#include "hosts/mapi_provider/MapiSession.h"
#include "hosts/mapi_provider/ProfAdmin.h"

#define QX_MAPI_EXPORT extern "C" __attribute__((visibility("default")))
#ifdef QX_MAPI_PROVIDER_WITHOUT_ADMIN
#define QX_MAPI_ADMIN_EXPORT extern "C"
#else
#define QX_MAPI_ADMIN_EXPORT QX_MAPI_EXPORT
#endif

using mapi_provider::CMapiProvider;

QX_MAPI_EXPORT HRESULT MAPIInitialize(void *) { return CMapiProvider::Instance().Initialize(); }

QX_MAPI_EXPORT void MAPIUninitialize() { CMapiProvider::Instance().Uninitialize(); }

QX_MAPI_ADMIN_EXPORT HRESULT MAPIAdminProfiles(ULONG, IProfAdmin **profAdmin)
{
    CMapiProvider &provider = CMapiProvider::Instance();
    if (const HRESULT failed = provider.Enter("MAPIAdminProfiles"); FAILED(failed))
        return failed;
    if (!profAdmin)
        return MAPI_E_INVALID_PARAMETER;
    *profAdmin = nullptr;
    if (!provider.IsInitialized())
        return MAPI_E_NOT_INITIALIZED;
    *profAdmin = new mapi_provider::CProfAdmin(provider.Layout());
    return S_OK;
}

QX_MAPI_EXPORT HRESULT MAPILogonEx(ULONG_PTR, LPSTR profileName, LPSTR, ULONG, IMAPISession **session)
{
    CMapiProvider &provider = CMapiProvider::Instance();
    const std::string name = profileName ? profileName : "";
    if (const HRESULT failed = provider.Enter("MAPILogonEx", name); FAILED(failed))
        return failed;
    if (!session)
        return MAPI_E_INVALID_PARAMETER;
    *session = nullptr;
    if (!provider.IsInitialized())
        return MAPI_E_NOT_INITIALIZED;
    const std::shared_ptr<const mapi_provider::CMapiLayout> layout = provider.Layout();
    const mapi_provider::SMapiProfile *profile = layout->FindProfile(name, provider.LibraryName());
    if (!profile)
        return MAPI_E_LOGON_FAILED;
    *session = new mapi_provider::CMapiSession(layout, *profile);
    return S_OK;
}

QX_MAPI_EXPORT ULONG MAPIFreeBuffer(void *buffer)
{
    CMapiProvider::Instance().Enter("MAPIFreeBuffer");
    return CMapiProvider::Instance().Blocks().Free(buffer);
}

// The accounting line as the next MAPIUninitialize would write it; valid until the next call.
QX_MAPI_EXPORT const char *QxMapiProviderAccounting()
{
    static std::string line;
    line = mapi_provider::FormatMapiAccounting(CMapiProvider::Instance().Accounting());
    return line.c_str();
}
