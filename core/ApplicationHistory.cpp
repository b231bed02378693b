// CApplicationDataModel: per-user state that is not an option: the search and dial histories,
// the Outlook toolbar places, the browser's "&Dial" menu entry, the web portal log-in data, the
// user's identifier and the toolbar instance counters.

#include "core/ApplicationDataModel.h"

#include "core/AppDataModelUpdated.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "core/RegistryUtils.h"
#include "core/ResourceLoader.h"
#include "core/ScopedRegistryKey.h"
#include "core/SecurityManager.h"
#include "platform/registry/Hives.h"
#include "platform/registry/RegistryTransaction.h"
#include "platform/win/TextConversion.h"

#include <atomic>
#include <functional>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int kHistorySize = 10;
constexpr int kDialMenuCaptionId = 174;
constexpr const char *kDialMenuCaption = "&Dial";
constexpr const char *kDialPage = "dialIE.htm";
constexpr int kMenuContexts = 16;
constexpr DWORD kMenuNameSize = 50; // 49 characters and the terminating zero

std::atomic<int> g_servicesToolbarCount{0};
std::atomic<int> g_callControlToolbarCount{0};

// A user key, created when missing and closed when the object goes.
class CUserKey : public CScopedRegistryKey {
public:
    explicit CUserKey(const std::string &path) : CScopedRegistryKey(Hive::User, path) {}
};

std::string HistoryKeyPath(const std::string &userSettingsKey) { return userSettingsKey + "\\History"; }

// Value name prefix of a toolbar kind; null for another kind.
const char *ToolbarPrefix(int kind)
{
    switch (kind) {
    case OL_TOOLBAR_DIAL_CONTACT:
        return "olDialContactToolbar";
    case OL_TOOLBAR_SERVICES:
        return "olSToolbar";
    case OL_TOOLBAR_CALL_CONTROL:
        return "olCCToolbar";
    default:
        return nullptr;
    }
}

bool HasSize(int kind) { return kind == OL_TOOLBAR_SERVICES || kind == OL_TOOLBAR_CALL_CONTROL; }

// True when the default value of the menu entry names the dial page (its last path component).
bool PointsToDialPage(HKEY menuExt, const char *entry)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(menuExt, entry, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    const std::string target = CRegistryUtils::ReadString(key, "", "");
    RegCloseKey(key);
    const std::size_t separator = target.find_last_of("\\/");
    return target.substr(separator == std::string::npos ? 0 : separator + 1) == kDialPage;
}

void RemoveDialPageEntries()
{
    HKEY menuExt = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, CApplicationDataModel::kMenuExtKey, 0, KEY_READ, &menuExt) !=
        ERROR_SUCCESS)
        return;
    std::vector<std::string> stale;
    for (DWORD index = 0;; ++index) {
        char name[kMenuNameSize] = {};
        DWORD nameSize = kMenuNameSize;
        const LSTATUS status =
            RegEnumKeyExA(menuExt, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status == ERROR_SUCCESS && PointsToDialPage(menuExt, name))
            stale.push_back(name);
    }
    // Deleted after the enumeration, so that no entry is passed over.
    for (const std::string &name : stale)
        RegDeleteKeyA(menuExt, name.c_str());
    RegCloseKey(menuExt);
}

bool WriteMenuEntry(const std::string &caption)
{
    HKEY key = nullptr;
    if (!CRegistryUtils::OpenHKCUKey(key, std::string(CApplicationDataModel::kMenuExtKey) + "\\" + caption))
        return false;
    const bool written = CRegistryUtils::WriteBinaryInt(key, "Contexts", kMenuContexts) &&
                         CRegistryUtils::WriteString(key, "", GetConfFilePath(kDialPage));
    CRegistryUtils::CloseKey(key);
    return written;
}

// Reads `prefix`1 onwards of a history, the non-empty texts in list order. `complete` is false
// when the key or an entry could not be read (an I/O error, not a missing value): a list saved
// from this one would lose the entries that were not read.
std::vector<std::string> LoadHistoryList(const std::string &historyKey, const char *prefix, bool &complete)
{
    using EValueRead = CRegistryUtils::EValueRead;
    const platform::registry::CRegistryReadScope read(platform::registry::UserHive());
    std::vector<std::string> entries;
    HKEY history = nullptr;
    complete = CRegistryUtils::OpenHKCUKeyToRead(history, historyKey) != EValueRead::Failed;
    for (int n = 1; complete && n <= kHistorySize; ++n) {
        EValueRead outcome = EValueRead::Read;
        std::string text = CRegistryUtils::ReadString(history, prefix + std::to_string(n), "", outcome);
        complete = outcome != EValueRead::Failed;
        if (!text.empty())
            entries.push_back(std::move(text));
    }
    CRegistryUtils::CloseKey(history);
    return entries;
}

// A history is saved as a whole list, made from the one loaded last: after a load that could not
// read it all, it is not saved, so that the entries not read are not lost.
bool MayReplaceHistory(bool lastLoadComplete, const char *method)
{
    if (!lastLoadComplete)
        LogEntryText(LOG_ERROR, "CApplicationDataModel", method,
                     "The history could not be read, so it is not saved over; the stored one is kept.");
    return lastLoadComplete;
}

// Reads a history list, turns its texts into entries with `asEntries`, lets `change` change it and
// writes it back with `write`, `prefix`1 onwards in list order, all in one transaction. The
// transaction holds the hive's write lock from the read to the commit, so that another process of
// the user changing the list at the same time (a second desktop session's program) waits and then
// changes the list this one stored: no entry is lost or doubled. A process that dies half-way leaves
// the old list or the new one, never a mixture. A list that could not be read whole is left as it
// is; `change` returns false to leave it too. False when nothing was written; logged when a change
// did not land (the list not read, the key not opened, a value not written, the transaction not
// begun or committed).
template <class Entry, class AsEntries, class Write>
bool UpdateHistoryList(const std::string &historyKey, const char *prefix, AsEntries asEntries,
                       const std::function<bool(std::vector<Entry> &)> &change, Write write, const char *method)
{
    platform::registry::CRegistryTransaction save(platform::registry::UserHive());
    bool complete = true;
    std::vector<Entry> entries = asEntries(LoadHistoryList(historyKey, prefix, complete));
    if (!MayReplaceHistory(complete, method) || !change(entries))
        return false;
    bool written = false;
    {
        const CUserKey history(historyKey);
        written = history.IsOpen();
        for (std::size_t i = 0; written && i < entries.size(); ++i)
            written = write(history.Get(), prefix + std::to_string(i + 1), entries[i]);
    }
    if (written && save.Commit())
        return true;
    LogEntryText(LOG_ERROR, "CApplicationDataModel", method,
                 "The history could not be saved; the stored one is kept.");
    return false;
}

bool WriteSearchKey(HKEY history, const std::string &name, const std::u16string &key)
{
    return CRegistryUtils::WriteWideString(history, name, key.c_str());
}

bool WriteDialledNumber(HKEY history, const std::string &name, const std::string &number)
{
    return CRegistryUtils::WriteString(history, name, number);
}

std::vector<std::u16string> SearchKeysOf(const std::vector<std::string> &texts)
{
    std::vector<std::u16string> keys;
    for (const std::string &text : texts)
        keys.push_back(Utf8ToUtf16(text));
    return keys;
}

} // namespace

std::vector<std::u16string> CApplicationDataModel::LoadSearchMRU() const
{
    bool complete = true;
    std::vector<std::u16string> keys =
        SearchKeysOf(LoadHistoryList(HistoryKeyPath(GetUserSettingsKeyPath()), "searchKey", complete));
    m_searchHistoryRead = complete;
    return keys;
}

void CApplicationDataModel::SaveSearchMRU(const std::vector<std::u16string> &keys)
{
    if (!MayReplaceHistory(m_searchHistoryRead, "SaveSearchMRU"))
        return;
    UpdateSearchMRU([&](std::vector<std::u16string> &stored) {
        stored = keys;
        return true;
    });
}

bool CApplicationDataModel::UpdateSearchMRU(const std::function<bool(std::vector<std::u16string> &)> &change)
{
    if (!UpdateHistoryList(HistoryKeyPath(GetUserSettingsKeyPath()), "searchKey", SearchKeysOf, change,
                           WriteSearchKey, "SaveSearchMRU"))
        return false;
    CAppDataModelUpdated event;
    event.SetUpdateType(kSearchHistorySaved);
    Notify(&event);
    return true;
}

std::vector<std::string> CApplicationDataModel::LoadDialMRU() const
{
    bool complete = true;
    std::vector<std::string> numbers =
        LoadHistoryList(HistoryKeyPath(GetUserSettingsKeyPath()), "dialedNumber", complete);
    m_dialHistoryRead = complete;
    return numbers;
}

bool CApplicationDataModel::SaveDialMRU(const std::vector<std::string> &numbers)
{
    return MayReplaceHistory(m_dialHistoryRead, "SaveDialMRU") &&
           UpdateDialMRU([&](std::vector<std::string> &stored) {
               stored = numbers;
               return true;
           });
}

bool CApplicationDataModel::UpdateDialMRU(const std::function<bool(std::vector<std::string> &)> &change)
{
    const auto asRead = [](std::vector<std::string> texts) { return texts; };
    return UpdateHistoryList(HistoryKeyPath(GetUserSettingsKeyPath()), "dialedNumber", asRead, change,
                             WriteDialledNumber, "SaveDialMRU");
}

int CApplicationDataModel::LoadOLToolbarValue(int kind, const char *quantity) const
{
    const char *prefix = ToolbarPrefix(kind);
    if (!prefix)
        return -1;
    const CUserKey history(HistoryKeyPath(GetUserSettingsKeyPath()));
    return history.IsOpen() ? CRegistryUtils::ReadInt(history.Get(), std::string(prefix) + quantity, -1) : -1;
}

void CApplicationDataModel::SaveOLToolbarValue(int kind, const char *quantity, int value)
{
    const char *prefix = ToolbarPrefix(kind);
    if (!prefix || value < 0)
        return;
    const CUserKey history(HistoryKeyPath(GetUserSettingsKeyPath()));
    if (history.IsOpen())
        CRegistryUtils::WriteInt(history.Get(), std::string(prefix) + quantity, value);
}

int CApplicationDataModel::LoadOLToolbarLeft(int kind) const { return LoadOLToolbarValue(kind, "Left"); }
int CApplicationDataModel::LoadOLToolbarTop(int kind) const { return LoadOLToolbarValue(kind, "Top"); }
int CApplicationDataModel::LoadOLToolbarPosition(int kind) const
{
    return LoadOLToolbarValue(kind, "Position");
}
int CApplicationDataModel::LoadOLToolbarRowIndex(int kind) const
{
    return LoadOLToolbarValue(kind, "RowIndex");
}

int CApplicationDataModel::LoadOLToolbarWidth(int kind) const
{
    return HasSize(kind) ? LoadOLToolbarValue(kind, "Width") : -1;
}

int CApplicationDataModel::LoadOLToolbarHeight(int kind) const
{
    return HasSize(kind) ? LoadOLToolbarValue(kind, "Height") : -1;
}

void CApplicationDataModel::SaveOLToolbarLeft(int kind, int value)
{
    SaveOLToolbarValue(kind, "Left", value);
}
void CApplicationDataModel::SaveOLToolbarTop(int kind, int value) { SaveOLToolbarValue(kind, "Top", value); }

void CApplicationDataModel::SaveOLToolbarPosition(int kind, int value)
{
    SaveOLToolbarValue(kind, "Position", value);
}

void CApplicationDataModel::SaveOLToolbarRowIndex(int kind, int value)
{
    SaveOLToolbarValue(kind, "RowIndex", value);
}

void CApplicationDataModel::SaveOLToolbarWidth(int kind, int value)
{
    if (HasSize(kind))
        SaveOLToolbarValue(kind, "Width", value);
}

void CApplicationDataModel::SaveOLToolbarHeight(int kind, int value)
{
    if (HasSize(kind))
        SaveOLToolbarValue(kind, "Height", value);
}

bool CApplicationDataModel::GetPortalLoginInfo(SPortalLoginInfo &info) const
{
    const CUserKey user(GetUserSettingsKeyPath());
    if (!user.IsOpen())
        return false;
    info.username = CRegistryUtils::ReadString(user.Get(), "username", "");
    info.storedPassword = CRegistryUtils::ReadString(user.Get(), "password", "");
    if (!info.storedPassword.empty())
        info.password = CSecurityManager::Decrypt(info.storedPassword);
    std::string address = CRegistryUtils::ReadString(user.Get(), "portalAddress", "");
    if (address.empty())
        address = CRegistryUtils::ReadString(user.Get(), "hostAddress", "");
    if (!address.empty() && address.rfind("http", 0) != 0)
        address = "http://" + address;
    info.portalAddress = address;
    info.portalServlet = CRegistryUtils::ReadString(user.Get(), "portalServlet", "/Tarvex/servlet/Login");
    return true;
}

std::string CApplicationDataModel::GetCurrentUserSid()
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    // The account of that name on this system, as the identifier of a Unix user.
    const std::string name = found->pw_name;
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return "S-1-22-1-" + std::to_string(found->pw_uid);
}

bool CApplicationDataModel::GetIncrementedIESReferenceCount(int &count)
{
    count = ++g_servicesToolbarCount;
    return true;
}

bool CApplicationDataModel::GetIncrementedIECCReferenceCount(int &count)
{
    count = ++g_callControlToolbarCount;
    return true;
}

bool AddIEMenuExtension(const std::string &caption)
{
    RemoveDialPageEntries();
    return WriteMenuEntry(caption);
}

bool AddIEDialMenuExtension() { return WriteMenuEntry(kDialMenuCaption); }

bool RemoveIEMenuExtension()
{
    std::string caption = ResourceLoader::GetString(kDialMenuCaptionId);
    if (caption.empty())
        caption = kDialMenuCaption;
    return RegDeleteKeyA(HKEY_CURRENT_USER,
                         (std::string(CApplicationDataModel::kMenuExtKey) + "\\" + caption).c_str()) ==
           ERROR_SUCCESS;
}
