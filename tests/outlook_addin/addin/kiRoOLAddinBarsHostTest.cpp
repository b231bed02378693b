// The add-in's two command bars as Outlook shows them: every control's state, caption, tooltip,
// style, face and tag; the controls the server hides; the web links of the installation; each
// bar's stored visibility and place; the histories in the boxes; a second connection in the same
// Outlook run; and what a missing or failing explorer leaves.
#include "tests/outlook_addin/addin/AddinHostFixture.h"

#include "core/LanguageAndLogSettings.h"

#include "platform/com/ComQIPtr.h"
#include "platform/image/Image.h"
#include "platform/office/CommandBars.h"
#include "platform/resources/Resources.h"
#include "platform/ui/BitmapPixels.h"
#include "platform/ui/Clipboard.h"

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

bool SamePixels(const SPixels &a, const SPixels &b)
{
    return a.width == b.width && a.height == b.height && a.bgra == b.bgra;
}

// The add-in library's face bitmap (the file its resource is made of), as the faces load it;
// empty for 0.
SPixels LibraryFace(UINT id)
{
    SPixels pixels;
    if (!id)
        return pixels;
    const std::string file = std::string(QX_OUTLOOK_FACES_FOLDER) + "/face_" + std::to_string(id) + ".bmp";
    const auto bitmap = static_cast<HBITMAP>(
        LoadImage(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_LOADMAP3DCOLORS));
    GetBitmapPixels(bitmap, &pixels);
    DeleteObject(bitmap);
    return pixels;
}

// A 16 x 16 bitmap file of one colour (24 bits per pixel).
std::string BitmapFile(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    std::string file(54, '\0');
    const auto put = [&file](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = static_cast<char>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, 54 + 16 * 16 * 3, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 16, 4);
    put(22, 16, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int pixel = 0; pixel < 16 * 16; ++pixel)
        file += {static_cast<char>(blue), static_cast<char>(green), static_cast<char>(red)};
    return file;
}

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
            read = {true,           bar->GetProtection(), bar->GetVisible(),  bar->GetPosition(),
                    bar->GetLeft(), bar->GetTop(),        bar->GetWidth(),    bar->GetRowIndex(),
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
                    GetBitmapPixels(reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(handle)), &read.face);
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
        for (int feature : {50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70,
                            71, 78})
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
    // clang-format off
    const std::vector<SRow> rows{
        {{S, 1, 0}, B, true, true, false, "", "", 3, 155, "kiRo Services: LOGIN"},
        {{S, 2, 0}, B, true, true, true, "", "Options", 3, 136, "kiRo Services: OPTIONS"},
        {{S, 3, 0}, B, true, false, true, "Services", "Services", 3, 139, "kiRo Services: SERVICES"},
        {{S, 4, 0}, P, true, true, true, "Anywhere", "Anywhere", -1, 0, "kiRo Services: QX ANYWHERE"},
        {{S, 5, 0}, B, true, false, true, "", "Remote Office", 3, 145, "kiRo Services: REMOTE OFFICE"},
        {{S, 6, 0}, B, true, false, true, "", "Simultaneous Ring", 3, 249, "kiRo Services: CLIDB"},
        {{S, 7, 0}, D, true, true, true, "", "Tarvex Express", -1, 0, "kiRo Services: TARVEX EXPRESS"},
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
        {{C, 3, 0}, B, true, true, false, "", "Answer", 3, 178, "kiRo Call Control : ANSWER"},
        {{C, 4, 0}, B, true, true, false, "", "Hold", 3, 179, "kiRo Call Control : HOLD"},
        {{C, 5, 0}, B, true, true, false, "", "Voicemail Transfer", 3, 183, "kiRo Call Control : VM TRANSFER"},
        {{C, 6, 0}, B, true, true, false, "", "Transfer", 3, 180, "kiRo Call Control : TRANSFER"},
        {{C, 7, 0}, B, true, false, false, "", "Conference", 3, 182, "kiRo Call Control : CONFERENCE"},
        {{C, 8, 0}, B, true, true, false, "", "End", 3, 184, "kiRo Call Control : END"},
        {{C, 9, 0}, D, true, true, false, "", "Call Lines", -1, 0, "kiRo Call Control : LINES"},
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
            SCOPED_TRACE(testing::Message() << row.place.bar << " " << row.place.index << "." << row.place.inPopup);
            const SControl control = ReadControl(host, row.place.bar, row.place.index, row.place.inPopup);
            EXPECT_EQ(control.type, row.type);
            EXPECT_EQ(control.visible, row.visible);
            EXPECT_EQ(control.enabled, row.enabled);
            EXPECT_EQ(control.beginGroup, row.beginGroup);
            EXPECT_EQ(control.caption, row.caption);
            EXPECT_EQ(control.tooltip, row.tooltip);
            EXPECT_EQ(control.style, row.style);
            EXPECT_TRUE(SamePixels(control.face, LibraryFace(row.face))) << "face " << row.face << ": " << control.face.width << " wide, the library's " << LibraryFace(row.face).width;
            EXPECT_EQ(control.tag, row.tag);
        }
        EXPECT_EQ(ListOf(host, kServicesBar, 7),
                  (std::vector<std::string>{"Tarvex - None", "Tarvex - In Office", "Tarvex - Out of Office",
                                            "Tarvex - Busy", "Tarvex - Unavailable"}));
        EXPECT_EQ(TextOf(host, kCallControlBar, 2), "Dial Number");
        EndOutlook();
    }
}

} // namespace addin_host_test
