#pragma once
// What the tests of the clients' proxies (the toolbars' CQXTBProxy, the Outlook add-in's
// CQXTBProxy2) share: a new proxy from its class's instance creator, text arguments, the outputs
// a call may write with the check of what a refused call leaves in them, the check of a whole
// table of methods while not connected, the table of server events with the IQX_SP_Events calls
// they become at a recording target, and the patience of a wait for the fake server's start.

#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"
#include "platform/win/Bstr.h"
#include "testing/support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_clients {

// A new proxy of class `P`, held by the caller alone.
template <class P> CComPtr<P> NewClientProxy()
{
    P *made = nullptr;
    EXPECT_EQ(P::CreateInstance(&made), S_OK);
    CComPtr<P> proxy(made);
    made->Release();
    return proxy;
}

// A BSTR argument of a call, freed with the call.
struct SText {
    explicit SText(const char *text) : value(Utf8ToBstr(text)) {}
    ~SText() { SysFreeString(value); }
    SText(const SText &) = delete;
    SText &operator=(const SText &) = delete;
    operator BSTR() const { return value; }
    BSTR value;
};

// What a method leaves in its output while not connected.
enum class EOutput { None, NewEmptyText, Untouched, Zero, False };

// The outputs a call may write, preset to values no proxy writes; `State` is the type of the
// feature state in the proxy's interface.
template <class State> struct SOutputs {
    static constexpr State kUntouchedState = static_cast<State>(9);
    explicit SOutputs(SAFEARRAY *untouchedArray = nullptr) : array(untouchedArray) {}
    ~SOutputs() { SysFreeString(text); }
    SOutputs(const SOutputs &) = delete;
    SOutputs &operator=(const SOutputs &) = delete;

    // Whether the outputs hold what a refused call of that kind leaves (`untouched`: the array
    // the outputs were made with).
    void ExpectRefused(EOutput output, const SAFEARRAY *untouched, const char *method) const
    {
        switch (output) {
        case EOutput::NewEmptyText:
            EXPECT_TRUE(text && SysStringLen(text) == 0) << method;
            break;
        case EOutput::Zero:
            EXPECT_EQ(number, 0) << method;
            break;
        case EOutput::False:
            EXPECT_EQ(flag, VARIANT_FALSE) << method;
            break;
        case EOutput::Untouched:
            EXPECT_EQ(array, untouched) << method;
            EXPECT_EQ(state, kUntouchedState) << method;
            EXPECT_EQ(flag, VARIANT_TRUE) << method;
            EXPECT_EQ(text, nullptr) << method;
            break;
        case EOutput::None:
            break;
        }
    }

    BSTR text = nullptr;
    LONG number = 77;
    VARIANT_BOOL flag = VARIANT_TRUE;
    State state = kUntouchedState;
    SAFEARRAY *array = nullptr;
};

// Every method of `methods` (rows with `name`, `call(proxy, outputs)`, `notConnected` and
// `output`) answers as it must while the proxy is not connected, and the fake server (`control`,
// a testing_fake_sp::CFakeServerControl) hears of none of them.
template <class State, class Proxy, class Method, class Control>
void ExpectEveryMethodRefused(Proxy &proxy, const std::vector<Method> &methods, Control &control)
{
    control.ClearCalls();
    SAFEARRAY untouched{};
    for (const Method &method : methods) {
        SOutputs<State> outputs(&untouched);
        EXPECT_EQ(method.call(proxy, outputs), method.notConnected) << method.name;
        outputs.ExpectRefused(method.output, &untouched, method.name);
    }
    EXPECT_EQ(control.Calls(), std::vector<std::string>{});
}

// Pumps this thread's messages until `condition` holds, long enough for a fake server's start on
// a loaded machine (scaled for the build).
inline bool PumpPatiently(const std::function<bool()> &condition)
{
    return testing_support::PumpMessagesUntil(condition, 30000);
}

// One server event (an event line of testing/qxsp_events) and the line a recording target writes
// for it ("" when nothing may reach the target).
struct SEventCase {
    std::string event;
    std::string operation;
};
// Every event of the table with the flags' values -1, 0 and 1, and a page announced with the
// proxy's own display cookie and with another's.
std::vector<SEventCase> EventRoutingCases(LONG ownCookie, LONG otherCookie);

} // namespace testing_clients
