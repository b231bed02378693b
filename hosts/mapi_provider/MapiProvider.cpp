/*
 * Holds the state that the library's calls share, and gates those calls. Initialize installs the
 * switches and then the layout; other calls pass through Enter, which lists them and picks their
 * failure, while objects and sessions report their coming and going for the accounting. m_lock
 * guards the layout, the switches and the counts. It is not recursive, so a method must not call
 * another locking one while holding it.
 */
#include "hosts/mapi_provider/MapiProvider.h"

#include "hosts/standin/StandInFiles.h"

#include "platform/com/ClassFactory.h"
#include "platform/outlook/OutlookContactStore.h"

#include <cstring>

namespace mapi_provider {
namespace {

// Made at each use: they are found under the state root of the moment.
standin::CStandInFiles Files() { return standin::CStandInFiles("mapi"); }

// What each call answers when a switch makes it fail; calls not listed never fail.
struct SCallFailure {
    const char *call;
    HRESULT failure;
};
constexpr SCallFailure kCallFailures[] = {
    {"MAPIInitialize", MAPI_E_CALL_FAILED},   {"MAPIAdminProfiles", MAPI_E_CALL_FAILED},
    {"GetProfileTable", MAPI_E_CALL_FAILED},  {"MAPILogonEx", MAPI_E_LOGON_FAILED},
    {"GetMsgStoresTable", MAPI_E_CALL_FAILED}, {"OpenMsgStore", MAPI_E_FAILONEPROVIDER},
    {"GetReceiveFolder", MAPI_E_CALL_FAILED}, {"OpenEntry", MAPI_E_NO_ACCESS},
    {"OpenProperty", MAPI_E_CALL_FAILED},     {"GetContentsTable", MAPI_E_CALL_FAILED},
    {"QueryRows", MAPI_E_CALL_FAILED},        {"WaitForCompletion", MAPI_E_NO_SUPPORT},
    {"SetColumns", MAPI_E_CALL_FAILED},
};

// Without a slash, rfind gives npos and npos + 1 wraps to 0, which keeps the whole path;
// "/opt/x/mapi.so" gives "mapi.so".
std::string FileNameOf(const std::string &path) { return path.substr(path.rfind('/') + 1); }

} // namespace

CMapiProvider &CMapiProvider::Instance()
{
    static CMapiProvider provider;
    return provider;
}

// Starts with empty switches because Enter dereferences m_switches even before the first
// Initialize; the layout stays null until one succeeds.
CMapiProvider::CMapiProvider()
    : m_libraryName(FileNameOf(ModulePathOf(reinterpret_cast<const void *>(&CMapiProvider::Instance)))),
      m_switches(std::make_shared<CMapiSwitches>())
{
}

HRESULT CMapiProvider::Initialize()
{
    auto switches = std::make_shared<const CMapiSwitches>(Files().Switches());
    {
        std::lock_guard lock(m_lock);
        m_switches = switches;
    }
    // Comes after the new switches are in place, so a "fail MAPIInitialize" line just read stops
    // this very call.
    if (const HRESULT failed = Enter("MAPIInitialize"); FAILED(failed))
        return failed;
    std::string error;
    auto layout = CMapiLayout::Load(platform::outlook::ContactStorePath(), platform::outlook::MapiLayoutPath(), error);
    // A failed load leaves the previous layout and the count as they were, but the new switches
    // stay.
    if (!layout) {
        Files().Record("MAPIInitialize failed: " + error);
        return MAPI_E_CALL_FAILED;
    }
    std::lock_guard lock(m_lock);
    m_layout = std::move(layout);
    ++m_counts.initialized;
    return S_OK;
}

void CMapiProvider::Uninitialize()
{
    Enter("MAPIUninitialize");
    {
        // The count drops before the line is written, and the lock ends with this block because
        // Accounting takes it again.
        std::lock_guard lock(m_lock);
        --m_counts.initialized;
    }
    Files().Record(FormatMapiAccounting(Accounting()));
}

bool CMapiProvider::IsInitialized() const
{
    std::lock_guard lock(m_lock);
    return m_counts.initialized > 0;
}

HRESULT CMapiProvider::Enter(const char *call, const std::string &name)
{
    std::lock_guard lock(m_lock);
    // Listed before the failure is chosen, so failed calls show up too, for example as "QueryRows
    // profiles".
    if (m_switches->RecordsCalls())
        m_counts.calls.push_back(name.empty() ? std::string(call) : call + (" " + name));
    for (const SCallFailure &each : kCallFailures)
        if (std::strcmp(each.call, call) == 0)
            return m_switches->Fails(call, name) ? each.failure : S_OK;
    // A call outside the table succeeds even if a "fail" line names it, so Logoff and GetProps can
    // ignore the answer.
    return S_OK;
}

std::shared_ptr<const CMapiLayout> CMapiProvider::Layout() const
{
    std::lock_guard lock(m_lock);
    return m_layout;
}

std::shared_ptr<const CMapiSwitches> CMapiProvider::Switches() const
{
    std::lock_guard lock(m_lock);
    return m_switches;
}

void CMapiProvider::ObjectMade()
{
    std::lock_guard lock(m_lock);
    ++m_counts.objects;
}

void CMapiProvider::ObjectGone()
{
    std::lock_guard lock(m_lock);
    --m_counts.objects;
}

void CMapiProvider::LoggedOn()
{
    std::lock_guard lock(m_lock);
    // `sessions` falls again at LoggedOff, while `logons` only grows.
    ++m_counts.sessions;
    ++m_counts.logons;
}

void CMapiProvider::LoggedOff()
{
    std::lock_guard lock(m_lock);
    --m_counts.sessions;
}

SMapiAccounting CMapiProvider::Accounting() const
{
    SMapiAccounting accounting;
    {
        std::lock_guard lock(m_lock);
        accounting = m_counts;
    }
    // Read after the lock is released, so the block figures can be slightly newer than the counts.
    accounting.blocks = m_blocks.Outstanding();
    accounting.freeErrors = m_blocks.Errors();
    return accounting;
}

SCODE MAPIAllocateBuffer(ULONG size, void **buffer)
{
    return CMapiProvider::Instance().Blocks().AllocateBuffer(size, buffer);
}

SCODE MAPIAllocateMore(ULONG size, void *block, void **buffer)
{
    return CMapiProvider::Instance().Blocks().AllocateMore(size, block, buffer);
}

} // namespace mapi_provider
