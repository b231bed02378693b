/*
 * Drives a popup control hosted in a CWnd and checks the traffic in both directions. Calls go out
 * through SetProperty and InvokeHelper, and the control keeps a list of them that ExpectCalls
 * compares with the expected rows. Events come back when Click on the test interface makes the
 * control fire, and they land in the handler that OnControlEvent registered on the parent. The
 * parent window has to exist before a control is created in it. The remaining tests cover failed
 * creation, the control's record, and events fired from a foreign thread.
 */
#include "tests/platform/ole/OleTestSupport.h"

#include "hosts/standin/StandInFiles.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"
#include "testing/support/Deadline.h"

#include <atomic>
#include <thread>

namespace {

using namespace ole_test;

// One call as the control saw it, with each value as text: 0x344348 sent as an unsigned number is
// expected as VT_UI4 and "3425096", and an interface pointer as "object".
struct SExpectedCall {
    WORD kind;
    DISPID dispid;
    std::vector<VARTYPE> types;
    std::vector<std::string> values;
};

// What the parent's click handler saw.
struct SClick {
    std::string popupId;
    short button = 0, shift = 0;
    float x = 0, y = 0;
    DWORD thread = 0;
    int count = 0;
};

class ControlContainerTest : public OleTest {
protected:
    // The calls the test control received, in order, with their argument types and values.
    template <std::size_t N>
    static void ExpectCalls(IPopupControlTest &test, const SExpectedCall (&expected)[N])
    {
        const std::vector<SPopupCall> calls = test.Calls();
        // The loop indexes both lists up to N, so a different length has to stop here. ASSERT
        // leaves this helper only; the calling test goes on.
        ASSERT_EQ(calls.size(), N);
        for (std::size_t i = 0; i < N; ++i) {
            SCOPED_TRACE("call " + std::to_string(i));
            EXPECT_EQ(calls[i].kind, expected[i].kind);
            EXPECT_EQ(calls[i].dispid, expected[i].dispid);
            EXPECT_EQ(calls[i].types, expected[i].types);
            EXPECT_EQ(calls[i].values, expected[i].values);
        }
    }

    // Handles event 11 of control 1016 of `parent` as the main window does.
    static void HandleClicks(CParentWnd &parent, SClick &click)
    {
        // The handler holds a reference to click, so click has to outlive the last event that can
        // arrive. The parameter types matter too: a handler whose types differ from the event's
        // arguments is not called.
        parent.OnControlEvent(kPopupId, DISPID_PopupClick,
                              [&click](const std::string &id, short *button, short *shift, float *x, float *y) {
                                  click.popupId = id;
                                  click.button = *button;
                                  click.shift = *shift;
                                  click.x = *x;
                                  click.y = *y;
                                  click.thread = GetCurrentThreadId();
                                  ++click.count;
                                  *button = 0; // written back through the pointer
                              });
    }
};

TEST_F(ControlContainerTest, ARegisteredControlGetsItsSiteTheCallsInOrderAndIsClosedWithItsWindow)
{
    CParentWnd parent;
    ASSERT_TRUE(parent.Create());
    CWnd control;
    CComPtr<IPopupControlTest> test = CreatePopup(control, parent);
    ASSERT_TRUE(test);
    EXPECT_EQ(parent.GetDlgItem(kPopupId), &control);
    // WS_CHILD (0x40000000) plus WS_VISIBLE (0x10000000), the style CreatePopup passes.
    EXPECT_EQ(control.GetStyle(), 0x50000000u);
    // The site has to be set before the verb, because activation works through it. Verb -5 is
    // OLEIVERB_INPLACEACTIVATE.
    EXPECT_EQ(test->OleCalls(), (std::vector<std::string>{"SetClientSite", "DoVerb -5"}));

    CPictureHolder picture;
    // TRUE hands the new bitmap over to the picture, so the test does not delete it.
    ASSERT_TRUE(picture.CreateFromBitmap(ComposeStrip(), nullptr, TRUE));
    CComPtr<IPictureDisp> pictureDisp;
    pictureDisp.Attach(picture.GetPictureDispatch());
    // The C++ type of the argument picks the variant type: 0L arrives as VT_I4, true as VT_BOOL
    // and 0x344348u as VT_UI4. Dropping a suffix would change what the rows below have to expect.
    EXPECT_EQ(control.SetProperty(0x6803001C, 0L), S_OK);
    EXPECT_EQ(control.SetProperty(0x68030016, true), S_OK);
    EXPECT_EQ(control.SetProperty(0x6803001E, false), S_OK);
    EXPECT_EQ(control.SetProperty(0x68030001, 0x344348u), S_OK);
    EXPECT_EQ(control.SetProperty(0x68030004, 0xFFFFFFu), S_OK);
    EXPECT_EQ(control.SetProperty(0x68030018, 7L), S_OK);
    EXPECT_EQ(control.SetProperty(0x6803000B, 0L), S_OK);
    EXPECT_EQ(control.SetProperty(0x6803001D, false), S_OK);
    EXPECT_EQ(control.SetProperty(0x6803000A, 253L), S_OK);
    EXPECT_EQ(control.SetProperty(0x68030009, 92L), S_OK);
    // An object is put by reference, which the control sees as DISPATCH_PROPERTYPUTREF, a
    // different kind of call from the plain puts above.
    EXPECT_EQ(control.InvokeHelper(0x68030007, DISPATCH_PROPERTYPUTREF, VT_EMPTY, nullptr, pictureDisp.p()), S_OK);
    IDispatch *shown = nullptr;
    // The UTF-16 text and the narrow text both arrive as VT_BSTR. The returned dispatch pointer
    // carries a reference that the test gives back below.
    EXPECT_EQ(control.InvokeHelper(0x60030022, DISPATCH_METHOD, VT_DISPATCH, &shown, u"Incoming Call:\nAnn",
                                   "call-7", 0L, 0L),
              S_OK);
    ASSERT_NE(shown, nullptr);
    shown->Release();
    EXPECT_EQ(control.InvokeHelper(0x60030020, DISPATCH_METHOD, VT_EMPTY, nullptr), S_OK);
    // A member the control lacks, and an argument it cannot take, come back as failures.
    EXPECT_EQ(control.SetProperty(0x68030099, 1L), DISP_E_MEMBERNOTFOUND);
    // The same member accepted 253L above, so it is the text that is refused here and not the
    // member.
    EXPECT_EQ(control.SetProperty(0x6803000A, "wide"), DISP_E_TYPEMISMATCH);

    // Thirteen rows for the thirteen calls that succeeded. The two refused ones have no row, so
    // this also checks that a failed call leaves no trace in the control's list.
    const SExpectedCall expected[] = {
        {DISPATCH_PROPERTYPUT, 0x6803001C, {VT_I4}, {"0"}},
        {DISPATCH_PROPERTYPUT, 0x68030016, {VT_BOOL}, {"true"}},
        {DISPATCH_PROPERTYPUT, 0x6803001E, {VT_BOOL}, {"false"}},
        {DISPATCH_PROPERTYPUT, 0x68030001, {VT_UI4}, {"3425096"}},
        {DISPATCH_PROPERTYPUT, 0x68030004, {VT_UI4}, {"16777215"}},
        {DISPATCH_PROPERTYPUT, 0x68030018, {VT_I4}, {"7"}},
        {DISPATCH_PROPERTYPUT, 0x6803000B, {VT_I4}, {"0"}},
        {DISPATCH_PROPERTYPUT, 0x6803001D, {VT_BOOL}, {"false"}},
        {DISPATCH_PROPERTYPUT, 0x6803000A, {VT_I4}, {"253"}},
        {DISPATCH_PROPERTYPUT, 0x68030009, {VT_I4}, {"92"}},
        {DISPATCH_PROPERTYPUTREF, 0x68030007, {VT_DISPATCH}, {"object"}},
        {DISPATCH_METHOD, 0x60030022, {VT_BSTR, VT_BSTR, VT_I4, VT_I4}, {"Incoming Call:\nAnn", "call-7", "0", "0"}},
        {DISPATCH_METHOD, 0x60030020, {}, {}},
    };
    ExpectCalls(*test, expected);

    ASSERT_TRUE(control.DestroyWindow());
    EXPECT_EQ(parent.GetDlgItem(kPopupId), nullptr);
    EXPECT_EQ(control.GetControlUnknown(), nullptr);
    // The reference in test keeps the control object alive after its window is gone, so the list
    // can still be read. Close has to come while the site is still set, and the site is taken away
    // last.
    EXPECT_EQ(test->OleCalls(),
              (std::vector<std::string>{"SetClientSite", "DoVerb -5", "Close", "SetClientSite null"}));
    // The CWnd no longer has a control, so the call fails before any dispatch.
    EXPECT_EQ(control.SetProperty(0x6803001C, 0L), E_UNEXPECTED);
}

TEST_F(ControlContainerTest, AParameterListSendsEachArgumentAsTheTypeItNames)
{
    CParentWnd parent;
    ASSERT_TRUE(parent.Create());
    CWnd control;
    CComPtr<IPopupControlTest> test = CreatePopup(control, parent);
    ASSERT_TRUE(test);
    // BOOL is an int here, as LONG is: only the list tells a boolean from a number.
    static const BYTE kBool[] = VTS_BOOL;
    static const BYTE kLong[] = VTS_I4;
    // The VTS_ macros are string literals, so writing them side by side joins them into one list
    // with a byte for each argument, four here.
    static const BYTE kShow[] = VTS_BSTR VTS_BSTR VTS_I4 VTS_I4;
    const BOOL on = TRUE;
    const BOOL off = FALSE;
    const LONG seven = 7;
    // Without the list this int would go out as a number; with kBool it arrives as VT_BOOL "true".
    // The same kind of value under kLong below arrives as VT_I4 "7".
    EXPECT_EQ(control.InvokeHelper(0x68030016, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kBool, on), S_OK);
    EXPECT_EQ(control.InvokeHelper(0x6803001E, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kBool, off), S_OK);
    EXPECT_EQ(control.InvokeHelper(0x68030018, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kLong, seven), S_OK);
    IDispatch *shown = nullptr;
    EXPECT_EQ(control.InvokeHelper(0x60030022, DISPATCH_METHOD, VT_DISPATCH, &shown, kShow,
                                   u"Incoming Call:\nAnn", "call-7", 0, 0),
              S_OK);
    ASSERT_NE(shown, nullptr);
    shown->Release();
    // A list that does not match the arguments calls nothing.
    EXPECT_EQ(control.InvokeHelper(0x68030016, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kBool, on, on),
              DISP_E_BADPARAMCOUNT);
    // One argument for one listed type, so the count passes and the conversion fails: this text
    // does not become a boolean.
    EXPECT_EQ(control.InvokeHelper(0x68030016, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kBool, "yes please"),
              DISP_E_TYPEMISMATCH);

    // Four rows for six calls: the two that did not fit their list must not have reached the
    // control.
    const SExpectedCall expected[] = {
        {DISPATCH_PROPERTYPUT, 0x68030016, {VT_BOOL}, {"true"}},
        {DISPATCH_PROPERTYPUT, 0x6803001E, {VT_BOOL}, {"false"}},
        {DISPATCH_PROPERTYPUT, 0x68030018, {VT_I4}, {"7"}},
        {DISPATCH_METHOD,
         0x60030022,
         {VT_BSTR, VT_BSTR, VT_I4, VT_I4},
         {"Incoming Call:\nAnn", "call-7", "0", "0"}},
    };
    ExpectCalls(*test, expected);
}

// A driver in another process reads what the popups show from the control's record, kept only
// while the record is switched on.
TEST_F(ControlContainerTest, WithItsRecordOnTheControlRecordsEachPopupShownAndClosed)
{
    const standin::CStandInFiles files(kPopupStandInFiles);
    CParentWnd parent;
    ASSERT_TRUE(parent.Create());
    CWnd control;
    ASSERT_TRUE(CreatePopup(control, parent));
    const auto showAndClose = [&](const char *callId) {
        IDispatch *shown = nullptr;
        EXPECT_EQ(control.InvokeHelper(0x60030022, DISPATCH_METHOD, VT_DISPATCH, &shown,
                                       u"Incoming Call:\nAnn Example (Business)\n5553456", callId, 0L, 0L),
                  S_OK);
        // EXPECT lets the test go on after a failed call, so the pointer may still be null here.
        if (shown != nullptr)
            shown->Release();
        EXPECT_EQ(control.InvokeHelper(0x60030020, DISPATCH_METHOD, VT_EMPTY, nullptr), S_OK);
    };

    showAndClose("call-1");
    EXPECT_TRUE(files.Records().empty()) << "no record while it is off";
    // The control already exists and has shown one popup, so the switch has to take effect on a
    // live control.
    files.SetSwitches({kPopupRecordSwitch});
    showAndClose("call-2");
    // The popup shown while the record was off does not turn up later. Line breaks in the text
    // become " / ", which keeps each record on one line.
    EXPECT_EQ(files.Records(), (std::vector<std::string>{
                                   "shown call-2: Incoming Call: / Ann Example (Business) / 5553456",
                                   "closed call-2",
                               }));
}

TEST_F(ControlContainerTest, AControlThatCannotBeMadeLeavesNoWindowAndKeepsTheResult)
{
    CParentWnd parent;
    ASSERT_TRUE(parent.Create());
    CWnd control;
    // CreateControl itself reports just success or failure; the HRESULT is left as the last error
    // and is read at once, before another call can replace it.
    EXPECT_FALSE(control.CreateControl(MakeGuid("7B39FADA-5351-4922-ADE0-B706BADF4900"), "", kPopupStyle, RECT{},
                                       &parent, kPopupId));
    EXPECT_EQ(static_cast<HRESULT>(GetLastError()), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(control.GetSafeHwnd(), nullptr);
    EXPECT_EQ(parent.GetDlgItem(kPopupId), nullptr);

    // This class can be created in the other tests, so the failure below comes from the missing
    // registration alone. SetUp registers it again for the next test.
    ASSERT_EQ(UnregisterPopupControl(), S_OK);
    EXPECT_FALSE(control.CreateControl(CLSID_PopupControl, "", kPopupStyle, RECT{}, &parent, kPopupId));
    EXPECT_EQ(static_cast<HRESULT>(GetLastError()), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(control.InvokeHelper(0x60030020, DISPATCH_METHOD, VT_EMPTY, nullptr), E_UNEXPECTED);
}

TEST_F(ControlContainerTest, ClickEventsReachTheParentsHandlerPerControlAndNobodyAfterDestruction)
{
    CParentWnd parent;
    ASSERT_TRUE(parent.Create());
    SClick click;
    // Handlers are kept by control id and event, so this one registration serves both popups made
    // below; the id text passed with the click tells them apart.
    HandleClicks(parent, click);
    CWnd first, second;
    CComPtr<IPopupControlTest> firstTest = CreatePopup(first, parent);
    CComPtr<IPopupControlTest> secondTest = CreatePopup(second, parent); // the same id: every popup is 1016
    ASSERT_TRUE(firstTest && secondTest);

    ASSERT_EQ(firstTest->Click("call-7", 1, 0, 12.7f, 9.2f), S_OK);
    EXPECT_EQ(click.count, 1);
    EXPECT_EQ(click.popupId, "call-7");
    EXPECT_EQ(click.button, 1);
    EXPECT_EQ(click.shift, 0);
    EXPECT_FLOAT_EQ(click.x, 12.7f);
    EXPECT_FLOAT_EQ(click.y, 9.2f);

    ASSERT_EQ(secondTest->Click("call-8", 2, 1, 3.5f, 4.5f), S_OK);
    EXPECT_EQ(click.count, 2);
    EXPECT_EQ(click.popupId, "call-8");
    EXPECT_EQ(click.shift, 1);

    ASSERT_TRUE(first.DestroyWindow());
    // The control can still be told to fire because the test holds a reference. Having no listener
    // is not an error for it, so Click succeeds while the count stays at 2.
    EXPECT_EQ(firstTest->Click("call-7", 1, 0, 1, 1), S_OK);
    EXPECT_EQ(click.count, 2) << "a destroyed control's events reach nobody";
    // The sibling with the same id still gets through, so destroying one popup must disconnect
    // that popup and not the shared handler.
    EXPECT_EQ(secondTest->Click("call-8", 1, 0, 1, 1), S_OK);
    EXPECT_EQ(click.count, 3);
}

TEST_F(ControlContainerTest, EventsWithoutAHandlerAreIgnoredAndMismatchedOnesCallNothing)
{
    CParentWnd quiet, strict;
    ASSERT_TRUE(quiet.Create());
    ASSERT_TRUE(strict.Create());
    int calls = 0;
    // The second parameter is a long where the event passes a short pointer; the others match what
    // HandleClicks uses. One wrong type is enough to refuse the call.
    strict.OnControlEvent(kPopupId, DISPID_PopupClick, [&calls](const std::string &, long, short *, float *, float *) {
        ++calls;
    });
    CWnd unhandled, mismatched;
    CComPtr<IPopupControlTest> unhandledTest = CreatePopup(unhandled, quiet);
    CComPtr<IPopupControlTest> mismatchedTest = CreatePopup(mismatched, strict);
    ASSERT_TRUE(unhandledTest && mismatchedTest);
    EXPECT_EQ(unhandledTest->Click("call-1", 1, 0, 1, 1), S_OK);
    // The mismatch travels back to the side that fired the event, unlike a missing handler, which
    // counts as success.
    EXPECT_EQ(mismatchedTest->Click("call-1", 1, 0, 1, 1), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(calls, 0);
}

// The parent window and its control live on a thread of their own with a message loop; the
// control fires from the test thread, and the handler runs on the window's thread.
TEST_F(ControlContainerTest, EventsFiredOnAnotherThreadRunOnTheWindowsThread)
{
    SClick click;
    CComPtr<IPopupControlTest> test;
    std::atomic<DWORD> windowThread{0};
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::thread owner([&] {
        CoInitialize(nullptr);
        {
            // The inner scope destroys the control and its parent on their own thread and before
            // CoUninitialize.
            CParentWnd parent;
            CWnd control;
            if (parent.Create()) {
                HandleClicks(parent, click);
                test = CreatePopup(control, parent);
            }
            windowThread = GetCurrentThreadId();
            // Set even when the window could not be made, so the test thread is not left waiting;
            // an empty test pointer then tells it of the failure.
            SetEvent(ready);
            MSG message;
            while (GetMessage(&message, nullptr, 0, 0) > 0)
                DispatchMessage(&message);
        }
        CoUninitialize();
    });
    // Bounded, so an owner thread that does not start shows up as a failure instead of a hang.
    const DWORD waited = WaitForSingleObject(ready, testing_support::ScaledMs(10000));
    CloseHandle(ready);
    ASSERT_EQ(waited, WAIT_OBJECT_0);
    ASSERT_TRUE(test);
    // Click is expected to return after the handler has finished on the window's thread, which is
    // why click can be read right away without a lock.
    EXPECT_EQ(test->Click("call-9", 1, 0, 5.5f, 6.5f), S_OK);
    EXPECT_EQ(click.count, 1);
    EXPECT_EQ(click.popupId, "call-9");
    EXPECT_EQ(click.thread, windowThread.load());
    EXPECT_NE(click.thread, GetCurrentThreadId());
    // WM_QUIT makes GetMessage return 0, which ends the owner's loop and lets join return.
    PostThreadMessage(windowThread, WM_QUIT, 0, 0);
    owner.join();
    test.Release();
}

} // namespace
