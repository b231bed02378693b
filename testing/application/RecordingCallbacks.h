#pragma once
// The main window's callbacks as the application controller sees them, recorded: every call
// becomes one entry of a CCallRecord ("StartDisconnectTimer(10000)", "ShowOptionsPage(2)"), and
// a test scripts what follows a call (a delayed StartLoginThread after a lost connection, a
// message sent to a window). Error messages and the disconnect suppression answer as a main
// window without an open message would.

#include "control/ApplicationCallback.h"
#include "control/DataCallback.h"
#include "control/ErrorCallback.h"
#include "control/SessionCallback.h"
#include "control/TelephonyCallback.h"
#include "control/TimerCallback.h"
#include "testing/application/CallRecord.h"

#include "core/QXContact.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

class CApplicationController;

namespace testing_application {

class CRecordingCallbacks : public ISessionCallback,
                            public IErrorCallback,
                            public ITimerCallback,
                            public IApplicationCallback,
                            public IDataCallback,
                            public ITelephonyCallback {
public:
    explicit CRecordingCallbacks(CCallRecord &record) : m_record(record) {}

    // Hands all six to the controller.
    void AttachTo(CApplicationController &controller);

    // What IsDisconnectSuppressed answers (an open error message).
    std::atomic<bool> disconnectSuppressed{false};

    void OnSessionStateChanged(int state) override;
    void OnServicesSessionState(int state) override;
    void OnServerVersion(int code, std::string version) override;

    void OnCertificateError() override { m_record.Add("OnCertificateError"); }
    void OnServiceUnavailable() override { m_record.Add("OnServiceUnavailable"); }
    void Shutdown() override { m_record.Add("Shutdown"); }
    void OnUnknownError() override { m_record.Add("OnUnknownError"); }
    void OnInvalidCredentials() override { m_record.Add("OnInvalidCredentials"); }
    void OnNetworkFailure() override { m_record.Add("OnNetworkFailure"); }
    void OnAccountDisabled() override { m_record.Add("OnAccountDisabled"); }
    void OnConnectionLost() override { m_record.Add("OnConnectionLost"); }
    void OnIncompatibleVersion() override { m_record.Add("OnIncompatibleVersion"); }
    void OnIncompatibleVersionAlt() override { m_record.Add("OnIncompatibleVersionAlt"); }
    void OnSignedInElsewhere() override { m_record.Add("OnSignedInElsewhere"); }
    void OnLoginTimeout() override { m_record.Add("OnLoginTimeout"); }
    void OnRepeatedLoginRequests() override { m_record.Add("OnRepeatedLoginRequests"); }
    void OnLanguageChanged(std::string code) override;
    void ShowMessageWithMore(std::string &text, std::string &details, int count) override;

    void StartKeepAliveTimer(int interval) override;
    void StopKeepAliveTimer() override { m_record.Add("StopKeepAliveTimer"); }
    void StartOfflineTimer(int interval) override;
    void StopOfflineTimer() override { m_record.Add("StopOfflineTimer"); }
    void StartDisconnectTimer(int interval) override;
    void StopDisconnectTimer() override { m_record.Add("StopDisconnectTimer"); }
    bool ArmReconnectTimer() override;

    void ShowOptionsDialog(bool show) override;
    void ShowServicesDialog(bool show) override;
    void ShowServicePage(int code) override;
    void ShowOptionsPage(int page) override;
    void SetCredentialsRequired(bool required) override;
    bool IsDisconnectSuppressed() override { return disconnectSuppressed; }

    void OnServiceConfigData(CServiceConfig *) override { m_record.Add("OnServiceConfigData"); }

    void OnCallAdded(std::string callId, int state, CQXContact *, int personality, SUserProfile *) override;
    void OnCallUpdated(std::string callId, int state, BSTR, std::string number) override;
    void OnCallRemoved(std::string callId) override;

    // The caller's contact that OnCallAdded last gave for the call.
    std::optional<CQXContact> CallContact(const std::string &callId);

private:
    CCallRecord &m_record;
    std::mutex m_contactsLock;
    std::map<std::string, CQXContact> m_contacts; // guarded by m_contactsLock
};

} // namespace testing_application
