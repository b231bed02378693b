// The command bars of explorers and inspectors as add-ins use them: bars found by name or added,
// their controls, geometry, faces and events, and the user's acts on them.
#include "tests/hosts/outlook/OutlookHostFixture.h"

#include "hosts/outlook/OfficeButton.h"
#include "hosts/standin/ShownChanges.h"

#include "platform/com/CoApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/office/CommandBars.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/BitmapPixels.h"
#include "platform/ui/Clipboard.h"

#include <functional>

namespace {

using outlook_host::COutlookHost;

// A sink of one event interface that hands each event to `handler`.
class CSink final : public CComObjectRoot<IDispatchWithoutTypeInfo<>> {
public:
    using Handler = std::function<void(DISPPARAMS *params)>;
    CSink(REFIID iid, Handler handler) : m_iid(iid), m_handler(std::move(handler)) {}
    // The member id is ignored, so the handler hears whatever event the source fires through this
    // interface. It finds the arguments in `rgvarg` in reverse order, as IDispatch passes them,
    // and the source gets S_OK whatever the handler did.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override
    {
        m_handler(params);
        return S_OK;
    }

protected:
    // A connection point asks a sink for the event interface itself, not just for IDispatch.
    // Events arrive through Invoke, so the IDispatch pointer can answer for `m_iid`; other
    // interfaces are left to the base class.
    void *FindInterface(REFIID riid) override
    {
        return riid == m_iid ? static_cast<IDispatch *>(this) : CComObjectRoot::FindInterface(riid);
    }

private:
    IID m_iid;
    Handler m_handler;
};

// Advises a new sink of `iid` on `source`; the sink stays advised for the source's life.
void Listen(IUnknown *source, REFIID iid, CSink::Handler handler)
{
    CComPtr<CSink> sink;
    // Attach takes over the new object's first reference without adding one. When this function
    // returns, the reference taken by the source is what keeps the sink alive, so a handler that
    // holds its source in a smart pointer would make a cycle.
    sink.Attach(new CSink(iid, std::move(handler)));
    // The cookie is dropped on return, so a sink can't be unadvised later. What a handler captures
    // by reference must outlive the last event the source can fire.
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(source, static_cast<IDispatch *>(sink.p()), iid, &cookie), S_OK);
}

_Application &App(COutlookHost &host) { return host.Application(); }

CComPtr<CommandBars> ExplorerBars(COutlookHost &host)
{
    return As<CommandBars>(App(host).ActiveExplorer()->GetCommandBars());
}

CComPtr<CommandBars> InspectorBars(COutlookHost &host)
{
    return As<CommandBars>(App(host).ActiveInspector()->GetCommandBars());
}

// The first bar of the name, walking the bars by position as an add-in does; null when none.
CComPtr<CommandBar> BarNamed(CommandBars &bars, const char *name)
{
    // Positions start at 1 and run up to and including the count. An empty item is passed over and
    // doesn't end the search.
    for (LONG at = 1; at <= bars.GetCount(); ++at)
        if (CComPtr<CommandBar> bar = bars.GetItem(at); bar && bar->GetName() == _bstr_t(name))
            return bar;
    return nullptr;
}

// `type` and `T` must agree, since the new control is converted to `T` before its caption is set.
// The tests find controls by position as well as by caption, so the order of these calls matters
// to them.
template <class T> CComPtr<T> AddControl(CommandBarControls &controls, LONG type, const char *caption)
{
    CComPtr<T> control = As<T>(controls.Add(type, true));
    control->PutCaption(caption);
    return control;
}

// Turns the exception of a throwing wrapper into its HRESULT, and gives S_OK when nothing was
// thrown. A method that returns its HRESULT, such as PasteFace, has to go through CheckError
// inside `call`, or its failure would pass unseen here.
HRESULT Failure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const _com_error &error) {
        return error.Error();
    }
    return S_OK;
}

} // namespace

TEST_F(OutlookHostTest, ABarBuiltOnOneConnectionIsFoundByNameOnTheNext)
{
    COutlookHost &host = Start();
    CComPtr<IStream> stream;
    host.Run([&] {
        CComPtr<CommandBars> bars = ExplorerBars(host);
        ASSERT_TRUE(bars);
        // The bar must be missing at first, or finding it later would prove nothing about the one
        // added here.
        ASSERT_FALSE(BarNamed(*bars, "Dial bar"));
        CComPtr<CommandBar> bar = bars->Add("Dial bar", msoBarTop, true);
        CComPtr<CommandBarControls> controls = bar->GetControls();
        AddControl<_CommandBarButton>(*controls, msoControlButton, "Dial")->PutTag("dial");
        AddControl<_CommandBarButton>(*controls, msoControlButton, "Hang up")->PutTag("hang up");
        CComPtr<_CommandBarComboBox> lines = AddControl<_CommandBarComboBox>(*controls, msoControlDropdown, "Lines");
        lines->AddItem("Line 1");
        lines->AddItem("Line 2");
        lines->PutListIndex(2);
        bar->PutVisible(true);
        // The application pointer belongs to this apartment and can't be handed to another thread
        // as it is. The stream carries it in marshaled form, to be unmarshaled once on the other
        // side.
        ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(_Application::Iid, &App(host), &stream), S_OK);
    });

    // The second connection comes from another apartment, through the proxies.
    struct SRead {
        // Filled by the thread and checked only after the wait for its end, so it needs no lock.
        // The fields start empty or zero, so a bar that isn't found fails the comparisons below.
        std::string name, captions, tags, lineText;
        LONG count = 0, types = 0, lineCount = 0;
        HRESULT addAgain = S_OK;
    } read;
    HANDLE thread = StartThread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // The interface pointers live inside this block, so they are released before
        // CoUninitialize ends the apartment they were unmarshaled in. The catch also keeps a COM
        // error from leaving the thread function.
        try {
            CComPtr<_Application> app;
            // This call releases the stream, hence the Detach: with it still held in `stream`, it
            // would be released twice.
            CoGetInterfaceAndReleaseStream(stream.Detach(), _Application::Iid, reinterpret_cast<void **>(&app));
            CComPtr<CommandBars> bars = As<CommandBars>(app->ActiveExplorer()->GetCommandBars());
            CComPtr<CommandBar> bar = BarNamed(*bars, "Dial bar");
            if (bar) {
                read.name = static_cast<const char *>(bar->GetName());
                CComPtr<CommandBarControls> controls = bar->GetControls();
                read.count = controls->GetCount();
                for (LONG at = 1; at <= read.count; ++at) {
                    CComPtr<CommandBarControl> control = controls->GetItem(at);
                    read.captions += std::string(static_cast<const char *>(control->GetCaption())) + ";";
                    read.tags += std::string(static_cast<const char *>(control->GetTag())) + ";";
                    // Packs the types into one number, two decimal digits each. After three
                    // controls the first has been multiplied by 100 twice, which gives the 10000,
                    // 100 and 1 weights of the expected sum.
                    read.types = read.types * 100 + control->GetType();
                }
                CComPtr<_CommandBarComboBox> lines = As<_CommandBarComboBox>(controls->GetItem(3));
                read.lineCount = lines->GetListCount();
                read.lineText = static_cast<const char *>(lines->GetText());
            }
            read.addAgain = Failure([&] { bars->Add("Dial bar", msoBarTop, true); });
        } catch (const _com_error &error) {
            ADD_FAILURE() << "the second connection's call failed: " << std::hex << error.Error();
        }
        CoUninitialize();
    });
    // Waits outside `host.Run`, because Outlook's main thread has to stay free to answer the calls
    // that come through the proxies.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(read.name, "Dial bar");
    EXPECT_EQ(read.count, 3);
    EXPECT_EQ(read.captions, "Dial;Hang up;Lines;");
    // "Lines" was given no tag, so its entry is empty and the string ends in two semicolons.
    EXPECT_EQ(read.tags, "dial;hang up;;");
    EXPECT_EQ(read.types, msoControlButton * 10000 + msoControlButton * 100 + msoControlDropdown);
    EXPECT_EQ(read.lineCount, 2);
    EXPECT_EQ(read.lineText, "Line 2");
    EXPECT_EQ(read.addAgain, E_INVALIDARG) << "a second bar of the same name is refused";
    const std::vector<std::string> records = Records();
    // Calls from the other apartment must be carried over to the main thread, so no record may
    // speak of a wrong thread. Find gives -1 when there is none, which is why the message below
    // guards its index.
    const long wrong = Find(records, "wrong thread", true);
    EXPECT_EQ(wrong, -1) << records[wrong < 0 ? 0 : wrong];
}

TEST_F(OutlookHostTest, DockedBarsStandInRowsAndAFloatingBarKeepsItsGeometry)
{
    COutlookHost &host = Start();
    host.Run([&] {
        CComPtr<CommandBars> bars = ExplorerBars(host);
        // "Menu Bar" holds row 1 and "Standard" row 2 at the top: new docked bars take new rows.
        CComPtr<CommandBar> one = bars->Add("One", msoBarTop, true);
        AddControl<_CommandBarButton>(*one->GetControls(), msoControlButton, "A");
        CComPtr<CommandBar> two = bars->Add("Two", msoBarTop, true);
        AddControl<_CommandBarComboBox>(*two->GetControls(), msoControlComboBox, "Box")->PutWidth(150);
        CComPtr<CommandBar> side = bars->Add("Side", msoBarLeft, true);
        CComPtr<CommandBar> floating = bars->Add("Float", msoBarFloating, true);
        for (CommandBar *bar : {one.p(), two.p(), side.p(), floating.p()})
            bar->PutVisible(true);
        // "One" has taken row 3, so "Two" starts on row 4 of its own until the next call moves it.
        EXPECT_EQ(two->GetRowIndex(), 4);
        // A row index of -1 means the last row. "Two" leaves row 4 and joins "One" on row 3, which
        // is then the last.
        two->PutRowIndex(-1);
        two->PutLeft(500); // a docked bar's place follows from its row
        floating->PutLeft(300);
        floating->PutTop(200);
        floating->PutWidth(150);
        floating->PutHeight(60);

        // The top of 52 leaves room for two rows of 26 above row 3. "Two" starts at 32, where
        // "One" ends. "Side" is docked on the left, so its length runs downwards: 26 is its
        // thickness and 24 its length, and its rows are counted apart from those at the top. The
        // floating bar has row 0 and the four values it was given.
        const struct {
            CommandBar *bar;
            LONG row, left, top, width, height;
        } cases[] = {
            {one.p(), 3, 0, 52, 32, 26},     // 8 + one button of 24
            {two.p(), 3, 32, 52, 158, 26},   // after "One" on the last row; 8 + a box of 150
            {side.p(), 1, 0, 0, 26, 24},     // no controls: the least length
            {floating.p(), 0, 300, 200, 150, 60},
        };
        for (const auto &c : cases) {
            const std::string name = static_cast<const char *>(c.bar->GetName());
            EXPECT_EQ(c.bar->GetRowIndex(), c.row) << name;
            EXPECT_EQ(c.bar->GetLeft(), c.left) << name;
            EXPECT_EQ(c.bar->GetTop(), c.top) << name;
            EXPECT_EQ(c.bar->GetWidth(), c.width) << name;
            EXPECT_EQ(c.bar->GetHeight(), c.height) << name;
        }
        // A hidden bar takes no room in its row.
        one->PutVisible(false);
        // "Two" moves from 32 to 0 as soon as "One" is hidden, so the places are worked out from
        // the bars now visible.
        EXPECT_EQ(two->GetLeft(), 0);
        // A row has meaning only for a docked bar, so setting one on a floating bar is refused, as
        // is a position that isn't among the known ones.
        EXPECT_EQ(Failure([&] { floating->PutRowIndex(2); }), E_INVALIDARG);
        EXPECT_EQ(Failure([&] { one->PutPosition(7); }), E_INVALIDARG);
    });
}

TEST_F(OutlookHostTest, AComboBoxFiresChangeOnlyForTheUsersActs)
{
    COutlookHost &host = Start();
    std::vector<std::string> changes;
    host.Run([&] {
        CComPtr<CommandBar> bar = ExplorerBars(host)->Add("Dial bar", msoBarTop, true);
        bar->PutVisible(true);
        CComPtr<_CommandBarComboBox> box =
            AddControl<_CommandBarComboBox>(*bar->GetControls(), msoControlComboBox, "Number");
        // The event brings the box as its single argument, and the handler reads the text from
        // there. It captures only `changes`, so the sink holds no reference to the box that holds
        // it.
        Listen(box, _CommandBarComboBoxEvents::Iid, [&changes](DISPPARAMS *params) {
            CComPtr<_CommandBarComboBox> changed =
                As<_CommandBarComboBox>(params->cArgs == 1 ? params->rgvarg[0].pdispVal : nullptr);
            changes.push_back(changed ? static_cast<const char *>(changed->GetText()) : "(no box)");
        });
        box->AddItem("555 0101");
        box->AddItem("555 0202");
        // Inserted before position 1, so the list becomes "555 0000", "555 0101", "555 0202". The
        // checks on GetList and PutListIndex below and the user's pick of item 2 rest on this
        // order.
        box->AddItem("555 0000", 1);
        EXPECT_EQ(Failure([&] { box->AddItem("555 9999", 5); }), E_INVALIDARG) << "beyond the count";
        // Positions start at 1, so 0 is refused and doesn't mean the end of the list. Neither
        // refused call changes the count.
        EXPECT_EQ(Failure([&] { box->AddItem("555 9999", 0); }), E_INVALIDARG);
        EXPECT_EQ(box->GetListCount(), 3);
        EXPECT_EQ(box->GetList(1), _bstr_t("555 0000"));
        box->PutListIndex(3);
        EXPECT_EQ(box->GetText(), _bstr_t("555 0202"));
        EXPECT_EQ(Failure([&] { box->PutListIndex(4); }), E_INVALIDARG);
        // The text matches no item, so the selection is lost and the index falls from 3 to 0.
        box->PutText("555 7777");
        EXPECT_EQ(box->GetListIndex(), 0);
    });
    EXPECT_TRUE(changes.empty()) << "the add-in's own calls fire nothing";

    // `false, 1` names the first explorer; an inspector is named by `true` and its number. This
    // act goes through the host as the user's own, so it fires where PutText didn't.
    EXPECT_TRUE(host.TypeIntoControl(false, 1, "Dial bar", "Number", "5551234"));
    EXPECT_EQ(changes, std::vector<std::string>{"5551234"});
    // Item 2 is "555 0101", because "555 0000" was put in front of it.
    EXPECT_TRUE(host.PickInControl(false, 1, "Dial bar", "Number", 2));
    EXPECT_EQ(changes, (std::vector<std::string>{"5551234", "555 0101"}));
    EXPECT_FALSE(host.PickInControl(false, 1, "Dial bar", "Number", 4)) << "no fourth item";

    // A drop-down takes no typing, and a disabled box no act at all.
    host.Run([&] {
        CComPtr<CommandBar> bar = ExplorerBars(host)->GetItem("Dial bar");
        // "Lines" becomes the second control, so position 1 in the next line is still "Number",
        // the box to disable.
        AddControl<_CommandBarComboBox>(*bar->GetControls(), msoControlDropdown, "Lines")->AddItem("Line 1");
        As<_CommandBarComboBox>(bar->GetControls()->GetItem(1))->PutEnabled(false);
    });
    EXPECT_FALSE(host.TypeIntoControl(false, 1, "Dial bar", "Lines", "Line 9"));
    EXPECT_TRUE(host.PickInControl(false, 1, "Dial bar", "Lines", 1));
    EXPECT_FALSE(host.TypeIntoControl(false, 1, "Dial bar", "Number", "5559999"));
    // The pick in "Lines" succeeds, but no sink listens to that box, and the refused acts fire
    // nothing. The two changes from before are all there are.
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(OutlookHostTest, AClickReachesTheButtonsSharingItsTagOnlyWithTheSwitchOn)
{
    COutlookHost &host = Start();
    std::vector<std::string> clicks;
    host.Run([&] {
        CComPtr<CommandBar> bar = ExplorerBars(host)->Add("Dial bar", msoBarTop, true);
        bar->PutVisible(true);
        // "First" and "Second" share a tag, while "Untagged" keeps an empty one. Each sink reports
        // under its own caption, so `clicks` tells which buttons were reached and in which order.
        for (const char *caption : {"First", "Second", "Untagged"}) {
            CComPtr<_CommandBarButton> button =
                AddControl<_CommandBarButton>(*bar->GetControls(), msoControlButton, caption);
            if (std::string(caption) != "Untagged")
                button->PutTag("dial");
            Listen(button, _CommandBarButtonEvents::Iid, [&clicks, caption](DISPPARAMS *params) {
                // Arguments arrive last first: `rgvarg[1]` is the button and `rgvarg[0]` the
                // by-reference flag with which a handler can cancel the default action. Another
                // shape is marked in the record, so the comparison below fails on it.
                const bool shaped = params->cArgs == 2 && params->rgvarg[1].vt == VT_DISPATCH &&
                                    params->rgvarg[0].vt == (VT_BYREF | VT_BOOL);
                clicks.push_back(std::string(caption) + (shaped ? "" : " (malformed)"));
            });
        }
    });
    // Without the switch a click stays with its own button even though another has the same tag.
    // With it, "Second" hears the click on "First", but an empty tag draws in no other button.
    const struct {
        bool switchOn;
        const char *clicked;
        std::vector<std::string> reached;
    } cases[] = {{false, "First", {"First"}},
                 {true, "First", {"First", "Second"}},
                 {true, "Untagged", {"Untagged"}}};
    for (const auto &c : cases) {
        // The host is already running with its buttons in place, so the switch has to take effect
        // at the next click. The empty list turns it off.
        SetSwitches(c.switchOn ? std::vector<std::string>{"click reaches the tag"} : std::vector<std::string>{});
        clicks.clear();
        EXPECT_TRUE(host.ClickControl(false, 1, "Dial bar", c.clicked));
        EXPECT_EQ(clicks, c.reached) << c.clicked << (c.switchOn ? " with the switch" : "");
    }
}

TEST_F(OutlookHostTest, AnInspectorsContextMenuFiresOnUpdateAndShowsAButtonAddedThen)
{
    COutlookHost &host = Start();
    const int inspector = host.OpenMailInspector(outlook_host::EMailForm::HtmlRead);
    ASSERT_GT(inspector, 0);
    int updates = 0;
    int clicks = 0;
    host.Run([&] {
        CComPtr<CommandBars> bars = InspectorBars(host);
        CommandBars *raw = bars.p(); // the sink must not keep its source
        // `raw` is copied, since `bars` ends with this block while the handler runs at later
        // openings. The counters are captured by reference and belong to the whole test.
        Listen(bars, CommandBarsEvents::Iid, [&, raw](DISPPARAMS *) {
            ++updates;
            CComPtr<CommandBar> menu = BarNamed(*raw, "Context Menu");
            CComPtr<CommandBarControls> controls = menu->GetControls();
            // The menu keeps its controls between openings. Without this search by tag, each
            // opening would add one more "&Dial" with one more sink, and a click would be counted
            // more than once.
            for (LONG at = 1; at <= controls->GetCount(); ++at)
                if (controls->GetItem(at)->GetTag() == _bstr_t("dial selection"))
                    return; // added on an earlier opening
            CComPtr<_CommandBarButton> dial = AddControl<_CommandBarButton>(*controls, msoControlButton, "&Dial");
            dial->PutTag("dial selection");
            Listen(dial, _CommandBarButtonEvents::Iid, [&](DISPPARAMS *) { ++clicks; });
        });
        EXPECT_FALSE(BarNamed(*bars, "Context Menu")->GetVisible()) << "shown only while opened";
    });
    // OnUpdate fires before the entries are gathered, so the button added by the handler is
    // already in the list of this first opening. The second opening must show it once, not twice.
    EXPECT_EQ(host.OpenContextMenu(true, inspector), std::vector<std::string>{"&Dial"});
    EXPECT_EQ(host.OpenContextMenu(true, inspector), std::vector<std::string>{"&Dial"});
    EXPECT_EQ(updates, 2);
    EXPECT_TRUE(host.ClickControl(true, inspector, "Context Menu", "&Dial"));
    EXPECT_EQ(clicks, 1);
    // The handler listens to the inspector's bars only, so opening the explorer's menu neither
    // adds the button nor raises `updates`.
    EXPECT_TRUE(host.OpenContextMenu(false, 1).empty()) << "the explorer's bars are its own";
    EXPECT_EQ(updates, 2);
    ASSERT_TRUE(host.CloseInspector(inspector));
    // The inspector took its bars with it, so its former number no longer leads to a button.
    EXPECT_FALSE(host.ClickControl(true, inspector, "Context Menu", "&Dial"));
}

TEST_F(OutlookHostTest, AButtonsFaceComesFromTheClipboardOrAPicture)
{
    COutlookHost &host = Start();
    host.Run([&] {
        CComPtr<CommandBar> bar = ExplorerBars(host)->Add("Dial bar", msoBarTop, true);
        CComPtr<_CommandBarButton> button = AddControl<_CommandBarButton>(*bar->GetControls(), msoControlButton, "Dial");
        // The COM interface doesn't tell where a face came from or give its raw pixels, so the
        // test looks at the host's own object behind it.
        auto *host_button = dynamic_cast<outlook_host::COfficeButton *>(button.p());

        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // The clipboard must be closed before PasteFace, which has to open it for itself and fails
        // while another holds it.
        CloseClipboard();
        EXPECT_EQ(button->PasteFace(), E_FAIL) << "no bitmap on the clipboard";

        SPixels face(16, 16, 0xFF102030);
        // Changes the red byte of a single pixel in an otherwise even face. A flipped, shifted or
        // recoloured copy would then differ from `face.bgra`, which one flat colour would not show
        // for a flip or a shift.
        face.At(3, 5)[2] = 0xEE;
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // The clipboard owns the bitmap from here on, so the test must not delete it.
        SetClipboardData(CF_BITMAP, CreateBitmapFromPixels(face));
        CloseClipboard();
        // The bitmap is already there, so this failure can come only from the clipboard being
        // held. The hold must be lifted before the paste that should succeed.
        platform::HoldClipboardElsewhere(true);
        EXPECT_EQ(button->PasteFace(), E_FAIL) << "the clipboard is another program's";
        platform::HoldClipboardElsewhere(false);
        ASSERT_EQ(button->PasteFace(), S_OK);
        EXPECT_EQ(host_button->Face().origin, "paste");
        EXPECT_EQ(host_button->Face().pixels.width, 16);
        EXPECT_EQ(host_button->Face().pixels.height, 16);
        EXPECT_EQ(host_button->Face().pixels.bgra, face.bgra);

        // The face read back as a picture is put on another button.
        CComPtr<IPictureDisp> picture = button->GetPicture();
        ASSERT_TRUE(picture);
        CComPtr<_CommandBarButton> other = AddControl<_CommandBarButton>(*bar->GetControls(), msoControlButton, "Other");
        other->PutPicture(picture);
        auto *host_other = dynamic_cast<outlook_host::COfficeButton *>(other.p());
        EXPECT_EQ(host_other->Face().origin, "picture");
        EXPECT_EQ(host_other->Face().pixels.bgra, face.bgra);
        // The raw `put_Picture` returns its HRESULT, so it can be compared without Failure.
        EXPECT_EQ(other->put_Picture(nullptr), E_INVALIDARG);
    });
}

TEST_F(OutlookHostTest, CommandBarCallsAnswerTheirFaultSwitchesAndAreRecordedInOrder)
{
    COutlookHost &host = Start();
    // Each row pairs a fault switch with a call that must answer it. "Add" stands twice because
    // the bars and the controls of a bar both obey the one switch.
    const struct {
        const char *member;
        std::function<void(CommandBars &, CommandBar &, _CommandBarButton &, _CommandBarComboBox &)> call;
    } cases[] = {
        {"Add", [](CommandBars &bars, CommandBar &, _CommandBarButton &, _CommandBarComboBox &) {
             bars.Add("Another", msoBarTop, true);
         }},
        {"Add", [](CommandBars &, CommandBar &bar, _CommandBarButton &, _CommandBarComboBox &) {
             bar.GetControls()->Add(msoControlButton, true);
         }},
        {"AddItem", [](CommandBars &, CommandBar &, _CommandBarButton &, _CommandBarComboBox &box) {
             box.AddItem("555 0101");
         }},
        {"Item", [](CommandBars &bars, CommandBar &, _CommandBarButton &, _CommandBarComboBox &) {
             bars.GetItem(1);
         }},
        {"PasteFace", [](CommandBars &, CommandBar &, _CommandBarButton &button, _CommandBarComboBox &) {
             // PasteFace returns its result and doesn't throw. CheckError turns the failure into
             // the exception that Failure waits for; SetFocus below needs the same.
             _com_util::CheckError(button.PasteFace());
         }},
        {"Picture", [](CommandBars &, CommandBar &, _CommandBarButton &button, _CommandBarComboBox &) {
             button.GetPicture();
         }},
        {"SetFocus", [](CommandBars &, CommandBar &, _CommandBarButton &button, _CommandBarComboBox &) {
             _com_util::CheckError(button.SetFocus());
         }},
    };
    host.Run([&] {
        // The objects are made before any switch is set, as their own Add calls would fail too.
        CComPtr<CommandBars> bars = ExplorerBars(host);
        CComPtr<CommandBar> bar = bars->Add("Dial bar", msoBarTop, true);
        CComPtr<_CommandBarButton> button = AddControl<_CommandBarButton>(*bar->GetControls(), msoControlButton, "Dial");
        CComPtr<_CommandBarComboBox> box =
            AddControl<_CommandBarComboBox>(*bar->GetControls(), msoControlComboBox, "Number");
        for (const auto &c : cases) {
            // Each call replaces the switches of the row before, so only one fault is active at a
            // time.
            SetSwitches({std::string("fail ") + c.member});
            EXPECT_EQ(Failure([&] { c.call(*bars, *bar, *button, *box); }), E_FAIL) << c.member;
        }
        SetSwitches({});

        // SetFocus fails on a hidden or disabled control; the calls are recorded in order.
        EXPECT_EQ(button->SetFocus(), S_OK);
        button->PutEnabled(false);
        EXPECT_EQ(button->SetFocus(), E_FAIL);
        button->PutEnabled(true);
        button->PutVisible(false);
        EXPECT_EQ(button->SetFocus(), E_FAIL);
        bar->PutProtection(msoBarNoCustomize);
        bar->PutVisible(false);
        bar->PutVisible(true);
        EXPECT_EQ(bars->ReleaseFocus(), S_OK);

        // A deleted control is let go.
        button->Delete();
        // Only the combo box is left. This also shows that the Add which failed by its switch left
        // no control behind.
        EXPECT_EQ(bar->GetControls()->GetCount(), 1);
        LONG index = 0;
        EXPECT_EQ(button->get_Index(&index), E_FAIL);
    });
    const std::vector<std::string> records = Records();
    // The "SetFocus" row has already recorded a "SetFocus Dial", so searching for that would start
    // too early. "Enabled = false" is recorded first in this sequence, and the record just before
    // it is the SetFocus that succeeded. If it is missing, -1 becomes -2 and the check below stops
    // the test.
    const long first = Find(records, "Enabled = false") - 1; // after the fault switches' own SetFocus
    ASSERT_GE(first, 0);
    // SetFocus is recorded all three times, also when it fails on the disabled and on the hidden
    // button.
    const std::vector<std::string> expected = {"SetFocus Dial",          "Enabled = false",
                                               "SetFocus Dial",          "Enabled = true",
                                               "Visible = false",        "SetFocus Dial",
                                               "Protection Dial bar = 1", "Visible Dial bar = false",
                                               "Visible Dial bar = true", "ReleaseFocus"};
    // The end is capped at the number of records, so a sequence cut short gives a failed
    // comparison and not a range past the end.
    EXPECT_EQ(std::vector<std::string>(records.begin() + first,
                                       records.begin() + std::min<long>(first + expected.size(), records.size())),
              expected);
}

TEST_F(OutlookHostTest, EveryChangeOfWhatTheBarsAndThePageShowIsToldToTheDriverAndNoReadIs)
{
    COutlookHost &host = Start();
    int told = 0; // on Outlook's main thread
    standin::SetShownObserver([&] { ++told; });
    // Takes the observer away on each way out, including an early return by ASSERT. The observer
    // refers to `told`, which is declared earlier and so still exists when this destructor runs.
    struct SObserving {
        ~SObserving() { standin::SetShownObserver({}); }
    } observing;
    using Act = std::function<void(CommandBar &, _CommandBarButton &, _CommandBarComboBox &)>;
    const struct {
        const char *what;
        Act act;
    } reads[] = {
        {"Caption",
         [](CommandBar &, _CommandBarButton &button, _CommandBarComboBox &) { button.GetCaption(); }},
        {"Enabled",
         [](CommandBar &, _CommandBarButton &button, _CommandBarComboBox &) { button.GetEnabled(); }},
        {"State", [](CommandBar &, _CommandBarButton &button, _CommandBarComboBox &) { button.GetState(); }},
        {"TooltipText",
         [](CommandBar &, _CommandBarButton &button, _CommandBarComboBox &) { button.GetTooltipText(); }},
        {"Picture",
         [](CommandBar &, _CommandBarButton &button, _CommandBarComboBox &) { button.GetPicture(); }},
        {"List", [](CommandBar &, _CommandBarButton &, _CommandBarComboBox &box) { box.GetList(1); }},
        {"Text", [](CommandBar &, _CommandBarButton &, _CommandBarComboBox &box) { box.GetText(); }},
        {"controls",
         [](CommandBar &bar, _CommandBarButton &, _CommandBarComboBox &) { bar.GetControls()->GetCount(); }},
    };
    // The rows run in order on the same controls and build on each other. The box starts with one
    // item; AddItem makes two, which ListIndex 2 needs, and RemoveItem and Clear then empty it.
    // "PasteFace" comes before "Picture" so that there is a face to read, and the control added
    // near the end is the third one, which the last row deletes.
    const struct {
        const char *what;
        Act act;
    } changes[] = {
        {"Caption",
         [](CommandBar &, _CommandBarButton &button, _CommandBarComboBox &) { button.PutCaption("Call"); }},
        {"Tag",
         [](CommandBar &, _CommandBarButton &button, _CommandBarComboBox &) { button.PutTag("call"); }},
        {"TooltipText", [](CommandBar &, _CommandBarButton &button,
                           _CommandBarComboBox &) { button.PutTooltipText("Call"); }},
        {"Enabled",
         [](CommandBar &, _CommandBarButton &button, _CommandBarComboBox &) { button.PutEnabled(false); }},
        {"Visible",
         [](CommandBar &, _CommandBarButton &button, _CommandBarComboBox &) { button.PutVisible(false); }},
        {"State", [](CommandBar &, _CommandBarButton &button,
                     _CommandBarComboBox &) { button.PutState(msoButtonDown); }},
        {"PasteFace",
         [](CommandBar &, _CommandBarButton &button, _CommandBarComboBox &) {
             ASSERT_TRUE(OpenClipboard(nullptr));
             EmptyClipboard();
             // The face is put on the clipboard within the act, because PasteFace fails without a
             // bitmap there.
             SetClipboardData(CF_BITMAP, CreateBitmapFromPixels(SPixels(16, 16, 0xFF102030)));
             CloseClipboard();
             _com_util::CheckError(button.PasteFace());
         }},
        {"Picture", [](CommandBar &, _CommandBarButton &button,
                       _CommandBarComboBox &) { button.PutPicture(button.GetPicture()); }},
        {"AddItem",
         [](CommandBar &, _CommandBarButton &, _CommandBarComboBox &box) { box.AddItem("555 0102"); }},
        {"List",
         [](CommandBar &, _CommandBarButton &, _CommandBarComboBox &box) {
             _com_util::CheckError(box.put_List(1, CComBSTR("555 0103")));
         }},
        {"ListIndex",
         [](CommandBar &, _CommandBarButton &, _CommandBarComboBox &box) { box.PutListIndex(2); }},
        {"Text", [](CommandBar &, _CommandBarButton &, _CommandBarComboBox &box) { box.PutText("555"); }},
        {"RemoveItem",
         [](CommandBar &, _CommandBarButton &, _CommandBarComboBox &box) { box.RemoveItem(1); }},
        {"Clear", [](CommandBar &, _CommandBarButton &, _CommandBarComboBox &box) { box.Clear(); }},
        {"a control added", [](CommandBar &bar, _CommandBarButton &,
                               _CommandBarComboBox &) { bar.GetControls()->Add(msoControlButton, true); }},
        {"a control deleted",
         [](CommandBar &bar, _CommandBarButton &, _CommandBarComboBox &) {
             As<CommandBarControl>(bar.GetControls()->GetItem(3))->Delete();
         }},
    };
    host.Run([&] {
        CComPtr<CommandBars> bars = ExplorerBars(host);
        CComPtr<CommandBar> bar = bars->Add("Dial bar", msoBarTop, true);
        CComPtr<_CommandBarButton> button =
            AddControl<_CommandBarButton>(*bar->GetControls(), msoControlButton, "Dial");
        CComPtr<_CommandBarComboBox> box =
            AddControl<_CommandBarComboBox>(*bar->GetControls(), msoControlComboBox, "Number");
        box->AddItem("555 0101");
        // The reads come first, while the box still has the item that `GetList(1)` asks for.
        for (const auto &read : reads) {
            const int before = told;
            read.act(*bar, *button, *box);
            EXPECT_EQ(told, before) << "a read of " << read.what;
        }
        for (const auto &change : changes) {
            const int before = told;
            change.act(*bar, *button, *box);
            // One change may be told more than once, so only a rise is asked for, not an exact
            // number.
            EXPECT_GT(told, before) << change.what;
        }
        // The new folder lies under the default contacts folder, which gives the path
        // "Contacts/Telephony Toolbar" used below. Its web view must be on as well as have an
        // address for the explorer to show a page.
        CComPtr<MAPIFolder> folder = App(host)
                                         .GetNamespace("MAPI")
                                         ->GetDefaultFolder(olFolderContacts)
                                         ->GetFolders()
                                         ->Add("Telephony Toolbar", olFolderContacts);
        folder->PutWebViewURL("file:///conf/Default.htm");
        folder->PutWebViewOn(true);
    });
    // The user's typing; the explorer showing a folder's page, then a page put into it.
    int before = told;
    EXPECT_TRUE(host.TypeIntoControl(false, 1, "Dial bar", "Number", "555 0199"));
    EXPECT_GT(told, before) << "typing";
    // Taken anew before each act, or the notices of the typing would satisfy the check on the
    // folder's page.
    before = told;
    ASSERT_EQ(host.SwitchFolder(1, "Contacts/Telephony Toolbar"), S_OK);
    EXPECT_GT(told, before) << "a folder's page";
    host.Run([&] {
        CComPtr<IHTMLDocument2> document = As<IHTMLDocument2>(App(host).ActiveExplorer()->GetHTMLDocument());
        ASSERT_TRUE(document);
        // Read again only after the document was fetched, so that nothing but the new address can
        // raise the count.
        before = told;
        EXPECT_EQ(document->put_url(CComBSTR("http://portal.example/page")), S_OK);
        EXPECT_GT(told, before) << "a page put";
    });
}
