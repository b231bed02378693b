#include "control/SPApplicationController.h"

CSPApplicationController::CSPApplicationController(std::unique_ptr<CContactController> contacts,
                                                   std::unique_ptr<ILoginClock> clock)
    : CApplicationController(std::move(contacts), std::move(clock))
{
    SetMode(0);
}

void CSPApplicationController::GetEnabledServices(SServiceFlags &flags) { flags.flags.fill(true); }
