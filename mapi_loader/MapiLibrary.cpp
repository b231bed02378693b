#include "mapi_loader/MapiLibrary.h"

#include "platform/win/Library.h"
#include "platform/win/TextConversion.h"

#include <utility>

namespace {

template <class Function> bool Take(HMODULE module, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(GetProcAddress(module, name));
    return function != nullptr;
}

} // namespace

CMapiLibrary::~CMapiLibrary()
{
    Uninitialize();
    if (m_module)
        FreeLibrary(m_module);
}

bool CMapiLibrary::Load(const std::string &path)
{
    m_module = LoadLibraryW(Utf8ToUtf16(path).c_str());
    return m_module != nullptr;
}

bool CMapiLibrary::TakeFunctions()
{
    bool all = Take(m_module, "MAPIInitialize", m_initialize);
    all = Take(m_module, "MAPIAdminProfiles", AdminProfiles) && all;
    all = Take(m_module, "MAPILogonEx", LogonEx) && all;
    all = Take(m_module, "MAPIUninitialize", m_uninitialize) && all;
    return Take(m_module, "MAPIFreeBuffer", FreeBuffer) && all;
}

bool CMapiLibrary::Initialize()
{
    m_initialized = SUCCEEDED(m_initialize(nullptr));
    return m_initialized;
}

void CMapiLibrary::Uninitialize()
{
    if (std::exchange(m_initialized, false))
        m_uninitialize();
}

CMapiLogon::~CMapiLogon()
{
    if (!m_session)
        return;
    m_session->Logoff(0, 0, 0);
    m_session->Release();
}

HRESULT CMapiLogon::Logon(const CMapiLibrary &library, const std::string &profile)
{
    constexpr ULONG kFlags = MAPI_NO_MAIL | MAPI_EXTENDED | MAPI_NEW_SESSION;
    std::string name = profile;
    const HRESULT hr = library.LogonEx(0, name.data(), nullptr, kFlags, &m_session);
    if (FAILED(hr))
        m_session = nullptr;
    return hr;
}
