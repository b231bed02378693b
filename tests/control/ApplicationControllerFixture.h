#pragma once
// The server process's application controller against the telephony server simulator over TLS:
// a seeded installation and user (the simulator's account, its TLS port), the recording main
// window callbacks and automation object, the real contact controller with its requests
// recorded, and a login clock the test moves.

#include "control/SPApplicationController.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "core/SecurityManager.h"
#include "core/ServiceConfig.h"
#include "platform/tls/CertificateStore.h"
#include "testing/application/FakeLoginClock.h"
#include "testing/application/ProcessServiceConfig.h"
#include "testing/application/RecordingCallbacks.h"
#include "testing/application/RecordingContactController.h"
#include "testing/application/RecordingToolbarController.h"
#include "testing/application/ScriptedChangePasswordPage.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"
#include "testing/telephony_server/TelephonyServer.h"
#include "testing/tls/TestCertificates.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace control_tests {

// The user settings a test changes; the rest is the simulator's account.
struct SUserSettings {
    std::string user = "alice@example.com";
    std::string password = "secret";
    std::string host = "localhost";
    std::string port; // the simulator's TLS port when empty
};

class ApplicationControllerTest : public testing_support::StateRootTest {
protected:
    static constexpr int kRetryInterval = 5000;
    static constexpr int kLoginInterval = 10000;
    static constexpr int kLoginTimeout = 10000;
    static constexpr int kKeepAlive = 60000;

    void SetUp() override
    {
        SetLogOptions(LOG_DEBUG, 1 << 24);
        OpenLogFile("Application_Log.txt");
        testing_application::ResetVoiceMessaging();
    }

    void TearDown() override
    {
        m_controller.reset();
        m_server.reset();
        CloseLogFile();
    }

    // Starts the simulator; `trusted`: the user's "ROOT" store trusts its certificate.
    void StartServer(const testing_telephony::SAccount &account = {}, bool trusted = true)
    {
        if (trusted && !m_trusted) {
            ASSERT_TRUE(platform::tls::CCertificateStore::Open("ROOT")->Add(m_certs.Authority()));
        }
        m_trusted = m_trusted || trusted;
        m_server = std::make_unique<testing_telephony::TelephonyServer>(account, m_certs.Issue("localhost"));
    }

    // The installation and the user's settings, as the installer and the options dialog leave them.
    void SeedSettings(const SUserSettings &user = {})
    {
        const std::string port = user.port.empty() && m_server ? std::to_string(m_server->SecurePort()) : user.port;
        const std::string product = "SOFTWARE\\QuorVel\\QX Vistrel";
        const std::string version = "\"version\"=\"20.0.29\"\n\"revision\"=dword:00000001\n";
        testing_support::SeedRegistry(
            "[HKLM\\" + product + "]\n" + version + "[HKLM\\" + product + "\\Application Settings]\n" +
            "\"retryInterval\"=dword:" + Hex(kRetryInterval) + "\n\"loginInterval\"=dword:" + Hex(kLoginInterval) +
            "\n\"loginTimeout\"=dword:" + Hex(kLoginTimeout) + "\n\"keepAlive\"=dword:" + Hex(kKeepAlive) + "\n" +
            "[HKCU\\" + product + "]\n" + version + "[HKCU\\" + product + "\\User Settings]\n" + "\"username\"=\"" +
            user.user + "\"\n\"password\"=\"" +
            (user.password.empty() ? "" : CSecurityManager::Encrypt(user.password)) + "\"\n\"hostAddress\"=\"" +
            user.host + "\"\n\"secureHostPort\"=\"" + port + "\"\n\"useSecureConn\"=dword:00000001\n");
    }

    // Builds the controller as the main window does and initialises it; `beforeInitialize` runs
    // on the built controller first.
    void StartController(const std::function<void(CSPApplicationController &)> &beforeInitialize = nullptr)
    {
        auto clock = std::make_unique<testing_application::CFakeLoginClock>();
        m_clock = clock.get();
        m_controller = std::make_unique<CSPApplicationController>(
            std::make_unique<testing_application::CRecordingContactController>(m_record), std::move(clock));
        if (beforeInitialize)
            beforeInitialize(*m_controller);
        m_callbacks.AttachTo(*m_controller);
        m_controller->SetToolbarController(&m_toolbar);
        m_controller->Initialize();
    }

    // The controller with the scripted password page of the account's user; the page stays the
    // controller's.
    testing_application::CScriptedChangePasswordPage *
    StartControllerWithPasswordPage(const testing_telephony::SAccount &account)
    {
        testing_application::CScriptedChangePasswordPage *page = nullptr;
        StartController([&](CSPApplicationController &controller) {
            auto owned = std::make_unique<testing_application::CScriptedChangePasswordPage>(
                controller.GetZRIManager(), controller.GetSocketManager(), account.user, account.password);
            page = owned.get();
            controller.SetChangePasswordPage(std::move(owned));
        });
        return page;
    }

    // Server, settings and controller, then a login thread that logs in at once, up to the
    // services session.
    void LogIn(const testing_telephony::SAccount &account = {})
    {
        StartServer(account);
        SeedSettings();
        StartController();
        m_controller->StartLoginThread(false);
        ASSERT_TRUE(m_record.WaitFor("ServicesStateChanged(2)"));
    }

    // How many documents the simulator received that hold `text`.
    std::size_t Sent(const std::string &text) const
    {
        const std::vector<std::string> received = m_server->Received();
        return static_cast<std::size_t>(std::ranges::count_if(
            received, [&](const std::string &document) { return document.find(text) != std::string::npos; }));
    }

    // A failed connection holds its login thread for the login interval: let that pass.
    void EndThePauseAfterAFailedConnection()
    {
        ASSERT_TRUE(testing_support::Eventually([&] { return m_clock->Waiting() == 1; }));
        m_clock->Advance(kLoginInterval);
    }

    static std::string Hex(int value)
    {
        char text[9];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
        return text;
    }

    testing_tls::TestCertificates m_certs;
    bool m_trusted = false;
    std::unique_ptr<testing_telephony::TelephonyServer> m_server;
    testing_application::CCallRecord m_record;
    testing_application::CRecordingCallbacks m_callbacks{m_record};
    testing_application::CRecordingToolbarController m_toolbar{m_record};
    testing_application::CFakeLoginClock *m_clock = nullptr;
    std::unique_ptr<CSPApplicationController> m_controller;
};

} // namespace control_tests
