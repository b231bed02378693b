// The add-in's two command bars as Outlook shows them: every control's state, caption, tooltip,
// style, face and tag; the controls the server hides; the web links of the installation; each
// bar's stored visibility and place; the histories in the boxes; a second connection in the same
// Outlook run; and what a missing or failing explorer leaves.
#include "tests/outlook_addin/FaceTesting.h"
#include "tests/outlook_addin/addin/AddinHostFixture.h"
#include "tests/outlook_addin/addin/BarControls.h"

#include "hosts/outlook/OfficeCommandBars.h"

#include "core/LanguageAndLogSettings.h"

#include "platform/com/ComQIPtr.h"
#include "platform/image/Image.h"
#include "platform/office/CommandBars.h"
#include "platform/resources/Resources.h"
#include "platform/ui/BitmapPixels.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Wnd.h"

#include <cstdint>

namespace addin_host_test {
namespace {

constexpr const char *kServicesBar = "Telephony Toolbar Services";
constexpr const char *kCallControlBar = "Telephony Toolbar Call Control ";
constexpr const char *kVersion14 = "version=14.0.4760.1000";
constexpr const char *kVersion9 = "version=9.0.0.2711";

// A control as Outlook's side has it. A control that is no button has style -1 and no face.
struct SControl {
    LONG type = 0;
    bool visible = false;
    bool enabled = false;
    bool beginGroup = false;
    std::string caption;
    std::string tooltip;
    LONG style = -1;
    SPixels face;
    std::string tag;
};

struct SBar {
    bool found = false;
    LONG protection = 0;
    bool visible = false;
    LONG position = -1, left = -1, top = -1, width = -1, rowIndex = -1;
    LONG controls = 0;
};

// The installation's conf folder of the add-in (the same registry gives the same folder).
std::string ConfFile(const std::string &name)
{
    std::string base;
    int capBytes = 0, level = 0;
    bool trafficLog = false;
    GetBaseDirectoryAndLogSettings("QX Vistrel", base, capBytes, level, trafficLog);
    SetBaseDirectory(base);
    return GetConfFilePath(name);
}

class kiRoOLAddinBarsHostTest : public kiRoOLAddinHostTest {
protected:
    // The first explorer's bars, on Outlook's main thread.
    static CComPtr<CommandBars> BarsOf(COutlookHost &host)
    {
        CComPtr<_Explorer> explorer = static_cast<_Application &>(host.Application()).ActiveExplorer();
        CComQIPtr<CommandBars> bars(explorer->GetCommandBars());
        return CComPtr<CommandBars>(bars.p());
    }
    static CComPtr<CommandBar> FindBar(COutlookHost &host, const std::string &name)
    {
        CComPtr<CommandBars> bars = BarsOf(host);
        for (LONG index = 1; index <= bars->GetCount(); ++index)
            if (CComPtr<CommandBar> bar = bars->GetItem(index); std::string(bar->GetName()) == name)
                return bar;
        return nullptr;
    }
    static SBar ReadBar(COutlookHost &host, const std::string &name)
    {
        SBar read;
        host.Run([&] {
            CComPtr<CommandBar> bar = FindBar(host, name);
            if (!bar)
                return;
            read = {true,
                    bar->GetProtection(),
                    bar->GetVisible(),
                    bar->GetPosition(),
                    bar->GetLeft(),
                    bar->GetTop(),
                    bar->GetWidth(),
                    bar->GetRowIndex(),
                    bar->GetControls()->GetCount()};
        });
        return read;
    }
    // The control at `index` on the bar, or at `inPopup` inside the pop-up there.
    static SControl ReadControl(COutlookHost &host, const std::string &bar, LONG index, LONG inPopup = 0)
    {
        SControl read;
        host.Run([&] {
            CComPtr<CommandBarControl> control = FindBar(host, bar)->GetControls()->GetItem(index);
            if (inPopup)
                control = CComQIPtr<CommandBarPopup>(control.p())->GetControls()->GetItem(inPopup);
            read.type = control->GetType();
            read.visible = control->GetVisible();
            read.enabled = control->GetEnabled();
            read.beginGroup = control->GetBeginGroup();
            read.caption = static_cast<const char *>(control->GetCaption());
            read.tooltip = static_cast<const char *>(control->GetTooltipText());
            read.tag = static_cast<const char *>(control->GetTag());
            if (CComQIPtr<_CommandBarButton> button{control.p()}) {
                read.style = button->GetStyle();
                CComQIPtr<IPicture> picture(button->GetPicture().p());
                OLE_HANDLE handle = 0;
                if (picture && SUCCEEDED(picture->get_Handle(&handle)))
                    GetBitmapPixels(reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(handle)),
                                    &read.face);
            }
        });
        return read;
    }
    // The items of a combo box of the bar, in order.
    static std::vector<std::string> ListOf(COutlookHost &host, const std::string &bar, LONG index)
    {
        std::vector<std::string> items;
        host.Run([&] {
            CComQIPtr<_CommandBarComboBox> box(FindBar(host, bar)->GetControls()->GetItem(index).p());
            for (LONG item = 1; item <= box->GetListCount(); ++item)
                items.push_back(static_cast<const char *>(box->GetList(item)));
        });
        return items;
    }
    static std::string TextOf(COutlookHost &host, const std::string &bar, LONG index)
    {
        std::string text;
        host.Run([&] {
            CComQIPtr<_CommandBarComboBox> box(FindBar(host, bar)->GetControls()->GetItem(index).p());
            text = static_cast<const char *>(box->GetText());
        });
        return text;
    }
    // Hides every feature a control of the bars shows by.
    void HideEveryFeature()
    {
        std::string script;
        for (int feature :
             {50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 78})
            script += "feature " + std::to_string(feature) + "|0\n";
        ASSERT_EQ(m_control.Script(script), "");
    }
};

// Where a control is: its bar, its position there from 1, and its position inside the pop-up.
struct SPlace {
    const char *bar;
    LONG index;
    LONG inPopup;
};

} // namespace

// Outlook 14 and Outlook 9 (faces pasted through the clipboard), every feature enabled: two
// protected bars of the add-in's names, and every one of the 30 controls as the tables say.
TEST_F(kiRoOLAddinBarsHostTest, EveryControlOfBothBarsShowsItsStateTextsStyleFaceAndTag)
{
    struct SRow {
        SPlace place;
        LONG type;
        bool visible, enabled, beginGroup;
        const char *caption, *tooltip;
        LONG style; // -1: no button
        UINT face;  // the library's bitmap; 0: none
        const char *tag;
    };
    const char *const S = kServicesBar;
    const char *const C = kCallControlBar;
    constexpr LONG B = msoControlButton, P = msoControlPopup, D = msoControlDropdown, K = msoControlComboBox;
    // The full update's events leave the user logged out: the login button's tooltip, the Anywhere
    // pop-up and the profile drop-down follow them, and the call buttons and the lines drop-down
    // are disabled.
    // clang-format off
    const std::vector<SRow> rows{
        {{S, 1, 0}, B, true, true, false, "", "Log in", 3, 155, "kiRo Services: LOGIN"},
        {{S, 2, 0}, B, true, true, true, "", "Options", 3, 136, "kiRo Services: OPTIONS"},
        {{S, 3, 0}, B, true, false, true, "Services", "Services", 3, 139, "kiRo Services: SERVICES"},
        {{S, 4, 0}, P, true, false, true, "Anywhere", "Anywhere", -1, 0, "kiRo Services: QX ANYWHERE"},
        {{S, 5, 0}, B, true, false, true, "", "Remote Office", 3, 145, "kiRo Services: REMOTE OFFICE"},
        {{S, 6, 0}, B, true, false, true, "", "Simultaneous Ring", 3, 249, "kiRo Services: CLIDB"},
        {{S, 7, 0}, D, true, false, true, "", "Tarvex Express", -1, 0, "kiRo Services: TARVEX EXPRESS"},
        {{S, 8, 0}, B, false, false, true, "", "Call Line ID Blocking", 3, 250, "kiRo Services: SR"},
        {{S, 9, 0}, B, true, false, false, "", "Call Forward Always", 3, 143, "kiRo Services: CFA"},
        {{S, 10, 0}, B, true, false, false, "", "Call Forward No Answer", 3, 144, "kiRo Services: CFNA"},
        {{S, 11, 0}, B, true, false, false, "", "Call Forward Busy", 3, 149, "kiRo Services: CFB"},
        {{S, 12, 0}, B, true, false, false, "", "Do Not Disturb", 1, 146, "kiRo Services: DND"},
        {{S, 13, 0}, B, true, false, true, "", "Speed Dial 8/100", 3, 243, "kiRo Services: SPEED DIAL"},
        {{S, 14, 0}, B, true, false, false, "", "Call History", 3, 141, "kiRo Services: CALL HISTORY"},
        {{S, 15, 0}, B, true, false, false, "", "Personal Directory", 3, 150, "kiRo Services: PERSONAL DIR"},
        {{S, 16, 0}, B, true, false, false, "", "Group Directory", 3, 151, "kiRo Services: GROUP DIR"},
        {{S, 17, 0}, K, true, false, true, "", "Keyword Directory Search", -1, 0, "kiRo Services: SEARCH_CONTACTS"},
        {{S, 18, 0}, P, true, false, true, "Vistrel Enterprise", "Links", -1, 0, ""},
        {{C, 1, 0}, P, true, false, false, "Dial Contact", "Dial Contact", -1, 0, ""},
        {{C, 1, 1}, B, true, false, false, "Business", "Call selected contacts business number.", 0, 0, ""},
        {{C, 1, 2}, B, true, false, false, "Home", "Call selected contacts home number.", 0, 0, ""},
        {{C, 1, 3}, B, true, false, false, "Mobile", "Call selected contacts mobile number.", 0, 0, ""},
        {{C, 2, 0}, K, true, false, false, "", "Dial Number", -1, 0, "kiRo Call Control : PHONE NUM"},
        {{C, 3, 0}, B, true, false, false, "", "Answer", 3, 178, "kiRo Call Control : ANSWER"},
        {{C, 4, 0}, B, true, false, false, "", "Hold", 3, 179, "kiRo Call Control : HOLD"},
        {{C, 5, 0}, B, true, false, false, "", "Voicemail Transfer", 3, 183, "kiRo Call Control : VM TRANSFER"},
        {{C, 6, 0}, B, true, false, false, "", "Transfer", 3, 180, "kiRo Call Control : TRANSFER"},
        {{C, 7, 0}, B, true, false, false, "", "Conference", 3, 182, "kiRo Call Control : CONFERENCE"},
        {{C, 8, 0}, B, true, false, false, "", "End", 3, 184, "kiRo Call Control : END"},
        {{C, 9, 0}, D, true, false, false, "", "Call Lines", -1, 0, "kiRo Call Control : LINES"},
    };
    // clang-format on
    ASSERT_EQ(rows.size(), 30u);
    for (const char *version : {kVersion14, kVersion9}) {
        SCOPED_TRACE(version);
        COutlookHost &host = StartOutlook({version});
        for (const char *name : {kServicesBar, kCallControlBar}) {
            const SBar bar = ReadBar(host, name);
            EXPECT_TRUE(bar.found) << name;
            EXPECT_EQ(bar.protection, msoBarNoCustomize) << name;
            EXPECT_TRUE(bar.visible) << name;
        }
        EXPECT_EQ(ReadBar(host, kServicesBar).controls, 18);
        EXPECT_EQ(ReadBar(host, kCallControlBar).controls, 9);
        for (const SRow &row : rows) {
            SCOPED_TRACE(testing::Message()
                         << row.place.bar << " " << row.place.index << "." << row.place.inPopup);
            const SControl control = ReadControl(host, row.place.bar, row.place.index, row.place.inPopup);
            EXPECT_EQ(control.type, row.type);
            EXPECT_EQ(control.visible, row.visible);
            EXPECT_EQ(control.enabled, row.enabled);
            EXPECT_EQ(control.beginGroup, row.beginGroup);
            EXPECT_EQ(control.caption, row.caption);
            EXPECT_EQ(control.tooltip, row.tooltip);
            EXPECT_EQ(control.style, row.style);
            EXPECT_TRUE(SamePixels(control.face, LibraryFace(row.face)))
                << "face " << row.face << ": " << control.face.width << " wide, the library's "
                << LibraryFace(row.face).width;
            EXPECT_EQ(control.tag, row.tag);
        }
        EXPECT_EQ(ListOf(host, kServicesBar, 7),
                  (std::vector<std::string>{"Tarvex - None", "Tarvex - In Office", "Tarvex - Out of Office",
                                            "Tarvex - Busy", "Tarvex - Unavailable"}));
        EXPECT_EQ(TextOf(host, kCallControlBar, 2), "Dial Number");
        EndOutlook();
    }
}

// The controls gated by a feature are hidden when the server hides every feature, and when there
// is no server at all; the others show (the blocking button never does).
TEST_F(kiRoOLAddinBarsHostTest, HiddenFeaturesOrNoServerHideExactlyTheGatedControls)
{
    const std::vector<bool> servicesShown{true,  true,  true,  false, false, false, false, false, false,
                                          false, false, false, false, false, false, false, false, false};
    for (const bool withServer : {true, false}) {
        SCOPED_TRACE(withServer ? "the server hides every feature" : "no server");
        if (withServer) {
            HideEveryFeature();
        } else {
            const LONG server = m_control.ProcessId();
            m_control.Release();
            ASSERT_TRUE(Eventually([&] { return ProcessEnded(server); }));
            ASSERT_EQ(testing_fake_sp::UnregisterFakeServerProgram(), S_OK);
        }
        COutlookHost &host = StartOutlook({kVersion14});
        for (LONG index = 1; index <= 18; ++index)
            EXPECT_EQ(ReadControl(host, kServicesBar, index).visible, servicesShown[index - 1]) << index;
        for (LONG index = 1; index <= 9; ++index)
            EXPECT_FALSE(ReadControl(host, kCallControlBar, index).visible) << index;
        for (LONG inPopup = 1; inPopup <= 3; ++inPopup)
            EXPECT_TRUE(ReadControl(host, kCallControlBar, 1, inPopup).visible) << "dial button " << inPopup;
        EndOutlook();
    }
}

// The installation's links: a caption "EMPTY" or none gives no button; each link's tag carries its
// number from 0 and its face comes from the file numbered from 1; a click reaches the links'
// handler. The pop-up takes the branding's caption and tooltip.
TEST_F(kiRoOLAddinBarsHostTest, WebLinksComeFromTheInstallationWithTheirTagsAndFaces)
{
    testing_support::SeedRegistry(
        "[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings\\Custom\\Links]\n"
        "\"logoText\"=\"Acme\"\n\"logoToolTip\"=\"Acme links\"\n"
        "\"webpageText1\"=\"Portal\"\n\"webpageIsNewGroup1\"=dword:00000001\n"
        "\"webpageText2\"=\"EMPTY\"\n\"webpageText4\"=\"Docs\"\n");
    const std::string faceFile = ConfFile("Webpage_icon1.bmp");
    testing_support::WriteFileText(faceFile, face_testing::BitmapFile(0x20, 0x80, 0xC0));
    SPixels fileFace;
    const auto bitmap = static_cast<HBITMAP>(
        LoadImage(nullptr, faceFile.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_LOADMAP3DCOLORS));
    GetBitmapPixels(bitmap, &fileFace);
    DeleteObject(bitmap);

    COutlookHost &host = StartOutlook({kVersion14});
    const SControl popup = ReadControl(host, kServicesBar, 18);
    EXPECT_TRUE(popup.enabled);
    EXPECT_EQ(popup.caption, "Acme");
    EXPECT_EQ(popup.tooltip, "Acme links");

    struct SLink {
        LONG inPopup;
        const char *caption;
        const char *tag;
        bool beginGroup;
        const SPixels *face;
    };
    const SPixels none;
    for (const SLink &link : {SLink{1, "Portal", "0: WebPageURL", true, &fileFace},
                              SLink{2, "Docs", "3: WebPageURL", false, &none}}) {
        SCOPED_TRACE(link.caption);
        const SControl button = ReadControl(host, kServicesBar, 18, link.inPopup);
        EXPECT_TRUE(button.visible && button.enabled);
        EXPECT_EQ(button.caption, link.caption);
        EXPECT_EQ(button.tag, link.tag);
        EXPECT_EQ(button.beginGroup, link.beginGroup);
        EXPECT_EQ(button.style, msoButtonIconAndCaption);
        EXPECT_TRUE(SamePixels(button.face, *link.face));
    }
    host.Run([&] {
        EXPECT_EQ(CComQIPtr<CommandBarPopup>(FindBar(host, kServicesBar)->GetControls()->GetItem(18).p())
                      ->GetControls()
                      ->GetCount(),
                  2);
    });
    EXPECT_TRUE(host.ClickControl(false, 1, kServicesBar, "Docs"));
    EXPECT_EQ(Occurrences(Log(), Entry("OnLogoButtonClick", "Begin")), 1);

    host.Quit();
    EXPECT_EQ(Occurrences(Log(), Entry("AddToolbarButtons", "DispUnAdvise")), 2) << "one for each link";
}

// Each bar's stored visibility and place: 1 hides (only 0xFFFFFFFF or nothing shows); a floating
// place without a stored width keeps Outlook's size; without a stored Left the bar goes to the left
// of the last row at the top, whatever else is stored.
TEST_F(kiRoOLAddinBarsHostTest, EachBarComesBackShownAndPlacedAsStored)
{
    const std::string history = "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\History]\n";
    struct SCase {
        const char *name;
        std::string seed;
        bool servicesShown;
        bool callControlShown;
    };
    // In this order: each case stores over the one before.
    const std::vector<SCase> cases{
        {"nothing stored", "", true, true},
        {"services stored 1", "\"visibleOLSToolbar\"=dword:00000001\n", false, true},
        {"both stored shown and hidden",
         "\"visibleOLSToolbar\"=dword:ffffffff\n\"visibleOLCCToolbar\"=dword:00000000\n", true, false},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.seed.empty())
            testing_support::SeedRegistry(history + c.seed);
        COutlookHost &host = StartOutlook({kVersion14});
        EXPECT_EQ(ReadBar(host, kServicesBar).visible, c.servicesShown);
        EXPECT_EQ(ReadBar(host, kCallControlBar).visible, c.callControlShown);
        EndOutlook();
    }

    // The services bar floats where stored, with no width stored (a height alone does not count);
    // the call-control bar's stored place lacks its Left.
    testing_support::SeedRegistry(history +
                                  "\"olSToolbarLeft\"=dword:0000012c\n\"olSToolbarTop\"=dword:000000c8\n"
                                  "\"olSToolbarPosition\"=dword:00000004\n"
                                  "\"olSToolbarRowIndex\"=dword:00000001\n"
                                  "\"olSToolbarHeight\"=dword:0000003c\n"
                                  "\"olCCToolbarTop\"=dword:00000032\n"
                                  "\"olCCToolbarPosition\"=dword:00000003\n"
                                  "\"olCCToolbarRowIndex\"=dword:00000002\n");
    COutlookHost &host = StartOutlook({kVersion14});
    const SBar services = ReadBar(host, kServicesBar);
    EXPECT_EQ(services.position, msoBarFloating);
    EXPECT_EQ(services.left, 300);
    EXPECT_EQ(services.top, 200);
    const SBar callControl = ReadBar(host, kCallControlBar);
    EXPECT_EQ(callControl.position, msoBarTop);
    LONG lastRow = 0;
    host.Run([&] {
        lastRow =
            static_cast<outlook_host::COfficeCommandBars *>(BarsOf(host).p())->LastRow(msoBarTop, nullptr);
    });
    EXPECT_EQ(callControl.rowIndex, lastRow);
    const std::vector<std::string> records = Records();
    EXPECT_FALSE(Has(records, std::string("Width ") + kServicesBar + " = 60"));
    for (const std::string &record : records) {
        EXPECT_NE(record.rfind(std::string("Width ") + kServicesBar + " =", 0), 0u) << "Outlook's size kept";
        EXPECT_NE(record.rfind(std::string("Height ") + kServicesBar + " =", 0), 0u) << "Outlook's size kept";
    }
    EXPECT_TRUE(Has(records, std::string("Left ") + kCallControlBar + " = 0"));
    EXPECT_TRUE(Has(records, std::string("RowIndex ") + kCallControlBar + " = -1"));
}

// The server's histories in the boxes: an entry longer than an item is cut to 255 UTF-16 units,
// never inside a character; the boxes then show their own texts, disabled.
TEST_F(kiRoOLAddinBarsHostTest, HistoriesAreListedCutToAnItemAndTheBoxesShowTheirTexts)
{
    const std::string longNumber(300, '5');
    const std::string longSearch = std::string(254, 'a') + "\xF0\x9F\x98\x80" + "tail"; // 254 + 2 units + 4
    ASSERT_EQ(m_control.Script("dial-mru " + longNumber + "|12345\nsearch-mru " + longSearch + "|bob\n"), "");
    COutlookHost &host = StartOutlook({kVersion14});
    EXPECT_EQ(ListOf(host, kCallControlBar, 2), (std::vector<std::string>{std::string(255, '5'), "12345"}));
    EXPECT_EQ(ListOf(host, kServicesBar, 17), (std::vector<std::string>{std::string(254, 'a'), "bob"}));
    EXPECT_EQ(TextOf(host, kServicesBar, 17), "Search");
    EXPECT_FALSE(ReadControl(host, kServicesBar, 17).enabled);
    EXPECT_EQ(TextOf(host, kCallControlBar, 2), "Dial Number");
}

// Disconnected and connected again in the same Outlook run, the add-in finds its bars by name and
// shows one set of controls, and a click reaches one handler.
TEST_F(kiRoOLAddinBarsHostTest, ASecondConnectionShowsOneSetOfControlsAndOneHandlerPerClick)
{
    testing_support::SeedRegistry(
        "[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings\\Custom\\Links]\n"
        "\"webpageText1\"=\"Portal\"\n");
    COutlookHost &host = StartOutlook({kVersion14});
    ASSERT_EQ(host.DisconnectAddIn(kProgId), S_OK);
    ASSERT_EQ(host.ConnectAddIn(kProgId), S_OK);
    EXPECT_TRUE(Has(Records(), std::string(kRecordPrefix) + "OnConnection 0 0x00000000"));
    EXPECT_EQ(ReadBar(host, kServicesBar).controls, 18);
    EXPECT_EQ(ReadBar(host, kCallControlBar).controls, 9);
    host.Run([&] {
        CComPtr<CommandBars> bars = BarsOf(host);
        LONG ours = 0;
        for (LONG index = 1; index <= bars->GetCount(); ++index) {
            const std::string name(bars->GetItem(index)->GetName());
            ours += name == kServicesBar || name == kCallControlBar;
        }
        EXPECT_EQ(ours, 2);
    });
    EXPECT_TRUE(host.ClickControl(false, 1, kServicesBar, "Portal"));
    EXPECT_EQ(Occurrences(Log(), Entry("OnLogoButtonClick", "Begin")), 1);
}

// An explorer whose command bars cannot be had builds nothing and calls nothing through them; a
// failing addition of a control ends the connection as its failure, logged.
TEST_F(kiRoOLAddinBarsHostTest, WithoutCommandBarsOrWithAFailingAddNothingIsBuiltAndTheConnectionFails)
{
    struct SCase {
        const char *name;
        const char *fault;
        const char *logged;
    };
    for (const SCase &c :
         {SCase{"no command bars", "fail CommandBars", "AddToolbarButtons0\n0: End"},
          SCase{"a failing Add", "fail Add", "AddToolbarButtons\n0: COM error 0x80004005"}}) {
        SCOPED_TRACE(c.name);
        COutlookHost &host = StartOutlook({kVersion14, c.fault});
        EXPECT_TRUE(Has(Records(), std::string(kRecordPrefix) + "OnConnection 1 0x80004005"));
        const std::string log = Log();
        EXPECT_NE(log.find(Entry("OnConnection2", "End")), std::string::npos) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(log.find("Starting SP Keep Alive thread"), std::string::npos);
        outlook_host::Files().SetSwitches({kVersion14});
        EXPECT_EQ(ReadBar(host, kCallControlBar).found, false);
        EndOutlook();
    }
}

// Outlook 9 pastes the faces through the clipboard: what the user had there comes back, and while
// another program holds it the buttons stay without faces and its data is left alone.
TEST_F(kiRoOLAddinBarsHostTest, Outlook9KeepsTheUsersClipboardAndLeavesOneHeldElsewhere)
{
    using face_testing::ClipboardText;
    ASSERT_TRUE(face_testing::PutClipboardText("the user's text"));
    StartOutlook({kVersion9});
    EXPECT_EQ(ClipboardText(), "the user's text");
    EndOutlook();

    platform::HoldClipboardElsewhere(true);
    COutlookHost &host = StartOutlook({kVersion9});
    EXPECT_TRUE(ReadControl(host, kServicesBar, 2).face.bgra.empty()) << "no face";
    EXPECT_EQ(ReadBar(host, kServicesBar).protection, msoBarNoCustomize);
    EndOutlook();
    platform::HoldClipboardElsewhere(false);
    EXPECT_EQ(ClipboardText(), "the user's text");
}

// A face Outlook refuses: Outlook 14 refusing the picture leaves the buttons bare and the
// connection goes on; Outlook 9 failing the paste ends the connection, with the user's clipboard
// and the bar's protection put back.
TEST_F(kiRoOLAddinBarsHostTest, AFaceOutlookRefusesLeavesTheButtonBareOrEndsTheConnection)
{
    ASSERT_TRUE(face_testing::PutClipboardText("the user's text"));
    {
        COutlookHost &host = StartOutlook({kVersion14, "fail Picture"});
        EXPECT_TRUE(Has(Records(), std::string(kRecordPrefix) + "OnConnection 1 0x00000000"));
        EXPECT_NE(Log().find("put_Picture failed!"), std::string::npos);
        outlook_host::Files().SetSwitches({kVersion14});
        EXPECT_TRUE(ReadControl(host, kServicesBar, 2).face.bgra.empty());
        EndOutlook();
    }
    COutlookHost &host = StartOutlook({kVersion9, "fail PasteFace"});
    EXPECT_TRUE(Has(Records(), std::string(kRecordPrefix) + "OnConnection 1 0x80004005"));
    EXPECT_NE(Log().find(Entry("OnConnection2", "End")), std::string::npos);
    outlook_host::Files().SetSwitches({kVersion9});
    EXPECT_EQ(ReadBar(host, kServicesBar).protection, msoBarNoCustomize);
    EXPECT_EQ(face_testing::ClipboardText(), "the user's text");
}

// A user-interface language with a Windows language id becomes the locale of Outlook's thread
// while the bars are built; English keeps the thread's own.
TEST_F(kiRoOLAddinBarsHostTest, TheUsersLanguageBecomesTheThreadLocale)
{
    LCID english = 0;
    {
        COutlookHost &host = StartOutlook({kVersion14});
        host.Run([&] { english = GetThreadLocale(); });
        EndOutlook();
    }
    EXPECT_NE(english, 2052u);
    testing_support::SeedRegistry("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
                                  "\"langExt\"=\"zh_CN\"\n");
    COutlookHost &host = StartOutlook({kVersion14});
    LCID locale = 0;
    host.Run([&] { locale = GetThreadLocale(); });
    EXPECT_EQ(locale, 2052u);
}

} // namespace addin_host_test
