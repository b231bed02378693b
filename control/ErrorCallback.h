#pragma once
// The main window's error messages, one operation per situation the application controller
// reports. Each shows its message on the calling thread.

#include <string>

class IErrorCallback {
public:
    virtual ~IErrorCallback() = default;

    virtual void OnCertificateError() {}
    // Any thread: a logout or the shutdown has begun, so a certificate question still open ends
    // as No, the answer of a question nobody answers.
    virtual void EndCertificateQuestion() {}
    virtual void OnServiceUnavailable() {}
    virtual void OnUnknownError() {}
    virtual void OnInvalidCredentials() {}
    virtual void OnNetworkFailure() {}
    virtual void OnAccountDisabled() {}
    virtual void OnConnectionLost() {}
    virtual void OnIncompatibleVersion() {}
    virtual void OnIncompatibleVersionAlt() {}
    virtual void OnSignedInElsewhere() {}
    virtual void OnLoginTimeout() {}
    // The server kept ending the session asking for a new login: no login follows.
    virtual void OnRepeatedLoginRequests() {}
    virtual void OnSocketsCreationFailed() {}
    // The user's settings could not be read at start: defaults stand in for them meanwhile.
    virtual void OnSettingsNotRead() {}
    virtual void OnLanguageChanged(std::string /*languageCode*/) {}
    // `count`: how many services could not be saved.
    virtual void ShowMessageWithMore(std::string & /*text*/, std::string & /*details*/, int /*count*/) {}
};
