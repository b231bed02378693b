#pragma once
// The options dialog as the user meets it: the server's main window on its user-interface thread
// with the real controller (fresh state root, seeded registry, the simulator over TLS), the
// dialog opened as the main window opens it, the driver acting on its controls and scripted
// message boxes.

#include "tests/server_process/MainWindowFixture.h"

#include "dialogs/OptionsAccountPage.h"
#include "dialogs/OptionsConnectionPage.h"
#include "dialogs/OptionsVstEntDialog.h"

#include "core/RegistryUtils.h"
#include "platform/ui/WindowTable.h"
#include "testing/ui/UiDriver.h"

#include <string>
#include <vector>

namespace options_test {

using main_window_test::CTestMainWindow;

class OptionsDialogTest : public main_window_test::MainWindowTest {
protected:
    static constexpr const char *kUserKey = "Software\\QuorVel\\QX Vistrel\\User Settings";
    static constexpr const char *kLanguageKey = "Software\\QuorVel\\QX Vistrel\\User Settings\\Language";

    // The seeded account's user name and password are kept and shown.
    void SeedSavedCredentials() { SeedUser("\"saveUsername\"=dword:00000001\n\"savePassword\"=dword:00000001\n"); }

    // Values added to the user's settings after the simulator's account ("name"=... lines).
    void SeedUser(const std::string &values)
    {
        testing_support::SeedRegistry("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n" + values);
    }

    // The user's language code, as the installer writes it.
    void SeedLanguage(const std::string &code)
    {
        testing_support::SeedRegistry("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n\"langExt\"=\"" +
                                      code + "\"\n");
    }

    // Opens the main window and then the dialog, as its Options request does.
    void OpenOptions()
    {
        ASSERT_TRUE(Open());
        ShowOptions();
    }
    void ShowOptions()
    {
        m_window->ShowOptionsDialog(true);
        ASSERT_TRUE(m_driver.Visible(Dialog()));
    }

    HWND Dialog() const { return m_window->GetOptionsDialog().m_hWnd; }
    // The control on the page shown (pages share control ids), else the dialog's own.
    HWND Control(int id)
    {
        for (HWND page : CWindowTable::Instance().Children(Dialog()))
            if (m_driver.Visible(page) && DialogTemplateId(page) != 0)
                if (HWND control = m_driver.Control(page, id))
                    return control;
        return m_driver.Control(Dialog(), id);
    }
    // The dialog's own tree, whatever control of the page shown shares its id.
    HWND Tree() { return m_driver.Control(Dialog(), COptionsDialog::kTreeId); }
    bool SelectNode(const std::string &name) { return m_driver.SelectTreeItem(Tree(), {name}); }
    bool Click(int id) { return m_driver.Click(Control(id)); }
    bool Replace(int id, const std::string &text) { return m_driver.ReplaceText(Control(id), text); }
    std::string Text(int id) { return m_driver.Text(Control(id)); }
    bool Enabled(int id) { return m_driver.Enabled(Control(id)); }
    std::string SelectedNode()
    {
        for (const CUiDriver::STreeItem &item : m_driver.TreeSnapshot(Tree()))
            if (item.selected)
                return item.text;
        return {};
    }

    std::string UserValue(const std::string &name, const char *key = kUserKey)
    {
        std::string value = "(none)";
        CRegistryUtils::GetHKCUString(key, name, value);
        return value;
    }
    DWORD UserNumber(const std::string &name)
    {
        DWORD value = 0xFFFFFFFF;
        CRegistryUtils::GetHKCUInt(kUserKey, name, value);
        return value;
    }
    // The working options of the controller.
    COptionsConfig Working()
    {
        COptionsConfig options;
        OnWindow([&](CTestMainWindow &window) { options = window.Controller().GetOptionsConfig(); });
        return options;
    }
    int Applied() { return m_window->appliedOptions; }

    CUiDriver m_driver;
};

} // namespace options_test
