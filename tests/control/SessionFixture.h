#pragma once
// A session with the telephony server simulator over TLS, through the real socket manager, KTP
// and ZRI managers and the session controller. A small observer binds the managers when the
// server reports its version, as the application controller does; a recorder keeps every
// session model event. The server presents a "localhost" certificate that the user's "ROOT"
// store trusts.

#include "connection/KTPManager.h"
#include "testing/support/Deadline.h"
#include "connection/SocketManager.h"
#include "control/CredentialsController.h"
#include "control/SessionController.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "core/OptionsConfig.h"
#include "core/SessionModelUpdated.h"
#include "dataprotocol/ZRIManager.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/StateRootFixture.h"
#include "testing/telephony_server/TelephonyServer.h"
#include "testing/tls/TestCertificates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace control_tests {

inline constexpr const char *kApplicationId = "QX";

struct SSessionEvent {
    int type;
    int state;
    int reason;
    std::string language;
    std::string version;

    bool operator==(const SSessionEvent &) const = default;
};

inline void PrintTo(const SSessionEvent &e, std::ostream *os)
{
    *os << "{type " << e.type << ", state " << e.state << ", reason " << e.reason << ", \"" << e.language
        << "\", \"" << e.version << "\"}";
}

// Keeps every event of the session model, and lets a test wait for one.
class CSessionRecorder : public IObserver {
public:
    void Update(int, IStateChangedEvent *event) override
    {
        auto *session = dynamic_cast<CSessionModelUpdated *>(event);
        if (session == nullptr)
            return;
        std::lock_guard lock(m_lock);
        m_events.push_back({session->GetUpdateType(), session->GetState(), session->GetReason(),
                            session->GetLanguageCode(), session->GetServerVersion()});
        m_changed.notify_all();
    }

    // Waits until an event equal to `event` has arrived.
    bool WaitFor(const SSessionEvent &event)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, testing_support::Prompt(), [&] {
            return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
        });
    }
    bool WaitForKTP(int state, int reason) { return WaitFor({0, state, reason, "", ""}); }
    // Waits until `count` events of one update type have arrived, so that a count is read only
    // once the last of them could have come.
    bool WaitForCount(int type, std::size_t count)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, testing_support::Prompt(), [&] {
            return static_cast<std::size_t>(std::count_if(m_events.begin(), m_events.end(),
                                                          [&](const SSessionEvent &e) { return e.type == type; })) >=
                   count;
        });
    }

    std::vector<SSessionEvent> Events()
    {
        std::lock_guard lock(m_lock);
        return m_events;
    }
    // The events of one update type.
    std::vector<SSessionEvent> Events(int type)
    {
        std::vector<SSessionEvent> chosen;
        for (const SSessionEvent &e : Events()) {
            if (e.type == type)
                chosen.push_back(e);
        }
        return chosen;
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_events.clear();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<SSessionEvent> m_events;
};

// Binds the protocol managers when the server reports its version, as the application
// controller will: the socket and KTP managers learn the version, the session controller gets
// the KTP manager, the ZRI manager learns the version and goes to the session controller.
class CManagerBinder : public IObserver {
public:
    CManagerBinder(CSessionController &controller, CSocketManager &socket, CKTPManager &ktp, CZRIManager &zri)
        : m_controller(controller), m_socket(socket), m_ktp(ktp), m_zri(zri)
    {
    }
    void Update(int, IStateChangedEvent *event) override
    {
        auto *session = dynamic_cast<CSessionModelUpdated *>(event);
        if (session == nullptr || session->GetUpdateType() != CSessionModel::kServerVersionChanged)
            return;
        const std::string version = session->GetServerVersion();
        m_socket.SetServerVersion(version);
        m_ktp.SetServerVersion(version);
        m_controller.SetKTPManager(&m_ktp);
        m_zri.SetServerVersion(version, false);
        m_controller.SetZRIManager(&m_zri);
        if (onVersion)
            onVersion(version);
    }

    // What else the test binds on the version (the service controller's managers).
    std::function<void(const std::string &)> onVersion;

private:
    CSessionController &m_controller;
    CSocketManager &m_socket;
    CKTPManager &m_ktp;
    CZRIManager &m_zri;
};

// Notes when the socket manager reports a connection that went down by itself. Attached after
// the session controller, so when it has heard, the controller has handled it.
class CShutdownWitness : public IObserver {
public:
    void Update(int, IStateChangedEvent *) override
    {
        std::lock_guard lock(m_lock);
        m_heard = true;
        m_changed.notify_all();
    }
    void Reset()
    {
        std::lock_guard lock(m_lock);
        m_heard = false;
    }
    bool Wait()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, testing_support::Prompt(), [&] { return m_heard; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_heard = false;
};

class SessionTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        SetLogOptions(LOG_DEBUG, 1 << 24);
        OpenLogFile("Session_Log.txt");
        ASSERT_TRUE(platform::tls::CCertificateStore::Open("ROOT")->Add(m_certs.Authority()));
        m_options.GetConnectionConfig().SetUseSecureConn(true);
        m_socket.SetOptionsConfig(&m_options);
        m_controller.BindSocketManager(&m_socket);
        m_socket.Attach(&m_shutdown);
        m_credentials.AttachObserver(&m_controller);
        m_credentials.SetAuxiliaryCredential(kApplicationId, true);
        m_controller.GetSessionModel().Attach(&m_events);
    }
    void TearDown() override
    {
        m_socket.Close();
        m_controller.UnbindSocketManager();
        CloseLogFile();
    }

    // Starts the simulator for `account` and connects to it; `bind`: binds the managers on the
    // server's version.
    void Connect(const testing_telephony::SAccount &account, bool bind = true)
    {
        m_account = account;
        m_server = std::make_unique<testing_telephony::TelephonyServer>(account, m_certs.Issue("localhost"));
        if (bind && !m_bound)
            m_controller.GetSessionModel().Attach(&m_binder);
        m_bound = m_bound || bind;
        const unsigned short port = m_server->SecurePort();
        int certificateError = -1;
        ASSERT_TRUE(m_socket.Open(testing_loopback::LoopbackAddress(port).Get(), "localhost",
                                  std::to_string(port), certificateError));
    }
    void Connect(bool bind = true) { Connect(testing_telephony::SAccount{}, bind); }
    // Logs out, closes, and connects to a new simulator for `account`.
    void Reconnect(const testing_telephony::SAccount &account)
    {
        m_controller.LogoutAll();
        m_socket.Close();
        m_shutdown.Reset();
        Connect(account);
    }

    // The KTP registration with the account's credentials.
    void Register()
    {
        m_events.Clear();
        ASSERT_TRUE(m_controller.Login(m_account.user, m_account.password));
        ASSERT_TRUE(m_events.WaitForKTP(CSessionModel::keLinkUp, 0));
    }
    // Registration and ZRI login, up to the end of the password check.
    void LogIn()
    {
        Register();
        ASSERT_TRUE(m_controller.LoginToServices());
        ASSERT_TRUE(m_events.WaitFor(
            {1, CSessionModel::keLinkUp, 0, CSessionModel::NormaliseLanguage(m_account.locale), ""}));
    }

    std::string Log() const { return testing_support::ReadFileText(GetLogFilePath("Session_Log.txt")); }

    testing_tls::TestCertificates m_certs;
    testing_telephony::SAccount m_account;
    std::unique_ptr<testing_telephony::TelephonyServer> m_server;
    COptionsConfig m_options;
    CSocketManager m_socket;
    CKTPManager m_ktp;
    CZRIManager m_zri;
    CSessionController m_controller;
    CCredentialsController m_credentials;
    CSessionRecorder m_events;
    CShutdownWitness m_shutdown;
    CManagerBinder m_binder{m_controller, m_socket, m_ktp, m_zri};
    bool m_bound = false;
};

} // namespace control_tests
