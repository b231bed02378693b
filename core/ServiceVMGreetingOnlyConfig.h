#pragma once
// Greeting-only settings of voice messaging: whether callers may leave a message, and what
// happens after the greeting instead. Action: 0 none, 1 "Disconnect", 2 "Forward".
// The state letter starts at 'D'.

#include "core/ServiceBaseConfig.h"

#include <string>

class CServiceVMGreetingOnlyConfig final : public CServiceBaseConfig {
public:
    enum { ACTION_NONE = 0, ACTION_DISCONNECT = 1, ACTION_FORWARD = 2 };

    CServiceVMGreetingOnlyConfig() : CServiceBaseConfig('D') {}

    bool GetDisableMessageDeposit() const { return disableMessageDeposit; }
    void SetDisableMessageDeposit(bool disable) { disableMessageDeposit = disable; }
    const std::string &GetForwardDestination() const { return greetingOnlyForwardDestination; }
    void SetForwardDestination(const std::string &number) { greetingOnlyForwardDestination = number; }
    int GetDisableMessageDepositAction() const { return disableMessageDepositAction; }
    void SetDisableMessageDepositAction(int action) { disableMessageDepositAction = action; }

    // Settings back to their defaults, state 'D'; availability stays.
    void Reset();
    // Compares the three settings, the destination ignoring letter case.
    bool IsEqual(const CServiceVMGreetingOnlyConfig &other) const;

private:
    bool disableMessageDeposit = false;
    std::string greetingOnlyForwardDestination;
    int disableMessageDepositAction = ACTION_NONE;
};
