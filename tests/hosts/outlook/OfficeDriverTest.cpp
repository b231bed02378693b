// The test add-in's command bar and ribbon as a user meets them through the Office driver: found
// again on a reconnection, clicked, typed into, picked from, and its face pasted without losing
// what the user had on the clipboard.
#include "tests/hosts/outlook/OutlookHostFixture.h"

#include "hosts/outlook/OfficeButton.h"

#include "platform/office/CommandBars.h"
#include "platform/ui/Clipboard.h"

#include "testing/hosts_driver/OfficeDriver.h"

#include <cstring>

namespace {

using outlook_host::COutlookHost;

// Must equal the name under which the test add-in builds its bar, as the tests find the bar by it.
constexpr const char *kBar = "Qx Telephony";

class OfficeDriverTest : public OutlookHostTest {
protected:
    // Runs before the body of a test, so the add-in's switches are written before Start brings the
    // add-in up. A test that needs others sets them itself before it calls Start.
    OfficeDriverTest() { standin::CStandInFiles("testaddin").SetSwitches({"bars", "ribbon=valid"}); }
    static long Calls(COutlookHost &host, const std::string &line)
    {
        return Count(AddInCalls(host.MainThreadId()), line);
    }
};

// The caller must have the clipboard open. The memory has to be movable for SetClipboardData, and
// after a success it belongs to the clipboard, so it isn't freed here.
void PutOnClipboard(UINT format, const std::string &bytes)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    ASSERT_TRUE(SetClipboardData(format, memory));
}

// Needs the clipboard open. The handle stays the clipboard's property, so the bytes are copied out
// and the memory is unlocked but not freed. A missing format and an empty one both give "(none)".
std::string ReadClipboard(UINT format)
{
    HGLOBAL memory = GetClipboardData(format);
    const std::size_t size = memory ? GlobalSize(memory) : 0;
    if (!size)
        return "(none)";
    std::string bytes(static_cast<const char *>(GlobalLock(memory)), size);
    GlobalUnlock(memory);
    return bytes;
}

TEST_F(OfficeDriverTest, TheAddInsBarIsFoundByNameOnAReconnectionAndAClickReachesItsTag)
{
    SetSwitches({"click reaches the tag"});
    COutlookHost &host = Start();
    COfficeDriver user(host);
    EXPECT_EQ(Calls(host, "bar built"), 1);
    ASSERT_EQ(host.DisconnectAddIn(kTestAddInProgId), S_OK);
    EXPECT_FALSE(user.Click(COfficeDriver::Explorer(1), kBar, "No such caption"));
    ASSERT_EQ(host.ConnectAddIn(kTestAddInProgId), S_OK);
    // The bar outlives the add-in's disconnection, so the second connection finds it with its
    // controls. The "bar built" count covers both connections and must stay at 1.
    EXPECT_EQ(Calls(host, "bar found: Dial Redial Number Anywhere"), 1);
    EXPECT_EQ(Calls(host, "bar built"), 1);

    // Only the second connection listens: one click each, on both buttons of the tag.
    ASSERT_TRUE(user.Click(COfficeDriver::Explorer(1), kBar, "Dial"));
    // A sink left over from the first connection would make this 2. "Redial" is reached through
    // the tag it shares with "Dial", by the switch set above.
    EXPECT_EQ(Calls(host, "click Dial"), 1);
    EXPECT_EQ(Calls(host, "click Redial"), 1);
    ASSERT_TRUE(user.Click(COfficeDriver::Explorer(1), kBar, "Configure..."));
    EXPECT_EQ(Calls(host, "click Configure..."), 1);
    EXPECT_FALSE(user.Click(COfficeDriver::Explorer(1), kBar, "Number")) << "a combo box takes no click";
}

TEST_F(OfficeDriverTest, TypingAndPickingInTheAddInsComboBoxFireOneChangeEach)
{
    COutlookHost &host = Start();
    COfficeDriver user(host);
    const auto explorer = COfficeDriver::Explorer(1);
    ASSERT_TRUE(user.Type(explorer, kBar, "Number", "5551234"));
    EXPECT_EQ(Calls(host, "change 5551234"), 1);
    ASSERT_TRUE(user.Pick(explorer, kBar, "Number", "555 0102"));
    EXPECT_EQ(Calls(host, "change 555 0102"), 1);
    EXPECT_FALSE(user.Pick(explorer, kBar, "Number", "555 9999"));
    EXPECT_FALSE(user.Type(explorer, kBar, "Dial", "5551234")) << "a button takes no typing";
    long changes = 0;
    // Adds 1 for each line that starts with "change ". The sum of 2 shows that neither the refused
    // acts nor the add-in's own filling of the box fired anything.
    for (const std::string &line : AddInCalls(host.MainThreadId()))
        changes += line.rfind("change ", 0) == 0;
    EXPECT_EQ(changes, 2);
}

TEST_F(OfficeDriverTest, TheAddInsPastedFaceKeepsWhatTheUserHadOnTheClipboard)
{
    const UINT privateFormat = RegisterClipboardFormat("Qx Private Format");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The length 12 takes in the terminating null after the 11 characters, which CF_TEXT needs and
    // a plain conversion from the literal would leave out.
    PutOnClipboard(CF_TEXT, std::string("copied text", 12));
    PutOnClipboard(privateFormat, "private bytes");
    CloseClipboard();

    COutlookHost &host = Start();
    // The add-in pastes its face while Start connects it, so the user's two formats must be on the
    // clipboard before that. The line tells of a paste that succeeded and of both formats put
    // back.
    EXPECT_EQ(Calls(host, "face 0x00000000 formats kept 2 restored"), 1);
    host.Run([&] {
        CComPtr<CommandBars> bars = As<CommandBars>(App(host).ActiveExplorer()->GetCommandBars());
        CComPtr<CommandBarControl> dial = bars->GetItem(_bstr_t(kBar))->GetControls()->GetItem(1);
        const auto *button = dynamic_cast<outlook_host::COfficeButton *>(dial.p());
        ASSERT_TRUE(button);
        EXPECT_EQ(button->Face().origin, "paste");
        EXPECT_EQ(button->Face().pixels.width, 16);
        EXPECT_EQ(button->Face().pixels.height, 16);
    });

    ASSERT_TRUE(OpenClipboard(nullptr));
    // Exactly the user's two formats: the bitmap that served for the paste must not stay behind.
    EXPECT_EQ(CountClipboardFormats(), 2);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_EQ(ReadClipboard(CF_TEXT), std::string("copied text", 12));
    // Gives the format that follows CF_TEXT, so this checks the order of the formats as well as
    // their content.
    const UINT second = EnumClipboardFormats(CF_TEXT);
    char name[64] = "";
    EXPECT_GT(GetClipboardFormatName(second, name, sizeof name), 0);
    EXPECT_STREQ(name, "Qx Private Format");
    EXPECT_EQ(ReadClipboard(second), "private bytes");
    CloseClipboard();
}

TEST_F(OfficeDriverTest, ContextMenuEntriesAndRibbonButtonsAreClickedAsTheyShow)
{
    // Replaces the switches from the constructor, so "bars" is off here and the ribbon has one
    // disabled button. It has to come before Start.
    standin::CStandInFiles("testaddin").SetSwitches({"ribbon=valid", "disable QxDialMobile"});
    COutlookHost &host = Start();
    COfficeDriver user(host);
    const int inspector = host.OpenContactInspector("0A1B");
    ASSERT_TRUE(user.ClickRibbon(inspector, "Home"));
    EXPECT_EQ(Calls(host, "OnAction QxDialHome tag=Home in an inspector"), 1);
    EXPECT_FALSE(user.ClickRibbon(inspector, "Mobile")) << "disabled";
    EXPECT_FALSE(user.ClickRibbon(inspector, "Fax"));

    // The menu has no "Dial" entry yet, so this fails; the same click succeeds once the button is
    // added below.
    EXPECT_FALSE(user.ClickInContextMenu(COfficeDriver::Inspector(inspector), "Dial"));
    host.Run([&] {
        CComPtr<CommandBars> bars = As<CommandBars>(App(host).ActiveInspector()->GetCommandBars());
        As<_CommandBarButton>(
            bars->GetItem(_bstr_t("Context Menu"))->GetControls()->Add(msoControlButton, true))
            ->PutCaption("Dial");
    });
    EXPECT_TRUE(user.ClickInContextMenu(COfficeDriver::Inspector(inspector), "Dial"));
    // The test added this button itself and no add-in listens to it, so the click is looked for in
    // the host's records and not among the add-in's calls.
    EXPECT_GE(Find(Records(), "click Dial"), 0);
}

} // namespace
