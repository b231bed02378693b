#pragma once
// The services dialog as the server process runs it: the telephony server simulator over TLS,
// the real application controller logged in with the services read from the simulator, and the
// dialog on a user-interface thread of the test, made, refreshed and shown as the main window
// does. A stand-in of the main window answers the dialog and the controller: session changes
// and service configurations reach the dialog on the controller's threads, refused changes open
// the custom message box there. Tests act through the driver; message boxes are scripted.

#include "dialogs/CustomMessageBox.h"
#include "dialogs/ServicesVstEntDialog.h"

#include "control/DataCallback.h"
#include "control/ServiceCodes.h"
#include "control/ErrorCallback.h"
#include "control/SPApplicationController.h"
#include "control/ServiceConfigCallback.h"
#include "control/SessionCallback.h"
#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "core/SecurityManager.h"
#include "core/ServiceConfig.h"
#include "platform/tls/CertificateStore.h"
#include "platform/ui/ScriptedMessageBoxPresenter.h"
#include "testing/application/FakeLoginClock.h"
#include "testing/application/RecordingCallbacks.h"
#include "testing/application/RecordingContactController.h"
#include "testing/application/RecordingToolbarController.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"
#include "testing/telephony_server/ServiceAnswers.h"
#include "testing/telephony_server/TelephonyServer.h"
#include "testing/tls/TestCertificates.h"
#include "testing/ui/UiDriver.h"
#include "testing/ui/UiThread.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace services_dialog_test {

using testing_support::Eventually;

// What the main window does for the services dialog and for the controller's service side.
class CMainWindowStandIn : public IServiceConfigCallback,
                           public IDataCallback,
                           public ISessionCallback,
                           public IErrorCallback {
public:
    CServicesVstEntDialog *dialog = nullptr;
    CApplicationController *controller = nullptr;
    std::atomic<int> sessionState{0};
    std::atomic<int> modifies{0};
    std::atomic<int> applies{0};
    std::atomic<int> hidden{0};
    // The configurations the controller handed over after a service read (not those handed
    // back by the dialog's OK or Cancel).
    std::atomic<int> serviceData{0};

    // IServiceConfigCallback
    bool ModifyUserServices(CServiceConfig *) override
    {
        ++modifies;
        return controller != nullptr && controller->ModifyUserServices();
    }
    void ApplyServiceConfig() override
    {
        ++applies;
        if (controller != nullptr) {
            t_applying = true;
            controller->ApplyServiceConfig();
            t_applying = false;
        }
    }
    void OnServicesDialogHidden() override
    {
        ++hidden;
        if (controller != nullptr)
            controller->SetServicesDialogVisible(false);
    }

    // IDataCallback: only once logged in.
    void OnServiceConfigData(CServiceConfig *config) override
    {
        if (!t_applying)
            ++serviceData;
        if (sessionState == 2)
            dialog->UpdateServiceConfig(config);
    }

    // ISessionCallback: on the calling thread (a login thread, the socket reader).
    void OnSessionStateChanged(int state) override { sessionState = state; }
    void OnServicesSessionState(int state) override { dialog->SetSessionState(state); }
    void OnServerVersion(int code, std::string version) override { dialog->SetServerVersion(code, version); }

    // IErrorCallback: a refused change, modally on the thread that reports it.
    void ShowMessageWithMore(std::string &text, std::string &details, int count) override
    {
        const bool more = count <= 1;
        CCustomMessageBox box(text, ResourceLoader::GetString(10100), more ? ResourceLoader::GetString(10130) : "",
                              more ? details : "");
        box.DoModal();
    }

private:
    static inline thread_local bool t_applying = false;
};

class ServicesDialogTest : public testing_support::StateRootTest {
protected:
    static constexpr int kRetryInterval = 5000;

    void SetUp() override
    {
        SetLogOptions(LOG_DEBUG, 1 << 24);
        OpenLogFile("Application_Log.txt");
    }

    void TearDown() override
    {
        // The controller's threads reach the dialog until the controller has gone.
        m_controller.reset();
        m_ui.reset();
        m_server.reset();
        CloseLogFile();
    }

    // The simulator with `account`; a test scripts it before LogIn.
    void StartServer(const testing_telephony::SAccount &account = {})
    {
        ASSERT_TRUE(platform::tls::CCertificateStore::Open("ROOT")->Add(m_certs.Authority()));
        m_server = std::make_unique<testing_telephony::TelephonyServer>(account, m_certs.Issue("localhost"));
    }

    // The controller as the main window builds it, the dialog made at start-up, then a login up
    // to the services read from the simulator and handed to the dialog.
    void LogIn()
    {
        SeedSettings();
        m_controller = std::make_unique<CSPApplicationController>(
            std::make_unique<testing_application::CRecordingContactController>(m_record),
            std::make_unique<testing_application::CFakeLoginClock>());
        m_callbacks.AttachTo(*m_controller);
        m_controller->SetSessionCallback(&m_window);
        m_controller->SetDataCallback(&m_window);
        m_controller->SetErrorCallback(&m_window);
        m_controller->SetToolbarController(&m_toolbar);
        m_window.controller = m_controller.get();
        m_controller->Initialize();
        OpenDialog();
        m_controller->StartLoginThread(false);
        ASSERT_TRUE(m_record.WaitFor("ServicesStateChanged(2)"));
        ASSERT_TRUE(Eventually([&] { return m_window.sessionState == 2 && ServicesRead(); }));
        ASSERT_TRUE(ServiceReadsProcessed());
    }

    // The login reads the services in more than one query, the voice messaging ones last; the
    // answer to each replaces the service flags and refreshes the dialog. Waits until the last
    // query has been answered and the controller has handed over the configuration once for
    // every services query the simulator received, so no read of the login is still to come
    // and overwrite what a test sets.
    bool ServiceReadsProcessed()
    {
        return Eventually([&] {
            if (!Read(SERVICE_INDEX_VM))
                return false;
            return m_window.serviceData >= ServiceQueries();
        });
    }

    // The services queries (documents of service Get commands) the simulator received.
    int ServiceQueries() const
    {
        static const std::string kType = "xsi:type=\"";
        int queries = 0;
        for (const std::string &document : m_server->Received()) {
            const std::size_t start = document.find(kType);
            if (start == std::string::npos)
                continue;
            const std::size_t from = start + kType.size();
            const std::string type = document.substr(from, document.find('"', from) - from);
            if (!testing_telephony::ServiceAnswers::ResponseType(type).empty())
                ++queries;
        }
        return queries;
    }

    // The dialog on its own thread, made as the main window makes it.
    void OpenDialog()
    {
        m_ui = std::make_unique<CUiThread>([&] {
            m_dialog = std::make_unique<CServicesVstEntDialog>();
            m_dialog->Create(nullptr);
            m_dialog->SetServiceConfigCallback(&m_window);
            m_dialog->InitPages(0);
        });
        m_ui->m_end = [this] {
            m_dialog->DestroyWindow();
            m_dialog.reset();
        };
        m_window.dialog = m_dialog.get();
        m_hwnd = m_dialog->m_hWnd;
    }

    // Runs `first` on the dialog's thread (if given), then returns once that thread has handled
    // every message posted to it before: a message sent to it (OnDialog) runs ahead of them.
    void Settle(const std::function<void(CServicesVstEntDialog &)> &first = {})
    {
        auto handled = std::make_shared<std::atomic<bool>>(false);
        OnDialog([&](CServicesVstEntDialog &dialog) {
            if (first)
                first(dialog);
            PostThreadTask(GetCurrentThreadId(), [handled] { *handled = true; });
        });
        ASSERT_TRUE(Eventually([&] { return handled->load(); }));
    }

    // As the main window shows it: every service but the greeting-only mailbox flagged, the
    // configuration handed over, the dialog shown; returns once its pages are loaded. No service
    // read may be pending (LogIn waits for the login's).
    void ShowDialog()
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        const auto everyService = [] {
            SServiceFlags flags;
            flags.flags.fill(true);
            flags[SERVICE_INDEX_VM_GREETING] = false;
            return flags;
        };
        {
            CSingleLock lock(&config->GetLock());
            config->SetServiceFlags(everyService());
        }
        const int before = m_dialog->RefreshCount();
        OnDialog([&](CServicesVstEntDialog &dialog) {
            dialog.UpdateServiceConfig(config);
            dialog.ShowDialog(SW_SHOW);
        });
        ASSERT_TRUE(Eventually([&] { return m_dialog->RefreshCount() > before; }));
        // The count may have come from a refresh the login posted before this one.
        Settle();
        CSingleLock lock(&config->GetLock());
        ASSERT_EQ(config->GetServiceFlags().Count(), everyService().Count())
            << "a service read changed the service flags while the dialog was shown";
    }

    void OnDialog(const std::function<void(CServicesVstEntDialog &)> &task)
    {
        m_driver.OnWindowThread(m_hwnd, [&] {
            task(*m_dialog);
            return LRESULT(0);
        });
    }

    // Every service of the pages read ('E'), but those the test made the server refuse.
    bool ServicesRead() const
    {
        for (std::size_t position : {SERVICE_INDEX_CFA, SERVICE_INDEX_CFB, SERVICE_INDEX_CFNA, SERVICE_INDEX_DND,
                                     SERVICE_INDEX_ACB, SERVICE_INDEX_ECLID, SERVICE_INDEX_ICLID, SERVICE_INDEX_ACR,
                                     SERVICE_INDEX_CLIDB, SERVICE_INDEX_RO, SERVICE_INDEX_CALL_WAITING})
            if (!Read(position) && std::find(m_refused.begin(), m_refused.end(), position) == m_refused.end())
                return false;
        return true;
    }

    static bool Read(std::size_t position)
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        CSingleLock lock(&config->GetLock());
        return config->GetServiceRecord(position).GetState() == 'E';
    }

    static std::uint32_t ModifiedMask()
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        CSingleLock lock(&config->GetLock());
        return config->GetModifiedMask();
    }

    // The change documents the simulator received.
    std::vector<std::string> Changes() const
    {
        std::vector<std::string> changes;
        for (const std::string &document : m_server->Received())
            if (document.find("ModifyRequest") != std::string::npos)
                changes.push_back(document);
        return changes;
    }

    // The commands of that type (from their type attribute on) in every document the simulator
    // received.
    std::vector<std::string> ReceivedCommands(const std::string &type) const
    {
        std::vector<std::string> commands;
        const std::string marker = "xsi:type=\"" + type + "\"";
        for (const std::string &document : m_server->Received())
            for (std::size_t at = document.find(marker); at != std::string::npos; at = document.find(marker, at + 1))
                commands.push_back(document.substr(at, document.find("</command>", at) - at));
        return commands;
    }

    // Types over the text of the cell editor open in `list` and ends the edit with Return.
    void TypeIntoCellEditor(HWND list, const std::string &text)
    {
        const HWND editor = m_driver.Control(list, 99);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(m_driver.ReplaceText(editor, text));
        ASSERT_TRUE(m_driver.PressKey(editor, VK_RETURN));
        // The key ends the editor's window before the list has told the page: the driver stops
        // waiting there, so the test waits for the rest of that handling on the list's thread.
        m_driver.OnWindowThread(list, [] { return LRESULT(0); });
    }

    HWND Control(int id) { return m_driver.Control(m_hwnd, id); }
    // A control of the page shown (pages share control ids).
    HWND PageControl(int id)
    {
        HWND page = nullptr;
        OnDialog([&](CServicesVstEntDialog &dialog) {
            if (CServicePage *current = dialog.GetCurrentPage())
                page = current->m_hWnd;
        });
        return page == nullptr ? nullptr : m_driver.Control(page, id);
    }
    HWND Tree() { return Control(CServiceDialog::kTreeId); }
    bool Select(const std::vector<std::string> &path) { return m_driver.SelectTreeItem(Tree(), path); }
    std::string SelectedText()
    {
        for (const CUiDriver::STreeItem &item : m_driver.TreeSnapshot(Tree()))
            if (item.selected)
                return item.text;
        return "";
    }

    void SeedSettings()
    {
        const std::string product = "SOFTWARE\\QuorVel\\QX Vistrel";
        const std::string version = "\"version\"=\"20.0.29\"\n\"revision\"=dword:00000001\n";
        testing_support::SeedRegistry(
            "[HKLM\\" + product + "]\n" + version + "[HKLM\\" + product + "\\Application Settings]\n" +
            "\"retryInterval\"=dword:00001388\n[HKCU\\" + product + "]\n" + version + "[HKCU\\" + product +
            "\\User Settings]\n\"username\"=\"alice@example.com\"\n\"password\"=\"" +
            CSecurityManager::Encrypt("secret") + "\"\n\"hostAddress\"=\"localhost\"\n\"secureHostPort\"=\"" +
            std::to_string(m_server->SecurePort()) + "\"\n\"useSecureConn\"=dword:00000001\n");
    }

    // Services whose reading the test made the server refuse.
    std::vector<std::size_t> m_refused;
    CScriptedMessageBoxPresenter m_boxes;
    CUiDriver m_driver;
    testing_tls::TestCertificates m_certs;
    std::unique_ptr<testing_telephony::TelephonyServer> m_server;
    testing_application::CCallRecord m_record;
    testing_application::CRecordingCallbacks m_callbacks{m_record};
    testing_application::CRecordingToolbarController m_toolbar{m_record};
    CMainWindowStandIn m_window;
    std::unique_ptr<CSPApplicationController> m_controller;
    std::unique_ptr<CServicesVstEntDialog> m_dialog;
    std::unique_ptr<CUiThread> m_ui;
    HWND m_hwnd = nullptr;
};

} // namespace services_dialog_test
