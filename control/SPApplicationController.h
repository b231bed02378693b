#pragma once
// The application controller the server process creates: every telephony service is offered.
// (The Outlook look-up of callers follows with the calls' reports.)

#include "control/ApplicationController.h"

class CSPApplicationController : public CApplicationController {
public:
    explicit CSPApplicationController(std::unique_ptr<CContactController> contacts = nullptr,
                                      std::unique_ptr<ILoginClock> clock = nullptr);
    ~CSPApplicationController() override { StopActivity(); }

    // All sixteen services.
    void GetEnabledServices(SServiceFlags &flags) override;
};
