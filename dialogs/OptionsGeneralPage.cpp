/*
 * Edits automatic login, call notifications and the language, whose list mixes fixed entries with
 * custom names from the config and the machine's registry. LoadFromConfig adds the custom names
 * and then has SelectLanguage turn the stored code into an entry; SaveToConfig goes the other way,
 * from the shown text to a code. When the installer's language is picked, its name waits in
 * m_chosenInstallerName until OnApplied, which moves it into a static shared by the whole process.
 * Saving may happen many times before that, so each save works out the choice afresh.
 */
#include "dialogs/OptionsGeneralPage.h"

#include "core/RegistryUtils.h"
#include "core/ResourceLoader.h"
#include "core/Utils.h"

#include "platform/ui/Controls.h"

namespace {

constexpr int kTitleString = 10057;
constexpr int kCustomString = 275;
constexpr const char *kCustomCode = "custom";
// What the settings store makes of a right-to-left custom language.
constexpr const char *kRightToLeftCustomCode = "ar_custom";

// Ties the string resource of a displayed name to the code kept in the config.
struct SLanguage {
    int nameString;
    const char *code;
};
// In list order.
constexpr SLanguage kBuiltInLanguages[] = {
    {180, "en_US"}, {267, "fr_FR"}, {182, "de_DE"}, {271, "it_IT"}, {272, "es_ES"}, {185, "es"}, {723, "zh_CN"},
};

constexpr const char *kApplicationKey = "Software\\QuorVel\\QX Vistrel\\Application Settings";
// Wow6432Node is where 64-bit Windows keeps the machine settings written by 32-bit programs.
constexpr const char *kApplicationKey32 = "Software\\Wow6432Node\\QuorVel\\QX Vistrel\\Application Settings";
constexpr const char *kLanguageKey = "Software\\QuorVel\\QX Vistrel\\User Settings\\Language";
constexpr const char *kLanguageKey32 = "Software\\Wow6432Node\\QuorVel\\QX Vistrel\\User Settings\\Language";

// The installer's custom language name, once the page took it from the machine: listed from
// then on, for the life of the process.
std::string &InstallerLanguageName()
{
    static std::string name;
    return name;
}

// Machine values are read under the product key, else under the 32-bit view's.
bool ReadMachineLanguage(const std::string &name, std::string &value)
{
    // The fallback is made for each value by itself, so the code may come from one key and the
    // display name from the other.
    return CRegistryUtils::GetHKLMString(kLanguageKey, name, value) ||
           CRegistryUtils::GetHKLMString(kLanguageKey32, name, value);
}

// The installer asks to keep the user's settings: present in either view, whatever its value.
bool RetainUserSettings()
{
    DWORD value = 0;
    return CUtils::GetHKLMInt(kApplicationKey, "retainUserSettings", value) ||
           CUtils::GetHKLMInt(kApplicationKey32, "retainUserSettings", value);
}

const SDialogTemplate &Template()
{
    static const SDialogTemplate page = OptionsPageTemplate(
        COptionsGeneralPage::IDD,
        {{"Button", -1, "General Options", BS_GROUPBOX, {7, 20, 283, 50}},
         {"Button", COptionsGeneralPage::kAutoLoginId, "Auto login when connected to network",
          WS_TABSTOP | BS_AUTOCHECKBOX, {15, 33, 275, 45}},
         {"Button", -1, "Alerts", BS_GROUPBOX, {7, 55, 283, 85}},
         {"Button", COptionsGeneralPage::kHideNotificationsId, "Hide call notifications", WS_TABSTOP | BS_AUTOCHECKBOX,
          {15, 68, 275, 80}},
         {"Button", COptionsGeneralPage::kLanguageGroupId, "Language", BS_GROUPBOX, {7, 90, 283, 145}},
         {"Static", COptionsGeneralPage::kLanguageLabelId, "Language", SS_LEFT, {15, 105, 70, 115}},
         {"ComboBox", COptionsGeneralPage::kLanguageId, "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL,
          {75, 103, 275, 170}},
         {"Button", COptionsGeneralPage::kLanguageSyncId, "Synchronize language with service profile",
          WS_TABSTOP | BS_AUTOCHECKBOX, {15, 125, 275, 137}}});
    return page;
}

constexpr int kControls[] = {COptionsGeneralPage::kAutoLoginId, COptionsGeneralPage::kHideNotificationsId,
                             COptionsGeneralPage::kLanguageId, COptionsGeneralPage::kLanguageSyncId};

} // namespace

COptionsGeneralPage::COptionsGeneralPage() : COptionsPage(IDD, kTitleString)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &Template());
    // Setting a check box or the list's selection from code sends neither of these notices, so
    // only the user's own actions mark the page dirty here.
    DirtyOnCommands({{kAutoLoginId, BN_CLICKED},
                     {kHideNotificationsId, BN_CLICKED},
                     {kLanguageSyncId, BN_CLICKED},
                     {kLanguageId, CBN_SELCHANGE}});
}

BOOL COptionsGeneralPage::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    // The list is not sorted, so the built-in names come first, in table order, and custom names
    // follow as LoadFromConfig adds them.
    for (const SLanguage &language : kBuiltInLanguages)
        AddLanguage(ResourceLoader::GetString(language.nameString));
    return TRUE;
}

void COptionsGeneralPage::DisableControls()
{
    EnableItems(kControls, false);
}

void COptionsGeneralPage::EnableControls()
{
    EnableItems(kControls, true);
}

int COptionsGeneralPage::FindLanguage(const std::string &name)
{
    // Searches the whole list from its start for the full text, ignoring case; the result is the
    // index, or -1 when there is no such entry.
    return static_cast<int>(SendItem(kLanguageId, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(name.c_str())));
}

bool COptionsGeneralPage::IsListed(const std::string &name) { return FindLanguage(name) >= 0; }

void COptionsGeneralPage::AddLanguage(const std::string &name)
{
    if (!name.empty() && !IsListed(name))
        SendItem(kLanguageId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

void COptionsGeneralPage::LoadFromConfig()
{
    if (m_pConfig == nullptr)
        return;
    const COptionsGeneralConfig &general = m_pConfig->GetGeneralConfig();
    CheckDlgButton(kAutoLoginId, general.GetAutoReconnect() ? BST_CHECKED : BST_UNCHECKED);
    // The box says hide while the setting says show, so the value is inverted here and again in
    // SaveToConfig.
    CheckDlgButton(kHideNotificationsId, general.GetUseToast() ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(kLanguageSyncId, general.GetLangSync() ? BST_CHECKED : BST_UNCHECKED);

    std::string customName = DecodeEscapedString(general.GetLangCustomDisplayName().c_str());
    const std::string code = general.GetLangExt();
    // Entries are only ever added. Loading again on each visit to the page is harmless, as
    // AddLanguage skips names already listed.
    AddLanguage(customName);
    AddLanguage(InstallerLanguageName());

    bool installerOffersCustom = false;
    std::string installerName;
    if (RetainUserSettings()) {
        std::string machineCode;
        // The installer offers a language only if retainUserSettings is present and the machine's
        // code is exactly "custom"; a machine code such as "de_DE" adds nothing.
        installerOffersCustom = ReadMachineLanguage("langExt", machineCode) && machineCode == kCustomCode;
        if (installerOffersCustom)
            ReadMachineLanguage("langCustomDisplayName", installerName);
    }
    const std::string custom = ResourceLoader::GetString(kCustomString);
    // With neither a user's name nor an installer's offer, the generic name stands in. It is
    // listed only if the stored code needs it, so a user on "fr_FR" sees no custom entry.
    if (customName.empty() && !installerOffersCustom) {
        customName = custom;
        // Both custom codes are shown as "Custom", so both need the entry.
        if (code == kCustomCode || code == kRightToLeftCustomCode)
            AddLanguage(custom);
    }
    // An offer with the name "Welsh" adds "Welsh"; one without a name adds the generic entry. If
    // that entry is already listed, the empty name is passed on and AddLanguage drops it.
    if (installerOffersCustom) {
        if (!IsListed(custom) && installerName.empty())
            AddLanguage(custom);
        else
            AddLanguage(installerName);
    }
    // Comes last, because only an entry already in the list can be selected.
    SelectLanguage(code, customName);
}

void COptionsGeneralPage::SelectLanguage(const std::string &code, const std::string &customName)
{
    // No code is the installation's language, which no entry stands for: nothing is selected
    // until the user chooses.
    if (code.empty()) {
        SendItem(kLanguageId, CB_SETCURSEL, static_cast<WPARAM>(-1));
        return;
    }
    std::string name;
    for (const SLanguage &language : kBuiltInLanguages)
        if (code == language.code)
            name = ResourceLoader::GetString(language.nameString);
    // A code that no built-in entry has is a custom one. For example, "custom" with the name
    // "Welsh" looks for "Welsh", and with an empty name it looks for the generic entry.
    if (name.empty())
        name = code == kRightToLeftCustomCode || (code == kCustomCode && customName.empty())
                   ? ResourceLoader::GetString(kCustomString)
                   : customName;
    // A name that is not listed gives -1, which clears the selection.
    SendItem(kLanguageId, CB_SETCURSEL, static_cast<WPARAM>(FindLanguage(name)));
}

void COptionsGeneralPage::SaveToConfig(COptionsConfig &config)
{
    COptionsGeneralConfig &general = config.GetGeneralConfig();
    const bool autoLogin = IsDlgButtonChecked(kAutoLoginId) == BST_CHECKED;
    // One box drives two settings; LoadFromConfig reads back only the reconnect one, so both must
    // be written together.
    general.SetAutoLoginStartup(autoLogin);
    general.SetAutoReconnect(autoLogin);
    general.SetUseToast(IsDlgButtonChecked(kHideNotificationsId) != BST_CHECKED);
    general.SetLangSync(IsDlgButtonChecked(kLanguageSyncId) == BST_CHECKED);

    // Withdraws an installer's language recorded by an earlier save. This stands before the early
    // returns, so that moving to a built-in entry, or having none selected, drops it too.
    m_chosenInstallerName.reset();
    general.SetInstallerLanguage({});
    // Nothing chosen (a user still on the installation's language) keeps the stored code.
    if (SendItem(kLanguageId, CB_GETCURSEL) < 0)
        return;
    const std::string shown = GetDlgItemText(kLanguageId);
    for (const SLanguage &language : kBuiltInLanguages) {
        // The choice is recognised by its displayed text, so the names must come from the same
        // string resources that filled the list.
        if (shown == ResourceLoader::GetString(language.nameString)) {
            general.SetLangExt(language.code);
            return;
        }
    }
    if (!RetainUserSettings()) {
        // The user's own custom language: only the code is set, and the display name already in
        // the config stays.
        general.SetLangExt(kCustomCode);
        return;
    }
    // The installer's language: its values go into the copy, and with it into the user's settings
    // once applied.
    COptionsGeneralConfig::SInstallerLanguage installer;
    // Shared by the three reads below, but copied only after a read succeeds, so a value left from
    // the one before is not taken for a missing one.
    std::string value;
    if (ReadMachineLanguage("langExt", value))
        installer.ext = value;
    if (ReadMachineLanguage("langCustomExt", value))
        installer.customExt = value;
    if (ReadMachineLanguage("langCustomDisplayName", value))
        installer.displayName = value;
    // Values the machine does not have leave the config's own untouched.
    if (installer.customExt)
        general.SetLangCustomExt(*installer.customExt);
    if (installer.displayName)
        general.SetLangCustomDisplayName(*installer.displayName);
    // A missing machine code is stored as an empty one, which SelectLanguage shows as no
    // selection.
    general.SetLangExt(installer.ext.value_or(""));
    general.SetInstallerLanguage(installer);
    // Set even when the name is empty, since having a value is what tells OnApplied that the
    // installer's language was chosen.
    m_chosenInstallerName = installer.displayName.value_or("");
}

void COptionsGeneralPage::OnApplied()
{
    // Runs after the main window accepted the options, so a cancelled or failed choice never
    // reaches the shared name. LoadFromConfig lists that name from its next run on.
    if (m_chosenInstallerName)
        InstallerLanguageName() = *m_chosenInstallerName;
    m_chosenInstallerName.reset();
}
