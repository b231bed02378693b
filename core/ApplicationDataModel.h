#pragma once
// The settings store of every deliverable: it owns the application settings (CConfigData),
// decides which registry keys hold the settings, loads and saves the caller's user options,
// checks the stored version against the installed one at start-up, keeps the histories and
// the small pieces of per-user desktop state, and tells its observers (subject id 3) when the
// options or the search history were saved (CAppDataModelUpdated, update types 11 and 12).
//
// Keys: the product key path is "SOFTWARE\QuorVel\<product>" (or the same below
// "SOFTWARE\Wow6432Node" when the first cannot be opened in the machine hive). Below it:
// "User Settings" and "User Settings\History" in the user hive; the product key itself and
// "Application Settings" (with "Custom" and "Custom\Links") in the machine hive. The
// "Language" key, and the keys that the version check deletes, reads or copies, use the fixed
// path "Software\QuorVel\QX Vistrel".
//
// Sources: core/ApplicationDataModel.cpp (construction, user options, service availability),
// core/ApplicationSettings.cpp (machine settings, links, version check),
// core/ApplicationHistory.cpp (histories, Outlook toolbar places, browser menu entry, portal
// log-in, user identity, toolbar instance counters).
//
// Each deliverable builds one store (the Outlook add-in with EStoreBuild::OutlookAddIn, whose
// version check follows the add-in's own rules) and calls Initialize before anything else. The
// model has no lock of its own; observers are notified under the subject's lock. Loads and
// saves run on the caller's thread. A data model constructed without Initialize serves the
// browser menu operations and the per-user readers.

#include "core/ConfigData.h"
#include "core/OptionsConfig.h"
#include "core/RegistryUtils.h"
#include "core/ServiceFlags.h"
#include "core/Subject.h"
#include "platform/registry/Registry.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Web portal log-in data, filled by CApplicationDataModel::GetPortalLoginInfo.
struct SPortalLoginInfo {
    std::string username;
    std::string storedPassword; // as stored (encrypted)
    std::string password;       // in clear
    std::string portalAddress;
    std::string portalServlet;
};

// Kinds of the Outlook add-in's toolbars, for the toolbar-place operations.
enum EOLToolbarKind { OL_TOOLBAR_DIAL_CONTACT = 0, OL_TOOLBAR_SERVICES = 1, OL_TOOLBAR_CALL_CONTROL = 2 };

// The build of the store a deliverable carries. The Outlook add-in carries an older one: its
// built-in version is 18.0.77, its version check acts on upgrades only and copies the
// installer's user settings only for a first run or when the user's settings are not retained.
enum class EStoreBuild { Current, OutlookAddIn };

class CApplicationDataModel : public CSubject {
public:
    static constexpr int kSubjectId = 3;
    // Update types of the events this model sends.
    static constexpr int kOptionsSaved = 11;
    static constexpr int kSearchHistorySaved = 12;
    // Fixed key paths (user hive unless said otherwise).
    static constexpr const char *kFixedProductKey = "Software\\QuorVel\\QX Vistrel";
    static constexpr const char *kFixedUserSettingsKey = "Software\\QuorVel\\QX Vistrel\\User Settings";
    static constexpr const char *kLanguageKey = "Software\\QuorVel\\QX Vistrel\\User Settings\\Language";
    static constexpr const char *kHistoryKey = "Software\\QuorVel\\QX Vistrel\\User Settings\\History";
    // Machine hive.
    static constexpr const char *kFixedApplicationSettingsKey =
        "Software\\QuorVel\\QX Vistrel\\Application Settings";
    static constexpr const char *kMenuExtKey = "Software\\Microsoft\\Internet Explorer\\MenuExt";

    explicit CApplicationDataModel(EStoreBuild build = EStoreBuild::Current);
    ~CApplicationDataModel() override;

    // Sets the product key path for the product name ("QX Vistrel"), keeps the server program's
    // file name, loads the application settings and runs the version check.
    void Initialize(const std::string &productName, const std::string &programFileName);
    bool GetConfigData(CConfigData &configData) const;
    const std::string &GetProductKeyPath() const { return m_productKeyPath; }
    // Product key path + "\User Settings".
    std::string GetUserSettingsKeyPath() const;

    // User options. Loading remembers each value as it was stored. A value that could not be read
    // (an I/O error, the hive busy past its wait) loads as its default and is remembered: while the
    // record holds that default, no save writes it over what is stored.
    void LoadUserSettings(COptionsConfig &options);
    // Whether the last load could not read some of the user's settings (logged): the user is to be
    // told that they were not read.
    bool UserSettingsUnread() const { return !m_unreadUserValues.empty(); }
    // Writes the options in one transaction, but only the values that differ from what this model
    // last loaded or saved: another program of the user (the server program of another desktop
    // session) may have stored a change meanwhile, and a value this program did not change must
    // not take it back. A model that loaded nothing writes every value.
    // On the values it writes: a field whose write failed is set to its fallback in
    // the caller's record. A stored value that could not be read (it loaded as its default) is kept
    // while the record holds that default. The installer's language values the record carries go
    // in the same transaction. True when the save landed: the observers are then told (type 11,
    // with a copy). False, and logged, when it did not (the user key could not be opened, the
    // transaction could not begin or commit): nothing was stored and nobody is told.
    bool SaveUserSettings(COptionsConfig &options);
    void SetDefaultUserSettings(COptionsConfig &options);
    // Makes every flagged service available ('E') in the process-wide service configuration.
    void UpdateServiceAvailability(const SServiceFlags &flags);
    // Write the value unless it equals the default and the value does not exist yet.
    bool WriteUserString(HKEY key, const std::string &valueName, const std::string &value,
                         const std::string &defaultValue);
    bool WriteUserDword(HKEY key, const std::string &valueName, int value, int defaultValue);

    // Application settings and version check.
    void SetDefaultApplicationSettings();
    void LoadApplicationSettings();
    // Compares the version the user's settings were written with against the installed one and
    // keeps, upgrades or resets them, reading the version in the transaction that rewrites the
    // settings (of two processes starting together, only one upgrades). A stored version or
    // revision of another type than its own is neither a first run nor an upgrade: the settings
    // are kept and the value written again. A user key that cannot be read leaves the settings
    // as they are (logged), to be checked again at the next start.
    void CheckVersionSettings();
    // Dotted comparison of version texts: components compared left to right, a shorter text
    // reads as 0 for its missing components; a component that is not a number ends the
    // comparison with the rest counted equal.
    static bool IsVersionGreater(const std::string &a, const std::string &b);
    static bool IsVersionLess(const std::string &a, const std::string &b);
    // Copies the installer's user settings (machine "Software\QuorVel\QX Vistrel\User Settings"
    // and its direct sub-keys) into the user hive; false when what is to be copied could not be
    // read (a missing one is nothing to copy).
    bool CopyDefaultUserSettings();
    // Copies the REG_SZ, REG_DWORD and (up to 256 bytes) REG_BINARY values of one key to another;
    // false when a value could not be read.
    static bool CopyRegistryValues(HKEY source, HKEY target);
    // Imports the installation's "ZRSCert.cer" and "LDAPCert.cer" when present.
    void ImportZRSAndLDAPCert();

    // Branding links of "Application Settings\Custom\Links" (machine hive), index 0 to 9; "EMPTY"
    // (false, -1) when the key or value is missing.
    std::string GetLinkWebpageURL(int index) const;
    std::string GetLinkWebpageText(int index) const;
    std::string GetLinkWebpageToolTip(int index) const;
    bool GetLinkWebpageIsNewGroup(int index) const;
    std::string GetLinkDelayWebpageURL() const;
    int GetLinkDelayWebpageInterval() const;

    // Histories (values of the History key). A history is saved as a list made from the one
    // loaded last: after a load that could not read it all (logged), a save is refused, so that
    // the entries not read are not lost.
    std::vector<std::u16string> LoadSearchMRU() const;
    // Writes searchKey1.. in list order, in one transaction, and notifies the observers (type 12)
    // once it landed.
    void SaveSearchMRU(const std::vector<std::u16string> &keys);
    // Reads the stored list, lets `change` change it (it returns false to leave it as it is) and
    // writes it back as SaveSearchMRU does, all in one transaction: another process of the user
    // changing the list at the same time waits for this change and then changes its result, so
    // no entry is lost or doubled. True when a changed list was stored (a failure is logged).
    bool UpdateSearchMRU(const std::function<bool(std::vector<std::u16string> &)> &change);
    std::vector<std::string> LoadDialMRU() const;
    // Writes dialedNumber1.. in list order, in one transaction; false (logged) when it did not land.
    bool SaveDialMRU(const std::vector<std::string> &numbers);
    // The same as UpdateSearchMRU for the dialled numbers (nobody is notified).
    bool UpdateDialMRU(const std::function<bool(std::vector<std::string> &)> &change);

    // Places of the Outlook toolbars: -1 when missing or for another kind; Width and Height only
    // for the services and call-control toolbars. A negative value is not written.
    int LoadOLToolbarLeft(int kind) const;
    int LoadOLToolbarTop(int kind) const;
    int LoadOLToolbarWidth(int kind) const;
    int LoadOLToolbarHeight(int kind) const;
    int LoadOLToolbarPosition(int kind) const;
    int LoadOLToolbarRowIndex(int kind) const;
    void SaveOLToolbarLeft(int kind, int value);
    void SaveOLToolbarTop(int kind, int value);
    void SaveOLToolbarWidth(int kind, int value);
    void SaveOLToolbarHeight(int kind, int value);
    void SaveOLToolbarPosition(int kind, int value);
    void SaveOLToolbarRowIndex(int kind, int value);

    // Web portal log-in data from the user key; false when the key cannot be opened.
    bool GetPortalLoginInfo(SPortalLoginInfo &info) const;
    // The user's identifier as text ("S-1-22-1-<uid>", the identifier form of a Unix user); ""
    // when the user cannot be looked up.
    static std::string GetCurrentUserSid();

    // Counters of toolbar instances of this process: raise the counter by one and give its new
    // value (starting at 1).
    bool GetIncrementedIESReferenceCount(int &count);
    bool GetIncrementedIECCReferenceCount(int &count);

private:
    std::string LinksKeyPath() const;
    std::string ReadLinkText(const std::string &valueName) const;
    int LoadOLToolbarValue(int kind, const char *quantity) const;
    void SaveOLToolbarValue(int kind, const char *quantity, int value);
    void LoadVersionInfo(COptionsConfig &options);
    // The user key's values and the Language key's, read from an open key (null: a missing one).
    // LoadUserValues says whether autoLoginStartup is to be stored as 1 once the read is done.
    bool LoadUserValues(HKEY key, COptionsConfig &options);
    void LoadLanguageSettings(HKEY key, COptionsConfig &options);
    void SaveLanguageSettings(COptionsConfig &options);
    // What a save compares with, by `name` (the value's name; "Language\<value>" for a language
    // value). RememberLoaded keeps, after loading, the value's stored form when it is stored in its
    // own type, or the form it loaded as when it is missing; RememberStored the form a save wrote.
    void RememberLoaded(HKEY key, const char *valueName, const std::string &name, bool text, bool password,
                        const std::string &loaded);
    void RememberStored(const std::string &name, const std::string &form);
    // Whether a save writes the value: always when it is not stored in its own type now (missing,
    // or of another type: it is made or put right); otherwise only when its form differs from the
    // one remembered, that is, when this program changed it. What another program stored
    // meanwhile stays.
    bool ChangedHere(HKEY key, const char *valueName, const std::string &name, bool text, bool password,
                     const std::string &form) const;
    // Remembers a value of the last load whose read failed; once the load is done, what the
    // record holds in its place.
    void NoteRead(const std::string &valueName, CRegistryUtils::EValueRead outcome);
    void NoteLoadedAs(const std::string &valueName, const std::string &held);
    // Whether the save keeps the stored value: its load failed and the record still holds what it
    // loaded as (`held`, numbers in decimal).
    bool KeepsUnread(const std::string &valueName, const std::string &held) const;
    void LoadUserApplicationSettings();
    bool LoadProductSettings();
    bool LoadMachineApplicationSettings();
    void LoadCustomSettings();
    void UpgradeStoredPassword();
    // The version check; inside its transaction with `mayWrite`, else only as far as it finds
    // that nothing is to be written (NeedsWrite otherwise, before it logs anything).
    enum class EVersionCheck;
    EVersionCheck CheckUserVersion(bool mayWrite);

    // The version check's rules of this build.
    struct SVersionRules;
    const SVersionRules &Rules() const;

    const EStoreBuild m_build;
    CConfigData m_configData;
    std::string m_programFileName;
    std::string m_productKeyPath;
    // Each user value as this model last loaded or saved it (a stored password as its plain text),
    // by value name; the language values under "Language\" and their names.
    std::map<std::string, std::string> m_storedForms;
    // Values of the user key and its Language key whose last load failed, with what the record
    // held for each after it.
    std::map<std::string, std::string> m_unreadUserValues;
    bool m_languageKeyPending = false; // the load found no Language key and could not make it
    // Whether the last load of each history read it all.
    mutable std::atomic<bool> m_searchHistoryRead{true};
    mutable std::atomic<bool> m_dialHistoryRead{true};
};

// The "&Dial" entry of the browser's context menu (HKEY_CURRENT_USER, kMenuExtKey). Adding
// removes every entry that points to the dial page "dialIE.htm" first; false when the entry
// cannot be written.
bool AddIEMenuExtension(const std::string &caption);
bool AddIEDialMenuExtension();
// Removes the entry named by string 174 ("&Dial" when that text is empty).
bool RemoveIEMenuExtension();
