// The "&Dial" items of Outlook's context menus, as the Outlook stand-in shows them: the text the
// user selected in the explorer's preview pane or in a read HTML mail is dialled exactly as
// selected from one item per menu, whatever is selected and however often the menu opens; the views
// that give no text (a mail being written, an image, a frozen view, no accessibility library) add
// no item; several read mail inspectors are served at once; and the menu's protection is back
// however the item's making ended.
#include "tests/outlook_addin/addin/ContactHostFixture.h"

#include "hosts/outlook/OutlookItemWindow.h"

#include "platform/com/ComQIPtr.h"
#include "platform/office/CommandBars.h"
#include "platform/win/LibraryFaults.h"

#include <algorithm>

namespace addin_host_test::dial_items {
namespace {

using outlook_host::COutlookItemWindow;
using outlook_host::EMailForm;

constexpr const char *kDial = "&Dial";
constexpr const char *kMenu = "Context Menu";
constexpr const char *kUpdate = "CkiRoOLAddin::OnUpdateCommandBars";
constexpr const char *kViewAnswers = "html view gives its document";
constexpr const char *kOutlook9 = "9.0.0.8954";
constexpr const char *kOutlook10 = "10.0.6626.0";

long DialItems(const std::vector<std::string> &shown) { return CountOf(shown, kDial); }

class kiRoOLAddinDialItemsHostTest : public ContactHostTest {
protected:
    // The explorer's "Context Menu" bar; on the main thread only.
    static CComPtr<CommandBar> ExplorerMenu(COutlookHost &host)
    {
        CComPtr<_Explorer> explorer = static_cast<_Application &>(host.Application()).ActiveExplorer();
        CComPtr<IDispatch> bars = explorer->GetCommandBars();
        CComQIPtr<CommandBars> typed{bars.p()};
        return typed->GetItem(_bstr_t(kMenu));
    }
    static LONG Protection(COutlookHost &host)
    {
        LONG protection = -1;
        host.Run([&] { protection = ExplorerMenu(host)->GetProtection(); });
        return protection;
    }
    static void Protect(COutlookHost &host, LONG protection)
    {
        host.Run([&] { ExplorerMenu(host)->PutProtection(protection); });
    }

    // The preview pane's menu opened on `selected`, then its "&Dial" clicked: what was dialled.
    std::string DialFromPreview(COutlookHost &host, const std::string &selected)
    {
        m_control.ClearCalls();
        EXPECT_TRUE(host.SelectInPreview(1, selected));
        EXPECT_EQ(DialItems(host.OpenContextMenu(false, 1)), 1);
        EXPECT_TRUE(host.ClickControl(false, 1, kMenu, kDial));
        const std::vector<std::string> dialled = Dialled();
        return dialled.size() == 1 ? dialled[0] : "(" + std::to_string(dialled.size()) + " calls)";
    }

    // A read mail inspector's window and bars, whose sinks the add-in advised.
    struct SMailWindow {
        int number = 0;
        CComPtr<COutlookItemWindow> inspector;
        CComPtr<IUnknown> bars;
    };
    static SMailWindow OpenMail(COutlookHost &host, EMailForm form)
    {
        SMailWindow window;
        window.number = host.OpenMailInspector(form);
        host.Run([&] {
            window.inspector = host.Application().Inspectors().List().back();
            window.bars = static_cast<CommandBars *>(window.inspector->Bars());
        });
        return window;
    }
    // The mail window's Close and its bars' OnUpdate sinks.
    static std::size_t SinksOf(const SMailWindow &window)
    {
        return AdvisedSinks(static_cast<_Inspector *>(window.inspector.p()), InspectorEvents::Iid) +
               AdvisedSinks(window.bars, CommandBarsEvents::Iid);
    }
};

TEST_F(kiRoOLAddinDialItemsHostTest, ThePreviewPanesMenuShowsOneDialItemThatDialsTheSelectionAsSelected)
{
    COutlookHost &host = Start(kOutlook14);
    Protect(host, msoBarNoCustomize);
    ASSERT_TRUE(host.SelectInPreview(1, "Call 555 1234 now"));
    for (int opened = 1; opened <= 3; ++opened)
        EXPECT_EQ(DialItems(host.OpenContextMenu(false, 1)), 1) << "opened " << opened << " times";
    EXPECT_EQ(Protection(host), msoBarNoCustomize);
    host.Run([&] {
        CComPtr<CommandBarControls> controls = ExplorerMenu(host)->GetControls();
        CComQIPtr<_CommandBarButton> item{controls->GetItem(controls->GetCount()).p()};
        ASSERT_TRUE(item);
        EXPECT_EQ(std::string(item->GetCaption()), kDial);
        EXPECT_EQ(std::string(item->GetTag()), "kiRo Services: DialPreviewPane");
        EXPECT_EQ(item->GetStyle(), msoButtonCaption);
        EXPECT_TRUE(item->GetBeginGroup() && item->GetVisible() && item->GetEnabled());
    });

    m_control.ClearCalls();
    ASSERT_TRUE(host.ClickControl(false, 1, kMenu, kDial));
    EXPECT_EQ(Dialled(), std::vector<std::string>{"DialNumber Call 555 1234 now"});
    EXPECT_EQ(DialFromPreview(host, "555 9999"), "DialNumber 555 9999") << "the text of the latest opening";
    EXPECT_EQ(Protection(host), msoBarNoCustomize);
    EXPECT_GE(Occurrences(Log(), Entry("::GetSelText2", "End")), 1);

    // Only the item of its own tag dials.
    m_control.ClearCalls();
    host.Run([&] {
        CComPtr<CommandBarControls> controls = ExplorerMenu(host)->GetControls();
        controls->GetItem(controls->GetCount())->PutTag(_bstr_t("kiRo Services: DialPreviewPane "));
    });
    ASSERT_TRUE(host.ClickControl(false, 1, kMenu, kDial));
    EXPECT_TRUE(Dialled().empty());
    EXPECT_EQ(Occurrences(Log(), Entry("OnDialButtonPreviewPaneClick3", "End")), 1);
}

// Mail text comes from outside: whatever it holds goes to the server whole, as selected.
TEST_F(kiRoOLAddinDialItemsHostTest, AnySelectedTextIsSentWholeAndUnchanged)
{
    COutlookHost &host = Start(kOutlook14);
    // A megabyte of text.
    std::string large;
    while (large.size() < 1000000)
        large += "+1 (555) 0100 ";
    large.resize(1000000);
    const std::string texts[] = {large, "<b onclick=\"x()\">555</b> &amp; 1234 <script>alert(1)</script>",
                                 "'555' \"1234\" `ext` \\ 12",
                                 "\xe2\x98\x8e 555 \xf0\x9f\x93\x9e 1234 \xf0\x9d\x9f\x99"};
    for (const std::string &text : texts) {
        const std::string dialled = DialFromPreview(host, text);
        EXPECT_EQ(dialled.size(), text.size() + std::string("DialNumber ").size()) << text.substr(0, 40);
        EXPECT_TRUE(dialled == "DialNumber " + text) << text.substr(0, 40);
    }
}

TEST_F(kiRoOLAddinDialItemsHostTest, AReadMailsMenuShowsOneDialItemThatDialsItsSelection)
{
    COutlookHost &host = Start(kOutlook14);
    const SMailWindow mail = OpenMail(host, EMailForm::HtmlRead);
    ASSERT_TRUE(host.SelectInInspector(mail.number, "Ring 555 4321, ask for Ann"));
    EXPECT_EQ(DialItems(host.OpenContextMenu(true, mail.number)), 1);
    EXPECT_EQ(DialItems(host.OpenContextMenu(true, mail.number)), 1) << "the same selection again";
    ASSERT_TRUE(host.ClickControl(true, mail.number, kMenu, kDial));
    EXPECT_EQ(Dialled(), std::vector<std::string>{"DialNumber Ring 555 4321, ask for Ann"});
}

TEST_F(kiRoOLAddinDialItemsHostTest, TwoReadMailsAreServedAtOnceAndEachCloseDropsItsOwn)
{
    COutlookHost &host = Start(kOutlook14);
    const SMailWindow first = OpenMail(host, EMailForm::HtmlRead);
    const SMailWindow second = OpenMail(host, EMailForm::HtmlRead);
    ASSERT_TRUE(host.SelectInInspector(first.number, "555 1111"));
    ASSERT_TRUE(host.SelectInInspector(second.number, "555 2222"));
    EXPECT_EQ(SinksOf(first), 2u);
    EXPECT_EQ(SinksOf(second), 2u);

    // Each menu's item dials its own mail's text, also after the other's menu opened.
    const struct {
        const SMailWindow &mail;
        const char *dialled;
    } turns[] = {
        {first, "DialNumber 555 1111"}, {second, "DialNumber 555 2222"}, {first, "DialNumber 555 1111"}};
    for (const auto &turn : turns) {
        m_control.ClearCalls();
        ASSERT_TRUE(host.ActivateInspector(turn.mail.number));
        EXPECT_EQ(DialItems(host.OpenContextMenu(true, turn.mail.number)), 1) << turn.dialled;
        ASSERT_TRUE(host.ClickControl(true, turn.mail.number, kMenu, kDial));
        EXPECT_EQ(Dialled(), std::vector<std::string>{turn.dialled});
    }

    ASSERT_TRUE(host.CloseInspector(first.number));
    EXPECT_EQ(SinksOf(first), 0u);
    EXPECT_EQ(SinksOf(second), 2u);
    m_control.ClearCalls();
    ASSERT_TRUE(host.ActivateInspector(second.number));
    EXPECT_EQ(DialItems(host.OpenContextMenu(true, second.number)), 1);
    ASSERT_TRUE(host.ClickControl(true, second.number, kMenu, kDial));
    EXPECT_EQ(Dialled(), std::vector<std::string>{"DialNumber 555 2222"});
    ASSERT_TRUE(host.CloseInspector(second.number));
    EXPECT_EQ(SinksOf(second), 0u);
}

// Which mail inspectors get an item for their selection, by Outlook's version and what is selected.
TEST_F(kiRoOLAddinDialItemsHostTest, OnlyAReadMailsSelectedTextGivesAnItem)
{
    const struct {
        const char *name;
        const char *version;
        EMailForm form;
        const char *selectionType;
        long items;
    } cases[] = {
        {"read HTML", kOutlook14, EMailForm::HtmlRead, "", 1},
        {"read HTML on 10", kOutlook10, EMailForm::HtmlRead, "", 1},
        {"selection typed in lower case", kOutlook14, EMailForm::HtmlRead, "text", 1},
        {"an image", kOutlook14, EMailForm::HtmlRead, "Control", 0},
        {"nothing", kOutlook14, EMailForm::HtmlRead, "None", 0},
        {"being written", kOutlook14, EMailForm::HtmlCompose, "", 0},
        {"being written on 10", kOutlook10, EMailForm::HtmlCompose, "", 0},
        {"plain text on 10", kOutlook10, EMailForm::PlainText, "", 0},
        {"rich text", kOutlook14, EMailForm::RichText, "", 0},
    };
    for (const auto &c : cases) {
        COutlookHost &host = Start(c.version);
        const SMailWindow mail = OpenMail(host, c.form);
        host.SelectInInspector(mail.number, "555 1234", c.selectionType);
        EXPECT_EQ(DialItems(host.OpenContextMenu(true, mail.number)), c.items) << c.name;
        EndOutlook();
    }
}

TEST_F(kiRoOLAddinDialItemsHostTest, ASelectionInAFrameIsFound)
{
    COutlookHost &host = Start(kOutlook14);
    ASSERT_TRUE(host.AddFrameToView(false, 1, ""));
    ASSERT_TRUE(host.AddFrameToView(false, 1, "555 7777"));
    EXPECT_EQ(DialItems(host.OpenContextMenu(false, 1)), 1);
    ASSERT_TRUE(host.ClickControl(false, 1, kMenu, kDial));
    EXPECT_EQ(Dialled(), std::vector<std::string>{"DialNumber 555 7777"});
    EXPECT_GE(Occurrences(Log(), Entry("GetSelText", "25")), 1) << "found in a frame";

    const SMailWindow mail = OpenMail(host, EMailForm::HtmlRead);
    ASSERT_TRUE(host.AddFrameToView(true, mail.number, "555 8888"));
    m_control.ClearCalls();
    EXPECT_EQ(DialItems(host.OpenContextMenu(true, mail.number)), 1);
    ASSERT_TRUE(host.ClickControl(true, mail.number, kMenu, kDial));
    EXPECT_EQ(Dialled(), std::vector<std::string>{"DialNumber 555 8888"});
}

TEST_F(kiRoOLAddinDialItemsHostTest, NoAccessibilityLibraryOrAFrozenViewGivesNoItem)
{
    COutlookHost &host = Start(kOutlook14);
    ASSERT_TRUE(host.SelectInPreview(1, "555 1234"));
    platform::InjectLibraryLoadFailure("OLEACC.DLL");
    EXPECT_EQ(DialItems(host.OpenContextMenu(false, 1)), 0);
    platform::ClearLibraryLoadFailures();
    EXPECT_EQ(Occurrences(Log(), Entry("GetSelectedTextFromPreviewPane3", "End")), 1);

    // The add-in gives up on a view that does not answer: the view never hands out its document.
    ASSERT_TRUE(host.FreezePreview(1, true));
    const std::size_t before = Records().size();
    EXPECT_EQ(DialItems(host.OpenContextMenu(false, 1)), 0);
    ASSERT_TRUE(host.FreezePreview(1, false));
    const std::vector<std::string> frozen = RecordsFrom(before);
    EXPECT_TRUE(Has(frozen, "context menu opens"));

    EXPECT_FALSE(Has(frozen, kViewAnswers));

    EXPECT_EQ(DialItems(host.OpenContextMenu(false, 1)), 1) << "thawed";
    EXPECT_TRUE(Has(RecordsFrom(before), kViewAnswers));
}

// Each window's "Context Menu" bar is looked for among its bars once: later updates, of the
// explorer's bars or a read mail's, ask no bar for its name.
TEST_F(kiRoOLAddinDialItemsHostTest, EachWindowsMenuIsFoundOnceAndKept)
{
    COutlookHost &host = Start(kOutlook14);
    ASSERT_TRUE(host.SelectInPreview(1, "555 1234"));
    const SMailWindow mail = OpenMail(host, EMailForm::HtmlRead);
    ASSERT_TRUE(host.SelectInInspector(mail.number, "555 4321"));
    ASSERT_TRUE(host.Foreground(true, mail.number));
    EXPECT_EQ(DialItems(host.OpenContextMenu(true, mail.number)), 1);
    EXPECT_EQ(DialItems(host.OpenContextMenu(false, 1)), 1);
    const std::size_t before = Records().size();
    for (int opened = 0; opened < 3; ++opened) {
        EXPECT_EQ(DialItems(host.OpenContextMenu(true, mail.number)), 1) << opened;
        EXPECT_EQ(DialItems(host.OpenContextMenu(false, 1)), 1) << opened;
    }
    const std::vector<std::string> updates = RecordsFrom(before);
    EXPECT_EQ(std::count_if(updates.begin(), updates.end(),
                            [](const std::string &record) { return record.rfind("Name ", 0) == 0; }),
              0);
    m_control.ClearCalls();
    ASSERT_TRUE(host.ClickControl(true, mail.number, kMenu, kDial));
    ASSERT_TRUE(host.ClickControl(false, 1, kMenu, kDial));
    EXPECT_EQ(Dialled(), (std::vector<std::string>{"DialNumber 555 4321", "DialNumber 555 1234"}));
}

// The accessibility library is loaded at the first need and kept: once it has served, a load that
// would fail changes nothing.
TEST_F(kiRoOLAddinDialItemsHostTest, TheAccessibilityLibraryIsLoadedOnceAndKept)
{
    COutlookHost &host = Start(kOutlook14);
    ASSERT_TRUE(host.SelectInPreview(1, "555 1234"));
    EXPECT_EQ(DialItems(host.OpenContextMenu(false, 1)), 1);
    platform::InjectLibraryLoadFailure("OLEACC.DLL");
    const std::string dialled = DialFromPreview(host, "555 9876");
    platform::ClearLibraryLoadFailures();
    EXPECT_EQ(dialled, "DialNumber 555 9876");
    EXPECT_EQ(Occurrences(Log(), Entry("GetSelectedTextFromPreviewPane3", "End")), 0);
}

TEST_F(kiRoOLAddinDialItemsHostTest, NoItemBeforeOutlook10OrWhileLoggedOut)
{
    const struct {
        const char *version;
        const char *script;
        const char *end;
    } cases[] = {{kOutlook9, kLoggedInScript, "1"}, {kOutlook14, kLoggedOutScript, "2"}};
    for (const auto &c : cases) {
        COutlookHost &host = Start(c.version, c.script);
        ASSERT_TRUE(host.SelectInPreview(1, "555 1234"));
        EXPECT_EQ(DialItems(host.OpenContextMenu(false, 1)), 0) << c.version;
        EXPECT_EQ(Occurrences(Log(), Entry(std::string(kUpdate) + c.end, "End")), 1) << c.version << Log();
        EndOutlook();
    }
}

// A failing call while the item is made ends the update with the error logged, the menu's
// protection back and no half-made item left; nothing reaches Outlook.
TEST_F(kiRoOLAddinDialItemsHostTest, AFailingAddOrPropertyLeavesTheMenuAsItWas)
{
    for (const char *failing : {"fail Add control 1", "fail Style", "fail Tag"}) {
        COutlookHost &host = Start(kOutlook14);
        Protect(host, msoBarNoCustomize | msoBarNoMove);
        ASSERT_TRUE(host.SelectInPreview(1, "555 1234"));
        outlook_host::Files().SetSwitches({std::string("version=") + kOutlook14, failing});
        EXPECT_EQ(DialItems(host.OpenContextMenu(false, 1)), 0) << failing;
        outlook_host::Files().SetSwitches({std::string("version=") + kOutlook14});
        EXPECT_EQ(Protection(host), msoBarNoCustomize | msoBarNoMove) << failing;
        EXPECT_EQ(Occurrences(Log(), Entry(kUpdate, "COM error 0x80004005")), 1) << failing;
        EXPECT_EQ(DialItems(host.OpenContextMenu(false, 1)), 1) << failing;
        EndOutlook();
    }
}

} // namespace
} // namespace addin_host_test::dial_items
