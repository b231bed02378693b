#pragma once
// The server's main window on a user-interface thread of the test, as the program runs it: a
// seeded installation and user (the simulator's account over TLS), window timers on a manual
// clock, scripted message boxes, a network the test switches on and off, and the real
// application controller whose timer ticks are counted.

#include "server_process/QX_Vst_Ent_SPDlg.h"

#include "control/SPApplicationController.h"
#include "core/SecurityManager.h"
#include "platform/net/NetworkAlive.h"
#include "platform/registry/Registry.h"
#include "platform/tls/CertificateStore.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/ScriptedMessageBoxPresenter.h"
#include "platform/ui/TimerClock.h"
#include "testing/application/FakeLoginClock.h"
#include "testing/application/ProcessServiceConfig.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"
#include "testing/telephony_server/TelephonyServer.h"
#include "testing/tls/TestCertificates.h"
#include "testing/ui/UiThread.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace main_window_test {

// The login timer's interval: the least the settings allow.
constexpr DWORD kLoginInterval = 10000;

// The login clock of a test, lent to a controller that may go before the test looks at it.
class CLentLoginClock : public ILoginClock {
public:
    explicit CLentLoginClock(ILoginClock &clock) : m_clock(clock) {}
    ULONGLONG Now() override { return m_clock.Now(); }
    bool Wait(const std::vector<HANDLE> &events, DWORD milliseconds) override
    {
        return m_clock.Wait(events, milliseconds);
    }

private:
    ILoginClock &m_clock;
};

// The server process's controller, counting the ticks the window's timers hand it.
class CTickCountingController : public CSPApplicationController {
public:
    // `clock`: the time of the login rules (the machine's when null).
    explicit CTickCountingController(std::unique_ptr<ILoginClock> clock = nullptr)
        : CSPApplicationController(nullptr, std::move(clock))
    {
    }

    void OnKeepAliveTimer() override
    {
        ++keepAliveTicks;
        CSPApplicationController::OnKeepAliveTimer();
    }
    void OnDisconnectTimer() override
    {
        ++disconnectTicks;
        CSPApplicationController::OnDisconnectTimer();
    }
    void OnReservedTimer() override { ++typedTicks; }

    std::atomic<int> keepAliveTicks{0};
    std::atomic<int> disconnectTicks{0};
    std::atomic<int> typedTicks{0};
};

class CTestMainWindow : public CQX_Vst_Ent_SPDlg {
public:
    CTickCountingController &Controller() { return *static_cast<CTickCountingController *>(GetController()); }
    using CMainDialog::ShowGuardedBox;

    LRESULT OnShutdownMessage(WPARAM wParam, LPARAM lParam) override
    {
        ++shutdownMessages;
        return CQX_Vst_Ent_SPDlg::OnShutdownMessage(wParam, lParam);
    }
    std::atomic<int> shutdownMessages{0};
    // Set before the window is created: makes its controller in place of a plain counting one.
    std::function<std::unique_ptr<CTickCountingController>()> m_makeController;

    // What the options dialog asks of the window, counted once done.
    bool ApplyOptions(COptionsConfig *options) override
    {
        const bool saved = CQX_Vst_Ent_SPDlg::ApplyOptions(options);
        ++appliedOptions;
        return saved;
    }
    void Reconnect() override
    {
        ++reconnects;
        CQX_Vst_Ent_SPDlg::Reconnect();
    }
    void OnOptionsDialogHidden() override
    {
        ++optionsHidden;
        CQX_Vst_Ent_SPDlg::OnOptionsDialogHidden();
    }
    std::atomic<int> appliedOptions{0};
    std::atomic<int> reconnects{0};
    std::atomic<int> optionsHidden{0};

protected:
    std::unique_ptr<CApplicationController> MakeApplicationController() override
    {
        if (m_makeController)
            return m_makeController();
        return std::make_unique<CTickCountingController>();
    }
};

// A window of the user-interface thread whose one timer marks a moment on the timer clock.
class CSentinelWindow : public CWnd {
public:
    CSentinelWindow()
    {
        OnMessage(WM_TIMER, [this](WPARAM, LPARAM) {
            KillTimer(1);
            ++ticks;
            return LRESULT(0);
        });
    }
    std::atomic<int> ticks{0};
};

// The user's settings a test changes; the rest is the simulator's account.
struct SUser {
    bool autoLoginStartup = false;
    bool autoReconnect = false;
    bool credentials = true;
    std::string port = ""; // the simulator's secure port when empty
};

class MainWindowTest : public testing_support::StateRootTest {
protected:
    static constexpr int kRetryInterval = 5000;
    static constexpr int kKeepAlive = 60000;
    static constexpr int kLoginTimeout = 10000;

    void SetUp() override
    {
        testing_application::ResetVoiceMessaging();
        SetTimerClock(&m_clock);
        platform::SetNetworkAliveProbe([this] { return m_networkUp.load(); });
        ASSERT_TRUE(platform::tls::CCertificateStore::Open("ROOT")->Add(m_certs.Authority()));
        m_server = std::make_unique<testing_telephony::TelephonyServer>(testing_telephony::SAccount{},
                                                                         m_certs.Issue("localhost"));
    }

    void TearDown() override
    {
        Close();
        m_server.reset();
        platform::SetNetworkAliveProbe(nullptr);
        SetTimerClock(nullptr);
    }

    std::string InstallFolder() const { return StateRootPath() + "/install"; }

    void Seed(const SUser &user = {})
    {
        const std::string product = "SOFTWARE\\QuorVel\\QX Vistrel";
        const std::string version = "\"version\"=\"20.0.29\"\n\"revision\"=dword:00000001\n";
        std::string text = "[HKLM\\" + product + "]\n" + version + "[HKLM\\" + product + "\\Application Settings]\n" +
                           "\"baseDirectory\"=\"" + InstallFolder() + "\"\n\"retryInterval\"=dword:" +
                           Hex(kRetryInterval) + "\n\"loginTimeout\"=dword:" + Hex(kLoginTimeout) +
                           "\n\"keepAlive\"=dword:" + Hex(kKeepAlive) + "\n[HKCU\\" + product + "]\n" + version +
                           "[HKCU\\" + product + "\\User Settings]\n" +
                           "\"autoLoginStartup\"=dword:" + Hex(user.autoLoginStartup) +
                           "\n\"autoReconnect\"=dword:" + Hex(user.autoReconnect) + "\n\"hostAddress\"=\"localhost\"\n" +
                           "\"secureHostPort\"=\"" + (user.port.empty() ? std::to_string(m_server->SecurePort()) : user.port) +
                           "\"\n\"useSecureConn\"=dword:00000001\n";
        if (user.credentials)
            text += "\"username\"=\"alice@example.com\"\n\"password\"=\"" + CSecurityManager::Encrypt("secret") + "\"\n";
        testing_support::SeedRegistry(text);
    }

    // Creates the window on its own thread; false when its creation failed.
    bool Open()
    {
        bool created = false;
        m_thread = std::make_unique<CUiThread>([&] {
            m_sentinel.CreateEx(0, "sentinel", 0, RECT{}, HWND_MESSAGE, 0);
            m_window = std::make_unique<CTestMainWindow>();
            m_window->m_makeController = m_makeController;
            created = m_window->Create();
        });
        m_thread->m_end = [this] {
            // As the application does: the window goes (and with it the controller and its
            // threads) before the object is taken apart.
            m_window->DestroyWindow();
            m_window.reset();
            m_sentinel.DestroyWindow();
        };
        m_hwnd = m_window->m_hWnd;
        return created;
    }

    // Destroys the window on its thread and ends the thread.
    void Close() { m_thread.reset(); }

    // From the next Open on, the controller's login rules go by m_loginClock, which outlives it.
    void UseLoginClock()
    {
        m_makeController = [this] {
            return std::make_unique<CTickCountingController>(std::make_unique<CLentLoginClock>(m_loginClock));
        };
    }

    // Runs `task` on the window's thread.
    void OnWindow(const std::function<void(CTestMainWindow &)> &task)
    {
        RunOnWindowThread(m_hwnd, [&] {
            task(*m_window);
            return LRESULT(0);
        });
    }

    // Moves the timer clock by `milliseconds` and waits until every window timer due by then has
    // ticked: the sentinel, due just after them, ticks last.
    void AdvanceAndSettle(int milliseconds)
    {
        const int before = m_sentinel.ticks;
        OnWindow([&](CTestMainWindow &) { m_sentinel.SetTimer(1, milliseconds + 1); });
        m_clock.Advance(milliseconds + 1);
        ASSERT_TRUE(testing_support::Eventually([&] { return m_sentinel.ticks == before + 1; }));
        // The ticks' own work is done too: it ran on this thread before the sentinel's.
        OnWindow([](CTestMainWindow &) {});
    }

    std::string StateText()
    {
        std::string text;
        OnWindow([&](CTestMainWindow &window) { text = window.GetDlgItemText(CMainDialog::kSessionStateId); });
        return text;
    }

    bool WaitForState(const std::string &name)
    {
        return testing_support::Eventually([&] { return StateText() == name; });
    }

    static std::string Hex(int value)
    {
        char text[9];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
        return text;
    }

    // The window's controller, when a test needs another one.
    std::function<std::unique_ptr<CTickCountingController>()> m_makeController;
    CManualTimerClock m_clock;
    testing_application::CFakeLoginClock m_loginClock;
    std::atomic<bool> m_networkUp{true};
    CScriptedMessageBoxPresenter m_boxes;
    testing_tls::TestCertificates m_certs;
    std::unique_ptr<testing_telephony::TelephonyServer> m_server;
    CSentinelWindow m_sentinel;
    std::unique_ptr<CTestMainWindow> m_window;
    std::unique_ptr<CUiThread> m_thread;
    HWND m_hwnd = nullptr;
};

} // namespace main_window_test
