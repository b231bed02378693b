// The faces of the add-in's buttons on a bar of the Outlook stand-in: from the library's bitmaps
// or the installation's files, set as a picture from Outlook 10 on and pasted through the
// clipboard before, the user's clipboard and the bar's protection kept on every way out.
#include "outlook_addin/ButtonFaces.h"

#include "hosts/outlook/OfficeCommandBars.h"
#include "hosts/outlook/OutlookFiles.h"
#include "tests/outlook_addin/FaceTesting.h"
#include "tests/outlook_addin/StandInRecords.h"

#include "core/Folders.h"
#include "core/Logger.h"

#include "platform/com/CoApi.h"
#include "platform/com/ComQIPtr.h"
#include "platform/image/Image.h"
#include "platform/resources/Resources.h"
#include "platform/ui/BitmapPixels.h"
#include "platform/ui/Clipboard.h"

#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace button_faces_test {

using outlook_host::COfficeCommandBars;
using Lines = std::vector<std::string>;

constexpr UINT kServiceFace = 139;
constexpr const char *kLog = "faces_test_log.txt";

class ButtonFacesTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        RegisterCommandBarTypes();
        SetBaseDirectory(StateRootPath() + "/install");
        SetLogOptions(0, 1 << 20);
        OpenLogFile(kLog);
        m_bars.Attach(new COfficeCommandBars());
        m_bar = static_cast<CommandBars &>(*m_bars).Add(_bstr_t("Bar"), msoBarTop, true);
        m_bar->PutProtection(msoBarNoCustomize);
        CComPtr<CommandBarControl> control = m_bar->GetControls()->Add(msoControlButton, true);
        control->PutCaption(_bstr_t("Services"));
        ASSERT_EQ(control->QueryInterface(_CommandBarButton::Iid, reinterpret_cast<void **>(&m_button)),
                  S_OK);
    }
    void TearDown() override
    {
        outlook_host::Files().SetSwitches({});
        platform::HoldClipboardElsewhere(false);
        m_button.Release();
        m_bar.Release();
        m_bars->Close();
        m_bars.Release();
        CloseLogFile();
        CoUninitialize();
    }

    // The button's face as its picture gives it; empty without one.
    SPixels Face()
    {
        SPixels pixels;
        CComQIPtr<IPicture> picture(m_button->GetPicture());
        OLE_HANDLE handle = 0;
        if (picture && SUCCEEDED(picture->get_Handle(&handle)))
            GetBitmapPixels(reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(handle)), &pixels);
        return pixels;
    }
    // The pixels of a bitmap resource of this program, as the faces load them.
    static SPixels Resource(UINT id)
    {
        const auto bitmap = static_cast<HBITMAP>(
            LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(id), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
        SPixels pixels;
        GetBitmapPixels(bitmap, &pixels);
        DeleteObject(bitmap);
        return pixels;
    }
    // A 16 x 16 bitmap file of one colour in the conf folder.
    static void WriteFaceFile(const std::string &name, std::uint8_t red, std::uint8_t green,
                              std::uint8_t blue)
    {
        testing_support::WriteFileText(GetConfFilePath(name), face_testing::BitmapFile(red, green, blue));
    }
    static std::string Log() { return testing_support::ReadFileText(GetLogFilePath(kLog)); }
    static std::size_t RecordCount() { return standin_records::RecordCount(); }
    // The records since `from` that change the bar or the button.
    static Lines ChangesSince(std::size_t from)
    {
        return standin_records::RecordsSince(from, {"Protection Bar =", "Picture =", "PasteFace"});
    }
    static void PutText(const std::string &text) { ASSERT_TRUE(face_testing::PutClipboardText(text)); }
    static std::string ClipboardText() { return face_testing::ClipboardText(); }

    CComPtr<COfficeCommandBars> m_bars;
    CComPtr<CommandBar> m_bar;
    CComPtr<_CommandBarButton> m_button;
};

bool SamePixels(const SPixels &a, const SPixels &b)
{
    return a.width == b.width && a.height == b.height && a.bgra == b.bgra;
}

// Outlook 14 takes a picture: from the resource, from a file, or from the resource in place of a
// file that is missing or no bitmap; the bar is protected again; a bitmap that does not load and a
// refused picture leave no face.
TEST_F(ButtonFacesTest, FromOutlook10OnTheFaceIsAPicture)
{
    WriteFaceFile("Webpage_icon1.bmp", 0x20, 0x80, 0xC0);
    testing_support::WriteFileText(GetConfFilePath("Notes.bmp"), "not a bitmap");
    SPixels fromFile(16, 16, 0xFF2080C0);
    struct SCase {
        const char *name;
        const char *file; // nullptr: the resource overload
        UINT resource;
        const char *switchOn;
        bool set;
        const SPixels *face; // nullptr: none
        Lines changes;
        const char *traceEnd;
    };
    const SPixels service = Resource(kServiceFace);
    ASSERT_EQ(service.width, 16);
    const Lines pictured{"Protection Bar = 0", "Picture = Services", "Protection Bar = 1"};
    const std::vector<SCase> cases{
        {"a resource", nullptr, kServiceFace, "", true, &service, pictured, "0UpdateButtonIcon4"},
        {"a file", "Webpage_icon1.bmp", 152, "", true, &fromFile, pictured, "1UpdateButtonIcon5"},
        {"a missing file", "Service_icon.bmp", kServiceFace, "", true, &service, pictured,
         "1UpdateButtonIcon1"},
        {"a file that is no bitmap", "Notes.bmp", kServiceFace, "", true, &service, pictured,
         "1UpdateButtonIcon1"},
        {"a missing resource", nullptr, 999, "", false, nullptr, {}, "0UpdateButtonIcon3"},
        {"the picture refused", nullptr, kServiceFace, "fail Picture", false, nullptr, pictured,
         "0UpdateButtonIcon2"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        CButtonFaces faces(AfxGetInstanceHandle(), 14);
        outlook_host::Files().SetSwitches(c.switchOn[0] ? Lines{c.switchOn} : Lines{});
        const std::size_t from = RecordCount();
        const std::size_t logged = Log().size();
        const bool set = c.file ? faces.UpdateButtonIcon(m_button, c.file, c.resource)
                                : faces.UpdateButtonIcon(m_button, c.resource);
        outlook_host::Files().SetSwitches({});
        EXPECT_EQ(set, c.set);
        EXPECT_EQ(ChangesSince(from), c.changes);
        EXPECT_EQ(faces.FaceCount(), c.set ? 1u : 0u);
        if (c.face)
            EXPECT_TRUE(SamePixels(Face(), *c.face));
        EXPECT_EQ(m_bar->GetProtection(), msoBarNoCustomize);
        const std::string log = Log().substr(logged);
        EXPECT_NE(log.find(std::string("CkiRoOLAddin.") + c.traceEnd + "\n0: End"), std::string::npos) << log;
        faces.DeleteFaces();
        EXPECT_EQ(faces.FaceCount(), 0u);
    }
}

// Outlook 9 pastes the face: the user's clipboard comes back; held by another program it is left
// alone and no face is pasted; a failing paste raises after the clipboard and the bar were
// restored.
TEST_F(ButtonFacesTest, BeforeOutlook10TheFaceIsPastedAndTheClipboardKept)
{
    const SPixels service = Resource(kServiceFace);
    CButtonFaces faces(AfxGetInstanceHandle(), 9);

    PutText("Call Ann");
    std::size_t from = RecordCount();
    EXPECT_TRUE(faces.UpdateButtonIcon(m_button, kServiceFace));
    EXPECT_EQ(ChangesSince(from), (Lines{"Protection Bar = 0", "PasteFace Services", "Protection Bar = 1"}));
    EXPECT_TRUE(SamePixels(Face(), service));
    EXPECT_EQ(ClipboardText(), "Call Ann");

    platform::HoldClipboardElsewhere(true);
    from = RecordCount();
    EXPECT_FALSE(faces.UpdateButtonIcon(m_button, 152));
    EXPECT_EQ(ChangesSince(from), (Lines{"Protection Bar = 0", "Protection Bar = 1"})) << "no paste";
    platform::HoldClipboardElsewhere(false);
    EXPECT_EQ(ClipboardText(), "Call Ann");
    EXPECT_TRUE(SamePixels(Face(), service)) << "the face before";

    outlook_host::Files().SetSwitches({"fail PasteFace"});
    EXPECT_THROW(faces.UpdateButtonIcon(m_button, 152), _com_error);
    outlook_host::Files().SetSwitches({});
    EXPECT_EQ(ClipboardText(), "Call Ann");
    EXPECT_EQ(m_bar->GetProtection(), msoBarNoCustomize);
    EXPECT_EQ(faces.FaceCount(), 1u);
}

} // namespace button_faces_test
