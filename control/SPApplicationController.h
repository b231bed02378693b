#pragma once
// The application controller the server process creates: every telephony service is offered,
// and the calls are reported with the caller's contact as Outlook knows it.

#include "control/ApplicationController.h"
#include "control/CallContactBuilder.h"

class CSPApplicationController : public CApplicationController {
public:
    explicit CSPApplicationController(std::unique_ptr<CContactController> contacts = nullptr,
                                      std::unique_ptr<ILoginClock> clock = nullptr);
    ~CSPApplicationController() override { StopActivity(); }

    // A new call: the popup with the caller's contact, and the clients.
    void OnCallAdded(const std::string &callId, int callState, const std::u16string &name,
                     const std::string &number, int personality) override;
    // All sixteen services.
    void GetEnabledServices(SServiceFlags &flags) override;
    void OpenContactForNumber(const std::string &countryCode, CQXContact &contact) override;
    // A call that starts to ring here (local alerting) gets its popup now; then the base report.
    void OnCallUpdated(const std::string &callId, int callState, const std::u16string &name,
                       const std::string &number, int personality, bool localAlerting) override;

    std::vector<CQXContact> LookUpCallContact(const std::string &callId);

private:
    // The popup of a call with the caller's contact; false when the call went away meanwhile.
    bool ShowCallPopup(const std::string &callId, int callState, const std::u16string &name,
                       const std::string &number, int personality);

    CCallContactBuilder m_contactBuilder;
};
