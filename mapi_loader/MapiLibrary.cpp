/*
 * Loads a MAPI library at run time and keeps its functions, its initialised state and a log-on
 * session. The calls must run in the order Load, TakeFunctions, Initialize, Logon. The destructors
 * undo them backwards, provided a CMapiLogon is destroyed before its CMapiLibrary.
 */
#include "mapi_loader/MapiLibrary.h"

#include "platform/win/Library.h"
#include "platform/win/TextConversion.h"

#include <utility>

namespace {

template <class Function> bool Take(const CMapiLibrary &library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(library.Function(name));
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
    bool all = Take(*this, "MAPIInitialize", m_initialize);
    // Take stands before "&& all" so that it runs even after a miss, leaving each pointer either
    // set or null.
    all = Take(*this, "MAPIAdminProfiles", AdminProfiles) && all;
    all = Take(*this, "MAPILogonEx", LogonEx) && all;
    all = Take(*this, "MAPIUninitialize", m_uninitialize) && all;
    return Take(*this, "MAPIFreeBuffer", FreeBuffer) && all;
}

HRESULT CMapiLibrary::Initialize()
{
    const HRESULT hr = m_initialize(nullptr);
    m_initialized = SUCCEEDED(hr);
    return hr;
}

void CMapiLibrary::Uninitialize()
{
    // Clearing the flag makes a second call, such as the destructor's, do nothing.
    if (std::exchange(m_initialized, false))
        m_uninitialize();
}

void *CMapiLibrary::Function(const char *name) const
{
    return m_module ? reinterpret_cast<void *>(GetProcAddress(m_module, name)) : nullptr;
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
    // A copy, because LogonEx takes the name as writable text.
    std::string name = profile;
    const HRESULT hr = library.LogonEx(0, name.data(), nullptr, kFlags, &m_session);
    // Keeps the destructor from logging off a session that was not opened.
    if (FAILED(hr))
        m_session = nullptr;
    return hr;
}
