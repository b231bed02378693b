#pragma once
// A call controller wired as the application wires it, against the telephony server simulator:
// a real socket manager opened to the simulator over loopback, the controller registered for
// category 1, a KTP manager bound, credentials told through the credentials model, and the
// options read through a provider. Pushed events reach the controller on the reader thread; the
// call actions it sends are read back from the simulator.

#include "CallEventRecorder.h"
#include "connection/KTPManager.h"
#include "connection/SocketManager.h"
#include "control/CallController.h"
#include "control/CredentialsModel.h"
#include "control/ToolbarOperationsProvider.h"
#include "core/OptionsConfig.h"
#include "dataprotocol/ZRIManager.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/telephony_server/KTPEvents.h"
#include "testing/telephony_server/TelephonyServer.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace control_tests {

inline constexpr const char *kApplicationId = "QX-Client";
inline constexpr const char *kUserUid = "uid-4711";

// The options the controller reads (the dialling of voice mail).
class COptionsProvider : public IToolbarOperationsProvider {
public:
    void GetOptionsConfig(COptionsConfig &config) override { config = options; }
    COptionsConfig options;
};

// Stands between the socket manager and the controller to count what the reader handed over, so
// a test knows when a pushed event has been handled.
class CHandledCounter : public IResponseHandler {
public:
    explicit CHandledCounter(IResponseHandler &inner) : m_inner(inner) {}
    bool ProcessResponse(CGenericMessage *message) override
    {
        const bool result = m_inner.ProcessResponse(message);
        ++m_handled;
        return result;
    }
    int Handled() const { return m_handled; }

private:
    IResponseHandler &m_inner;
    std::atomic<int> m_handled{0};
};

// The expected text of a callAction document the controller sends.
inline std::string ActionDocument(const std::string &type, const std::vector<std::string> &callIds,
                                  const std::string &number = "")
{
    std::string params;
    for (const std::string &callId : callIds)
        params += "<actionParam actionParamName=\"CallId\">" + callId + "</actionParam>";
    if (!number.empty())
        params += "<actionParam actionParamName=\"Number\">" + number + "</actionParam>";
    const std::string action = params.empty() ? "<action actionType=\"" + type + "\"/>"
                                              : "<action actionType=\"" + type + "\">" + params + "</action>";
    return "<?xml version='1.0' encoding='ISO-8859-1'?>\n<QuorvelDocument protocol=\"KTP\" version=\"17.0\">"
           "<command commandType=\"callAction\"><commandData><user userType=\"CallClient\" userUid=\"" +
           std::string(kUserUid) + "\">" + action + "<applicationId>" + kApplicationId +
           "</applicationId></user></commandData></command></QuorvelDocument>";
}

class CCallRig {
public:
    CCallRig()
    {
        m_ktp.SetServerVersion("17.0");
        m_ktp.SetUserUid(kUserUid);
        controller.SetKTPManager(&m_ktp);
        controller.SetToolbarOperationsProvider(&provider);
        m_credentials.Attach(&controller);
        m_credentials.SetUserId("alice@example.com", false);
        m_credentials.SetApplicationId(kApplicationId, true);
        controller.AttachSwitchboardObserver(&calls);
        controller.AttachTelephonyObserver(&telephony);
        EXPECT_TRUE(controller.SetSocketManager(&sockets));
        sockets.RegisterResponseHandler(CCallController::kCategory, &m_counter);
        testing_loopback::LoopbackAddress address(server.Port());
        int certificateError = -1;
        m_open = sockets.Open(address.Get(), "127.0.0.1", std::to_string(server.Port()), certificateError);
        EXPECT_TRUE(m_open);
    }
    ~CCallRig()
    {
        sockets.Close();
        m_credentials.Detach(&controller);
        controller.DetachSwitchboardObserver(&calls);
        controller.DetachTelephonyObserver(&telephony);
    }
    CCallRig(const CCallRig &) = delete;
    CCallRig &operator=(const CCallRig &) = delete;

    // Pushes the document and waits until the controller has handled it and whatever the
    // simulator answers to the actions it sent meanwhile (`answers` more documents).
    void Push(const std::string &document, int answers = 0)
    {
        const int target = m_counter.Handled() + 1 + answers;
        Send(document);
        WaitHandled(target);
    }
    // Pushes the document without waiting for it. The simulator may still be accepting the
    // connection the socket manager opened: until then it has nobody to push to.
    void Send(const std::string &document)
    {
        ASSERT_TRUE(testing_support::Eventually([&] { return server.Push(document); }));
    }
    // `timeout` bounds a wait for many documents on a loaded machine.
    void WaitHandled(int target, std::chrono::milliseconds timeout = testing_support::kPrompt)
    {
        ASSERT_TRUE(testing_support::Eventually([&] { return m_counter.Handled() >= target; }, timeout))
            << m_counter.Handled() << " of " << target;
    }
    int Handled() const { return m_counter.Handled(); }

    // A call of the line, made known by a callUpdate.
    void PushCall(const std::string &callId, int state, int personality = 1,
                  const std::string &number = "5550")
    {
        Push(testing_telephony::CallUpdateDocument({callId, state, personality, number, "", "", 0}));
    }
    void PushControls(const std::string &callId, int flags)
    {
        Push(testing_telephony::CallControlInfoDocument({callId, flags}));
    }

    // The callAction documents the simulator received, in order.
    std::vector<std::string> Actions() const
    {
        std::vector<std::string> actions;
        for (const std::string &document : server.Received())
            if (document.find("commandType=\"callAction\"") != std::string::npos)
                actions.push_back(document);
        return actions;
    }
    // Waits for the `count`th action and returns it ("" when it did not come).
    std::string WaitAction(size_t count) const
    {
        if (!testing_support::Eventually([&] { return Actions().size() >= count; }))
            return "";
        return Actions()[count - 1];
    }

    testing_telephony::TelephonyServer server;
    CSocketManager sockets;
    COptionsProvider provider;
    CZRIManager zri;
    CCallController controller;
    CCallEventRecorder calls;
    CTelephonyRecorder telephony;

private:
    CKTPManager m_ktp;
    CCredentialsModel m_credentials;
    CHandledCounter m_counter{controller};
    bool m_open = false;
};

} // namespace control_tests
