// A control's new state shown at once, as the explorer of the Outlook stand-in stands: in front
// or behind, the focus taken or refused, on the Outlook versions that differ, and without an
// explorer.
#include "outlook_addin/ToolbarUpdate.h"

#include "hosts/outlook/OfficeCommandBars.h"
#include "hosts/outlook/OutlookFiles.h"
#include "hosts/outlook/OutlookHost.h"
#include "tests/outlook_addin/StandInRecords.h"

#include "platform/com/ComQIPtr.h"
#include "platform/outlook/OutlookWrappers.h"

#include "testing/bus/PrivateBus.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace toolbar_update_test {

using outlook_host::COutlookHost;
using Lines = std::vector<std::string>;

class ToolbarUpdateTest : public testing_support::StateRootTest {
protected:
    void SetUp() override { ASSERT_TRUE(testing_bus::StartPrivateSessionBus()); }

    // The calls of the update on the control and the bars, since `from` records.
    static Lines UpdateCallsSince(std::size_t from)
    {
        return standin_records::RecordsSince(from, {"Visible", "SetFocus", "ReleaseFocus"});
    }
    static std::size_t RecordCount() { return standin_records::RecordCount(); }
};

// Each way the explorer can stand when a handler changed the "Dial" button.
TEST_F(ToolbarUpdateTest, TheControlIsRedrawnAsItsExplorerStands)
{
    struct SCase {
        const char *name;
        bool inFront;
        int version;
        bool setFocus;
        bool focusRefused;
        Lines calls;
    };
    const std::vector<SCase> cases{
        {"in front, Outlook 14", true, 14, false, false, {"ReleaseFocus", "Visible = true"}},
        {"in front, Outlook 9", true, 9, true, false, {"ReleaseFocus", "Visible = true"}},
        {"in front, Outlook 10", true, 10, false, false, {"ReleaseFocus"}},
        {"in front, Outlook 11", true, 11, true, false, {"ReleaseFocus"}},
        {"behind", false, 14, false, false, {"Visible", "Visible = false", "Visible = true"}},
        {"behind, the focus taken",
         false,
         14,
         true,
         false,
         {"Visible", "SetFocus Dial", "Visible = false", "Visible = true", "ReleaseFocus"}},
        {"behind, the focus refused", false, 14, true, true, {"Visible", "SetFocus Dial"}},
    };
    COutlookHost host(COutlookHost::EMode::Running);
    const int inspector = host.OpenMailInspector(outlook_host::EMailForm::PlainText);
    ASSERT_NE(inspector, 0);
    CComPtr<CommandBarControl> dial;
    host.Run([&] {
        CComQIPtr<CommandBars> bars(
            static_cast<_Application &>(host.Application()).ActiveExplorer()->GetCommandBars());
        ASSERT_TRUE(bars);
        dial = bars->Add(_bstr_t("Test"), msoBarTop, true)->GetControls()->Add(msoControlButton, true);
        dial->PutCaption(_bstr_t("Dial"));
    });
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(host.Foreground(!c.inFront, c.inFront ? 1 : inspector));
        outlook_host::Files().SetSwitches(c.focusRefused ? Lines{"fail SetFocus"} : Lines{});
        const std::size_t from = RecordCount();
        host.Run([&] {
            UpdateToolbars(static_cast<_Application *>(&host.Application()), c.version, dial, c.setFocus);
        });
        EXPECT_EQ(UpdateCallsSince(from), c.calls);
    }
    outlook_host::Files().SetSwitches({});
    host.Run([&] { dial.Release(); });
}

// Without an explorer nothing is called through one: the control is redrawn and no bars are asked
// for the focus; without a control nothing is called at all.
TEST_F(ToolbarUpdateTest, NoExplorerNoCallThroughOne)
{
    outlook_host::Files().SetSwitches({"explorer=none"});
    COutlookHost host(COutlookHost::EMode::Running);
    outlook_host::Files().SetSwitches({});
    host.Run([&] {
        CComPtr<outlook_host::COfficeCommandBars> bars;
        bars.Attach(new outlook_host::COfficeCommandBars());
        CComPtr<CommandBarControl> dial = static_cast<CommandBars &>(*bars)
                                              .Add(_bstr_t("Test"), msoBarTop, true)
                                              ->GetControls()
                                              ->Add(msoControlButton, true);
        dial->PutCaption(_bstr_t("Dial"));
        std::size_t from = RecordCount();
        _Application *application = static_cast<_Application *>(&host.Application());
        UpdateToolbars(application, 14, dial, true);
        EXPECT_EQ(UpdateCallsSince(from),
                  (Lines{"Visible", "SetFocus Dial", "Visible = false", "Visible = true"}));
        from = RecordCount();
        UpdateToolbars(application, 14, nullptr, true);
        EXPECT_EQ(RecordCount(), from);
        dial.Release();
        bars->Close();
    });
}

} // namespace toolbar_update_test
