// The delivery of named events to the extension's windows: who receives which event, who owns
// each text, and how the list counts its windows.
#include "firefox_proxy/ToolbarEventCallbacks.h"

#include "platform/win/TextConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolbar_event_callbacks_test {

constexpr const OLECHAR *kShowHtml = u"QX_Vst_Ent_Toolbar_FF-ShowHTML";
constexpr const OLECHAR *kAddCall = u"QX_Vst_Ent_Toolbar_FF-AddCall";

// What the windows received: "WINDOW NAME TEXT" per event. Each callback frees its text, so a text
// handed to two windows, or freed by the routine too, shows under AddressSanitizer.
std::vector<std::string> g_received;

void Receive(int window, const OLECHAR *name, BSTR data)
{
    g_received.push_back(std::to_string(window) + " " + Utf16ToUtf8(name) + " " +
                         BstrToUtf8(data));
    SysFreeString(data);
}
void Window1(const OLECHAR *name, BSTR data) { Receive(1, name, data); }
void Window2(const OLECHAR *name, BSTR data) { Receive(2, name, data); }
void Throwing(const OLECHAR *, BSTR data)
{
    SysFreeString(data);
    throw std::runtime_error("a window's fault");
}

class ToolbarEventCallbacksTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_received.clear();
    }
    std::vector<std::string> Fire(const OLECHAR *name, const char *text, int toolbarId = 0)
    {
        g_received.clear();
        m_callbacks.Fire(name, Utf8ToBstr(text), toolbarId);
        return g_received;
    }
    CToolbarEventCallbacks m_callbacks;
};

using Lines = std::vector<std::string>;

TEST_F(ToolbarEventCallbacksTest, WithoutCallbacksAnEventReachesNobodyAndItsTextIsFreed)
{
    EXPECT_EQ(Fire(kAddCall, "c1"), Lines{});
    EXPECT_EQ(Fire(kShowHtml, "1\nfile:///a.html", 1), Lines{});
}

TEST_F(ToolbarEventCallbacksTest, AnEventForOneToolbarGoesToItAloneAndEveryOtherToAllWithTheirOwnCopy)
{
    m_callbacks.Add(&Window1);
    m_callbacks.Add(&Window2);
    struct SCase {
        int toolbar; // the window the event is for, 0 or less: every window
        const OLECHAR *name;
        Lines received;
    };
    const std::vector<SCase> cases{
        {0, kShowHtml, {"1 QX_Vst_Ent_Toolbar_FF-ShowHTML p", "2 QX_Vst_Ent_Toolbar_FF-ShowHTML p"}},
        {-1, kShowHtml, {"1 QX_Vst_Ent_Toolbar_FF-ShowHTML p", "2 QX_Vst_Ent_Toolbar_FF-ShowHTML p"}},
        {2, kShowHtml, {"2 QX_Vst_Ent_Toolbar_FF-ShowHTML p"}},
        {1, kShowHtml, {"1 QX_Vst_Ent_Toolbar_FF-ShowHTML p"}},
        {0, kAddCall, {"1 QX_Vst_Ent_Toolbar_FF-AddCall p", "2 QX_Vst_Ent_Toolbar_FF-AddCall p"}},
        // Beyond the list (a window that registered no callback): dropped, the text freed once.
        {5, kShowHtml, {}},
        {3, kShowHtml, {}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.toolbar);
        EXPECT_EQ(Fire(c.name, "p", c.toolbar), c.received);
    }
}

TEST_F(ToolbarEventCallbacksTest, ACallbackRegisteredTwiceHearsEveryCommonEventTwiceAndCountsTwice)
{
    m_callbacks.Add(nullptr);
    EXPECT_EQ(m_callbacks.Count(), 0);
    EXPECT_EQ(m_callbacks.Size(), 0u);
    m_callbacks.Add(&Window1);
    m_callbacks.Add(&Window1);
    EXPECT_EQ(m_callbacks.Count(), 2);
    EXPECT_EQ(Fire(kAddCall, "c1"),
              (Lines{"1 QX_Vst_Ent_Toolbar_FF-AddCall c1", "1 QX_Vst_Ent_Toolbar_FF-AddCall c1"}));
    EXPECT_EQ(m_callbacks.Release(), 1);
    EXPECT_EQ(m_callbacks.Release(), 0);
    EXPECT_EQ(m_callbacks.Release(), -1);
}

TEST_F(ToolbarEventCallbacksTest, AWindowsExceptionStopsTheDeliveryButNeitherLeaksNorFreesTwice)
{
    m_callbacks.Add(&Window1);
    m_callbacks.Add(&Throwing);
    m_callbacks.Add(&Window2);
    EXPECT_EQ(Fire(kAddCall, "c1"), Lines{"1 QX_Vst_Ent_Toolbar_FF-AddCall c1"});
    EXPECT_EQ(Fire(kShowHtml, "2\nfile:///a", 2), Lines{});
}

} // namespace toolbar_event_callbacks_test
