// The incoming-call popup against the test popup control: the text it shows, the properties and
// button strip it hands the control, its buttons' places and flags, the popup list, and where the
// images come from.

#include "tests/server_process/PopupFixture.h"

#include "platform/ui/BitmapPixels.h"
#include "platform/win/TextConversion.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <memory>

namespace popup_test {
namespace {

// These tests drive real popup objects against a test control that records the calls it receives,
// so the expectations concern what reaches the control as well as what the popup reports. Most
// cases build a contact, have the fixture's manager create a popup from it, call Create and then
// read the control's log or picture. Create sends the properties and the button strip, Show sends
// the text, and Close must come while the control exists to have an effect. The image tests
// compare pixels with files in the conf folder, which one test alters to force the built-in
// images.
CQXContact Contact(const std::u16string &name, const std::string &category, const std::string &phone)
{
    CQXContact contact;
    contact.SetFullName(name);
    // An empty argument leaves the attribute unset, so the "" rows below test a contact without
    // that attribute rather than one holding an empty value.
    if (!category.empty())
        contact.SetAttribute("CallCategory", category);
    if (!phone.empty())
        contact.SetAttribute("DefaultPhone", phone);
    return contact;
}

// The path is UTF-8 and is converted because GDI+ takes UTF-16 names. The caller owns the bitmap.
std::unique_ptr<Gdiplus::Bitmap> LoadFile(const std::string &path)
{
    return std::unique_ptr<Gdiplus::Bitmap>(Gdiplus::Bitmap::FromFile(Utf8ToUtf16(path).c_str()));
}

// Returns the pixel as packed ARGB with alpha in the top eight bits, which is why the strip test
// can read the opacity with a shift by 24.
std::uint32_t PixelOf(Gdiplus::Bitmap &image, int x, int y)
{
    Gdiplus::Color color;
    image.GetPixel(x, y, &color);
    return color.GetValue();
}

// A reference is decoded only when it is decimal, closed by ";" and at most eight characters long,
// counting "&#" and ";". The value is then cut to one UTF-16 unit: 70000 is 0x11170, which leaves
// 0x1170. A rejected candidate is kept whole, so the valid "&#66;" inside "&#65&#66;" is not
// decoded by itself.
TEST(DecodeHtmlEntitiesTest, DecimalReferencesBecomeTheirCharacterAndEverythingElseStays)
{
    const struct {
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {u"&#65;", u"A"},
        {u"J&#246;rg &#38; Co", u"J\u00F6rg & Co"},
        {u"&#20013;&#25991;", u"\u4E2D\u6587"},
        {u"&#65", u"&#65"},                // no ";"
        {u"&#x41;", u"&#x41;"},            // hexadecimal
        {u"&#0;", u"&#0;"},                // value 0
        {u"&#;", u"&#;"},                  // too short
        {u"&#123456;x", u"&#123456;x"},    // nine characters
        {u"&#70000;", u"\u1170"},          // eight characters: the low 16 bits of 70000
        {u"&#65&#66;", u"&#65&#66;"},      // the candidate runs to the first ";"
        {u"a&#66;b&#67;c", u"aBbCc"},
        {u"no references", u"no references"},
        {u"", u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeHtmlEntities(c.in), c.out) << Utf16ToUtf8(c.in);
}

// The text has a heading, a name line and a number line. With neither name nor category the number
// moves up and the last line stays empty, but a category alone still makes a name line, " (Home)".
// A missing number becomes "Number Withheld" on whichever line the number would have had.
TEST_F(PopupTest, ThePopupShowsTheDirectionNameCategoryAndNumber)
{
    // Personality 1 gives the outgoing heading, 0 and 2 the incoming one. Names are cut at 20
    // UTF-16 units: 19 letters plus an emoji need 21, so the emoji goes, while 18 letters plus an
    // emoji need exactly 20 and it stays.
    const struct {
        int personality;
        std::u16string name;
        std::string category;
        std::string phone;
        std::string text;
    } cases[] = {
        {2, u"Bob Smith", "", "5550", "Incoming Call:\nBob Smith\n5550"},
        {0, u"Bob Smith", "", "5550", "Incoming Call:\nBob Smith\n5550"},
        {1, u"Bob Smith", "", "5550", "Outgoing Call:\nBob Smith\n5550"},
        {2, u"Bob Smith", "Mobile", "5550", "Incoming Call:\nBob Smith (Mobile)\n5550"},
        {2, u"", "Home", "5550", "Incoming Call:\n (Home)\n5550"},
        {2, u"ABCDEFGHIJKLMNOPQRST", "", "5550", "Incoming Call:\nABCDEFGHIJKLMNOPQRST\n5550"},
        {2, u"ABCDEFGHIJKLMNOPQRSTU", "", "5550", "Incoming Call:\nABCDEFGHIJKLMNOPQRST...\n5550"},
        {2, u"&#65;nn", "", "5550", "Incoming Call:\nAnn\n5550"},
        {2, u"&#65nn", "", "5550", "Incoming Call:\n&#65nn\n5550"},
        {2, u"&#x41;nn", "", "5550", "Incoming Call:\n&#x41;nn\n5550"},
        // The cut counts the decoded name.
        {2, u"&#65;BCDEFGHIJKLMNOPQRSTU", "", "1", "Incoming Call:\nABCDEFGHIJKLMNOPQRST...\n1"},
        {2, u"\u674E\u5C0F\u9F99", "", "5550", "Incoming Call:\n\u674E\u5C0F\u9F99\n5550"},
        // The cut never splits a character: an emoji (two UTF-16 units) or a letter with its
        // accent that would cross it is left out whole; one that fits is kept whole.
        {2, u"ABCDEFGHIJKLMNOPQRS\U0001F600T", "", "1", "Incoming Call:\nABCDEFGHIJKLMNOPQRS...\n1"},
        {2, u"ABCDEFGHIJKLMNOPQR\U0001F600ST", "", "1", "Incoming Call:\nABCDEFGHIJKLMNOPQR\U0001F600...\n1"},
        {2, u"ABCDEFGHIJKLMNOPQRSe\u0301T", "", "1", "Incoming Call:\nABCDEFGHIJKLMNOPQRS...\n1"},
        {2, u"", "", "5550", "Incoming Call:\n5550\n"},
        {2, u"", "", "", "Incoming Call:\nNumber Withheld\n"},
        {2, u"Bob", "", "", "Incoming Call:\nBob\nNumber Withheld"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.name) + " / " + c.category + " / " + c.phone);
        std::unique_ptr<CCallPopup> popup(
            Manager().CreatePopup(c.personality, Contact(c.name, c.category, c.phone), "call-1", false, false, false,
                                  nullptr));
        ASSERT_TRUE(popup->Create());
        popup->Show();
        // Create has already logged its property calls, so the log is filtered down to the Show
        // call.
        const std::vector<SPopupCall> shown = CallsOf(TestControlOf(popup.get()), kShow);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].values, (std::vector<std::string>{c.text, "call-1", "0", "0"}));
        // The types are checked apart from the values because the log holds values as text, where
        // a number and a string "0" would look alike.
        EXPECT_EQ(shown[0].types, (std::vector<VARTYPE>{VT_BSTR, VT_BSTR, VT_I4, VT_I4}));
    }
}

TEST_F(PopupTest, TheControlGetsItsPropertiesInOrderThenTheStripByReference)
{
    // No Show call is made here, so the log holds just what Create sends.
    std::unique_ptr<CCallPopup> popup(
        Manager().CreatePopup(2, Contact(u"Bob", "", "5550"), "call-1", true, true, true, nullptr));
    ASSERT_TRUE(popup->Create());
    CComPtr<IPopupControlTest> test = TestControlOf(popup.get());
    ASSERT_TRUE(test);
    EXPECT_EQ(popup->GetControl()->GetDlgCtrlID(), 1016);
    EXPECT_EQ(popup->GetControl()->GetParent(), &m_parent);
    // The mask keeps the general window style bits and drops the low half, which belongs to the
    // control class. 0x50000000 is WS_CHILD (0x40000000) plus WS_VISIBLE (0x10000000).
    EXPECT_EQ(popup->GetControl()->GetStyle() & 0xFFFF0000u, 0x50000000u);

    // The rows are compared by position, so a reordered, added or dropped property in Create fails
    // the test. 253 and 92 match the width and height of the picture in the strip test.
    const struct {
        WORD kind;
        DISPID dispid;
        VARTYPE type;
        std::string value;
    } expected[] = {
        {DISPATCH_PROPERTYPUT, 0x6803001C, VT_I4, "0"},         {DISPATCH_PROPERTYPUT, 0x68030016, VT_BOOL, "true"},
        {DISPATCH_PROPERTYPUT, 0x6803001E, VT_BOOL, "false"},   {DISPATCH_PROPERTYPUT, 0x68030001, VT_UI4, "3425096"},
        {DISPATCH_PROPERTYPUT, 0x68030004, VT_UI4, "16777215"}, {DISPATCH_PROPERTYPUT, 0x68030018, VT_I4, "7"},
        {DISPATCH_PROPERTYPUT, 0x6803000B, VT_I4, "0"},         {DISPATCH_PROPERTYPUT, 0x6803001D, VT_BOOL, "false"},
        {DISPATCH_PROPERTYPUT, 0x6803000A, VT_I4, "253"},       {DISPATCH_PROPERTYPUT, 0x68030009, VT_I4, "92"},
        {DISPATCH_PROPERTYPUTREF, 0x68030007, VT_DISPATCH, "object"},
    };
    const std::vector<SPopupCall> calls = test->Calls();
    ASSERT_EQ(calls.size(), std::size(expected));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].kind, expected[i].kind);
        EXPECT_EQ(calls[i].dispid, expected[i].dispid);
        EXPECT_EQ(calls[i].types, std::vector<VARTYPE>{expected[i].type});
        EXPECT_EQ(calls[i].values, std::vector<std::string>{expected[i].value});
    }

    popup->Close();
    EXPECT_EQ(CallsOf(test, kClose).size(), 1u);
    // The local reference in test keeps the control object alive after the popup is gone, so its
    // last OLE call can still be read.
    popup.reset();
    EXPECT_EQ(test->OleCalls().back(), "SetClientSite null") << "deleting the popup ends its control";
}

// The strip of a popup shows each button's enabled or disabled image at its place, over the
// background; a popup made later with other flags changes nothing of it.
TEST_F(PopupTest, TheStripShowsEachButtonsOwnImageAtItsPlace)
{
    const std::string conf = GetConfFilePath("");
    const auto background = LoadFile(conf + "popup_back.png");
    // The position in this table is the button index that IsButtonEnabled and HitTest use. Right
    // and bottom are exclusive, so 10 to 26 makes a button 16 pixels wide.
    const struct {
        const char *name;
        RECT rect;
    } buttons[] = {
        {"vm", {10, 7, 26, 23}},   {"webpop", {40, 7, 56, 23}},   {"vcard", {70, 7, 86, 23}},
        {"end", {100, 7, 116, 23}}, {"close", {230, 7, 246, 23}},
    };
    // voice mail on, web pop off, vCard on; a second popup with every flag flipped comes first
    // to the window, as when two calls ring at once.
    std::unique_ptr<CCallPopup> first(
        Manager().CreatePopup(2, Contact(u"Ann", "", "1"), "call-1", true, false, true, nullptr));
    std::unique_ptr<CCallPopup> second(
        Manager().CreatePopup(2, Contact(u"Bob", "", "2"), "call-2", false, true, false, nullptr));
    ASSERT_TRUE(second->Create());
    ASSERT_TRUE(first->Create());
    // The first three entries repeat the flags given to CreatePopup in the same order. The end and
    // close buttons have no flag and are enabled in both popups.
    const bool firstEnabled[] = {true, false, true, true, true};
    const bool secondEnabled[] = {false, true, false, true, true};
    // std::pair deduces its types by value, so each bool array becomes a pointer and both pairs
    // have the same type, as the braced list requires.
    for (const auto &[popup, enabled] : {std::pair{first.get(), firstEnabled}, std::pair{second.get(), secondEnabled}}) {
        SCOPED_TRACE(popup->GetCallId());
        SPopupPicture picture;
        ASSERT_TRUE(TestControlOf(popup)->Picture(&picture));
        ASSERT_EQ(picture.fromHandle.width, 253);
        ASSERT_EQ(picture.fromHandle.height, 92);
        // The picture is read in two ways, through its handle and through its file, and both must
        // show the same strip.
        for (const SPixels *pixels : {&picture.fromHandle, &picture.fromFile}) {
            EXPECT_EQ(pixels->Argb(150, 60), PixelOf(*background, 150, 60)) << "the background";
            EXPECT_EQ(pixels->Argb(28, 15), PixelOf(*background, 28, 15)) << "between two buttons";
            for (int index = 0; index < 5; ++index) {
                SCOPED_TRACE(buttons[index].name);
                EXPECT_EQ(popup->IsButtonEnabled(index), enabled[index]);
                const std::string prefix = conf + "popup_" + buttons[index].name;
                auto shown = LoadFile(prefix + (enabled[index] ? "_enabled.png" : "_disabled.png"));
                auto other = LoadFile(prefix + (enabled[index] ? "_disabled.png" : "_enabled.png"));
                // The centre is opaque in every button image and tells the two apart.
                ASSERT_EQ(PixelOf(*shown, 4, 4) >> 24, 0xFFu);
                EXPECT_EQ(pixels->Argb(buttons[index].rect.left + 4, buttons[index].rect.top + 4), PixelOf(*shown, 4, 4));
                EXPECT_NE(PixelOf(*shown, 4, 4), PixelOf(*other, 4, 4));
            }
        }
    }
}

TEST_F(PopupTest, ARightToLeftUserInterfaceGivesTheControlItsRightToLeftStyle)
{
    // The extra style bit, 0x00400000, needs both the "custom" language and rtlSupport 1; either
    // one without the other leaves the plain style.
    const struct {
        const char *language;
        DWORD rtlSupport;
        DWORD style;
    } cases[] = {{"custom", 1, 0x50400000u}, {"custom", 0, 0x50000000u}, {"en_US", 1, 0x50000000u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.rtlSupport));
        // The settings are seeded before the popup is made, and each pass replaces the values of
        // the last. A dword takes eight hexadecimal digits, seven zeros and the value here, so
        // rtlSupport must stay a single digit.
        testing_support::SeedRegistry("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n\"langExt\"=\"" +
                                      std::string(c.language) + "\"\n\"rtlSupport\"=dword:0000000" +
                                      std::to_string(c.rtlSupport) + "\n");
        std::unique_ptr<CCallPopup> popup(
            Manager().CreatePopup(2, Contact(u"Bob", "", "5550"), "call-1", false, false, false, nullptr));
        ASSERT_TRUE(popup->Create());
        EXPECT_EQ(popup->GetControl()->GetStyle() & 0xFFFF0000u, c.style);
    }
}

TEST_F(PopupTest, HitTestFindsTheButtonUnderThePointWithoutItsRightAndBottomEdges)
{
    // Create is not called: hit testing and the button flags work without a control.
    std::unique_ptr<CCallPopup> popup(
        Manager().CreatePopup(2, Contact(u"Bob", "", "5550"), "call-1", false, true, false, nullptr));
    // Button 0 covers x from 10 to 25 and y from 7 to 22, so 26 and 23 already miss. It is
    // disabled here and still found, so a caller must ask IsButtonEnabled before acting on a hit.
    const struct {
        int x, y;
        int index;
    } cases[] = {
        {10, 7, 0},   {25, 22, 0},  {26, 7, -1},  {10, 23, -1}, {9, 7, -1},  {10, 6, -1}, {40, 7, 1},
        {55, 22, 1},  {70, 10, 2},  {100, 10, 3}, {115, 22, 3}, {230, 7, 4}, {245, 22, 4}, {246, 22, -1},
        {150, 60, -1}, {0, 0, -1},   {-5, -5, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(popup->HitTest(c.x, c.y), c.index) << c.x << ", " << c.y;
    EXPECT_FALSE(popup->IsButtonEnabled(0));
    EXPECT_TRUE(popup->IsButtonEnabled(1));
    EXPECT_TRUE(popup->IsButtonEnabled(3));
    EXPECT_TRUE(popup->IsButtonEnabled(4));
    EXPECT_FALSE(popup->IsButtonEnabled(5)) << "no such button";
    EXPECT_FALSE(popup->IsButtonEnabled(-1));
}

TEST_F(PopupTest, TheListFindsCallsIgnoringCaseAndClosesOnlyAListedPopupOfThatSerial)
{
    CCallPopupManager &manager = Manager();
    CCallPopup *first = manager.CreatePopup(2, Contact(u"Ann", "", "1"), "Call-AbC", false, false, false, nullptr);
    CCallPopup *second = manager.CreatePopup(2, Contact(u"Bob", "", "2"), "call-2", false, false, false, nullptr);
    const std::uint64_t firstSerial = first->GetSerial();
    EXPECT_NE(firstSerial, second->GetSerial());
    manager.Add(first);
    manager.Add(second);
    // A null popup is ignored and does not count as an entry.
    manager.Add(nullptr);
    EXPECT_EQ(manager.Count(), 2u);

    // The serial is an optional second result. A later close needs it together with the address to
    // name this very popup.
    std::uint64_t serial = 0;
    EXPECT_EQ(manager.FindByCallId("call-abc", &serial), first);
    EXPECT_EQ(serial, firstSerial);
    EXPECT_EQ(manager.FindByCallId("CALL-2"), second);
    EXPECT_EQ(manager.FindByCallId("call-3"), nullptr);

    // A close named with another popup's serial is stale: the address may have been reused.
    EXPECT_EQ(manager.Take(second, firstSerial), nullptr);
    EXPECT_EQ(manager.Count(), 2u);
    EXPECT_NE(manager.Take(first, firstSerial), nullptr);
    // The pointer serves only as a value to look up here, since its popup has left the list.
    EXPECT_EQ(manager.Take(first, firstSerial), nullptr) << "a second close does nothing";
    EXPECT_EQ(manager.Count(), 1u);

    manager.Remove(nullptr);
    // One popup is still listed at this point, so Clear has an entry to drop.
    manager.Clear();
    EXPECT_EQ(manager.Count(), 0u);
    EXPECT_EQ(manager.FindByCallId("call-2"), nullptr);
}

TEST_F(PopupTest, AnImageComesFromTheConfFolderElseFromTheProgram)
{
    const std::string conf = GetConfFilePath("");
    const std::string other = std::string(QX_SOURCE_DIR) + "/tests/platform/image/data/png/button_16x16.png";
    // The conf folder gets one valid but different picture, one unreadable file and one missing
    // file. The copy must be allowed to overwrite, because copy_file otherwise fails on an
    // existing target.
    std::filesystem::copy_file(other, conf + "popup_end_enabled.png", std::filesystem::copy_options::overwrite_existing);
    testing_support::WriteFileText(conf + "popup_vm_enabled.png", "not a picture");
    std::filesystem::remove(conf + "popup_back.png");

    const auto fromFile = CCallPopupManager::LoadPopupImage(135, conf + "popup_end_enabled.png");
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(PixelOf(*fromFile, 5, 5), PixelOf(*LoadFile(other), 5, 5));

    // The rows cover the three ways to reach the built-in image: a file that is not a picture, a
    // file that is absent, and no path at all.
    const struct {
        int resource;
        const char *file;
        UINT width, height;
    } builtIn[] = {{139, "popup_vm_enabled.png", 16, 16}, {9, "popup_back.png", 253, 92}, {9, "", 253, 92}};
    for (const auto &c : builtIn) {
        SCOPED_TRACE(c.resource);
        // An empty name is passed on as an empty path; prefixing it would give the conf folder
        // itself.
        const auto image = CCallPopupManager::LoadPopupImage(c.resource, *c.file ? conf + c.file : "");
        ASSERT_TRUE(image) << "the built-in image";
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
        // The comparison uses the shipped folder because the copies in the conf folder were
        // changed above.
        const auto shipped = LoadFile(kShippedConf + (*c.file ? c.file : "popup_back.png"));
        EXPECT_EQ(PixelOf(*image, 8, 8), PixelOf(*shipped, 8, 8));
    }
    EXPECT_FALSE(CCallPopupManager::LoadPopupImage(4242, conf + "missing.png")) << "neither";
    EXPECT_FALSE(CCallPopupManager::LoadPopupImage(4242, ""));
}

TEST_F(PopupTest, WithoutTheControlAPopupCannotBeCreated)
{
    // With the control's registration gone, Create has nothing to instantiate and must report
    // failure rather than leave a half-made popup.
    ASSERT_EQ(UnregisterPopupControl(), S_OK);
    std::unique_ptr<CCallPopup> popup(
        Manager().CreatePopup(2, Contact(u"Bob", "", "5550"), "call-1", false, false, false, nullptr));
    EXPECT_FALSE(popup->Create());
    EXPECT_EQ(popup->GetControl(), nullptr);
    popup->Show(); // nothing to show or close
    popup->Close();
    // The failed Create must leave no child window under the parent with the control's id.
    EXPECT_EQ(m_parent.GetDlgItem(1016), nullptr);

    CCallPopup orphan(2, CQXContact(), "call-2", nullptr, nullptr, SUserProfile{}, 99);
    EXPECT_FALSE(orphan.Create()) << "no parent";
}

} // namespace
} // namespace popup_test
