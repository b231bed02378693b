// The add-in's ribbon tab in Outlook's contact inspectors, as the Outlook stand-in asks for it,
// shows it and clicks it: the markup handed out only for a contact's opening from version 12 on, the
// tab's group and buttons with their callbacks asked by name, the buttons' state and images, a
// translated label, and what each dial button sends to qx-fake-sp.
#include "tests/outlook_addin/addin/ContactHostFixture.h"

#include "platform/office/Ribbon.h"
#include "platform/win/Bstr.h"

#include <algorithm>
#include <string_view>

namespace addin_host_test::ribbon {
namespace {

using outlook_host::EMailForm;
using outlook_host::SRibbonButton;
using outlook_host::SRibbonTab;

constexpr const char *kContactType = "Microsoft.Outlook.Contact";
constexpr const char *kTaken = "ribbon taken KiRoOL.kiRoOLAddin Microsoft.Outlook.Contact";

class kiRoOLAddinRibbonHostTest : public ContactHostTest {
protected:
    void SetUp() override
    {
        ContactHostTest::SetUp();
        StoreContacts({{"0A1B", "Ann Archer", "555 0102", "555 0101", "555 0103"},
                       {"0C2D", "Bob Baker", "555 0202", "555 0201", "555 0203"}});
    }

    // Office's question for the markup of the contact ribbon, asked of the add-in directly: the
    // markup ("" for none) and the answer; a null out pointer when `null`.
    static std::pair<HRESULT, std::string> AskMarkup(COutlookHost &host, bool null = false)
    {
        std::pair<HRESULT, std::string> answer{E_UNEXPECTED, ""};
        host.Run([&] {
            CComPtr<IDispatch> addIn = host.AddInObject(kProgId);
            CComPtr<IRibbonExtensibility> ribbon;
            if (!addIn ||
                FAILED(addIn->QueryInterface(IRibbonExtensibility::Iid, reinterpret_cast<void **>(&ribbon))))
                return;
            _bstr_t type(kContactType);
            BSTR xml = nullptr;
            answer.first = ribbon->GetCustomUI(type, null ? nullptr : &xml);
            answer.second = BstrToUtf8(xml);
            SysFreeString(xml);
        });
        return answer;
    }
    static std::vector<SRibbonButton> Buttons(const std::vector<SRibbonTab> &tabs)
    {
        std::vector<SRibbonButton> buttons;
        for (const SRibbonTab &tab : tabs)
            for (const auto &group : tab.groups)
                buttons.insert(buttons.end(), group.buttons.begin(), group.buttons.end());
        return buttons;
    }
};

} // namespace

// Version 11 has no ribbon; from 12 on only a contact's opening lets the markup out, once: the read
// mail opened first gets none, the first contact's markup serves the second contact too, and a
// question asked again after an opening gets markup only once (and none after a mail's opening).
// A null out pointer is refused.
TEST_F(kiRoOLAddinRibbonHostTest, OnlyAContactsOpeningLetsTheMarkupOutAndOnlyOnce)
{
    for (const char *version : {kOutlook11, kOutlook12, kOutlook14}) {
        SCOPED_TRACE(version);
        const bool ribbon = std::string_view(version) != kOutlook11;
        const std::size_t before = Records().size();
        COutlookHost &host = Start(version);
        host.OpenMailInspector(EMailForm::HtmlRead);
        const int ann = host.OpenContactInspector("0A1B");
        EXPECT_EQ(AskMarkup(host), std::make_pair(S_OK, std::string())) << "the host took this opening's";

        const int bob = host.OpenContactInspector("0C2D");
        const std::vector<std::string> records = RecordsFrom(before);
        EXPECT_EQ(CountOf(records, kTaken), ribbon ? 1 : 0);
        EXPECT_EQ(
            Has(records,
                "ribbon GetCustomUI KiRoOL.kiRoOLAddin Microsoft.Outlook.Mail.Read 0x00000000 no markup"),
            ribbon);
        for (const int inspector : {ann, bob})
            EXPECT_EQ(host.RibbonTabs(inspector).size(), ribbon ? 1u : 0u) << inspector;

        // Office asks once per ribbon type; asked again, Bob's opening still lets one markup out.
        const auto [answer, markup] = AskMarkup(host);
        EXPECT_EQ(answer, S_OK);
        EXPECT_EQ(markup.find("<customUI ") == 0, ribbon) << markup;
        EXPECT_EQ(AskMarkup(host), std::make_pair(S_OK, std::string())) << "once per opening";
        host.OpenContactInspector("0A1B");
        host.OpenMailInspector(EMailForm::HtmlRead);
        EXPECT_EQ(AskMarkup(host), std::make_pair(S_OK, std::string())) << "the mail's opening came last";
        EXPECT_EQ(AskMarkup(host, true).first, E_POINTER);
        EndOutlook();
    }
}

// The parsed tab: its group and three large buttons with labels and callbacks; logged in on a
// contact the buttons are enabled, logged out disabled; the images are 32 x 32 either way.
TEST_F(kiRoOLAddinRibbonHostTest, TheTabShowsThreeDialButtonsEnabledOnlyWhileLoggedIn)
{
    for (const bool loggedIn : {true, false}) {
        SCOPED_TRACE(loggedIn ? "logged in" : "logged out");
        COutlookHost &host = Start(kOutlook14, loggedIn ? kLoggedInScript : kLoggedOutScript);
        const int ann = host.OpenContactInspector("0A1B");
        const std::vector<SRibbonTab> tabs = host.RibbonTabs(ann);
        ASSERT_EQ(tabs.size(), 1u);
        EXPECT_EQ(tabs[0].id, "TelephonyToolbar");
        EXPECT_EQ(tabs[0].label, "Telephony Toolbar");
        ASSERT_EQ(tabs[0].groups.size(), 1u);
        EXPECT_EQ(tabs[0].groups[0].id, "TelephonyToolbarDial");
        EXPECT_EQ(tabs[0].groups[0].label, "Dial");
        const std::vector<SRibbonButton> buttons = Buttons(tabs);
        ASSERT_EQ(buttons.size(), 3u);
        const char *const kinds[] = {"Business", "Home", "Mobile"};
        for (std::size_t at = 0; at < 3; ++at) {
            const std::string kind = kinds[at];
            const SRibbonButton &button = buttons[at];
            EXPECT_EQ(button.id, "TelephonyToolbarDial" + kind);
            EXPECT_EQ(button.label, kind);
            EXPECT_EQ(button.size, "large");
            EXPECT_EQ(button.getEnabled, "GetEnabled" + kind);
            EXPECT_EQ(button.getImage, "GetImage" + kind);
            EXPECT_EQ(button.onAction, "Dial" + kind);
            EXPECT_EQ(button.enabled, loggedIn) << kind;
            EXPECT_EQ(button.imageWidth, 32) << kind;
            EXPECT_EQ(button.imageHeight, 32) << kind;
        }
        EXPECT_EQ(Occurrences(Log(), Entry("Ribbon_OnLoad", "End")), 1) << "the ribbon was handed over";
        const std::vector<std::string> records = Records();
        EXPECT_TRUE(std::none_of(records.begin(), records.end(), [](const std::string &line) {
            return line.rfind("ribbon unknown callback", 0) == 0 || line.rfind("ribbon callback", 0) == 0;
        })) << "every callback is known by name and answers";
        EndOutlook();
    }
}

// With the dial-contact feature hidden by the server there is no tab.
TEST_F(kiRoOLAddinRibbonHostTest, WithTheDialContactFeatureHiddenThereIsNoTab)
{
    COutlookHost &host = Start(kOutlook14, std::string(kLoggedInScript) + "feature 63|0\n");
    const int ann = host.OpenContactInspector("0A1B");
    EXPECT_TRUE(host.RibbonTabs(ann).empty());
}

// In another language the labels come from the server: labels with markup characters and quotes
// still give well-formed markup that shows each text as it is.
TEST_F(kiRoOLAddinRibbonHostTest, ATranslatedLabelWithMarkupCharactersShowsAsItIs)
{
    testing_support::SeedRegistry("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
                                  "\"langExt\"=\"de_DE\"\n");
    const std::string labels[] = {"\"Telefon\" & 'Co'", "W\xC3\xA4hlen ]]>", "R&D <B\xC3\xBCro>",
                                  "Privat 'Heim'", "Handy <&>"};
    const UINT ids[] = {10113, 112, 10017, 10019, 10021};
    std::string script = kLoggedInScript;
    for (std::size_t at = 0; at < 5; ++at)
        script += "string " + std::to_string(ids[at]) + "|" + labels[at] + "\n";
    COutlookHost &host = Start(kOutlook14, script);
    const int ann = host.OpenContactInspector("0A1B");
    const std::vector<SRibbonTab> tabs = host.RibbonTabs(ann);
    ASSERT_EQ(tabs.size(), 1u) << "the markup was taken";
    ASSERT_EQ(tabs[0].groups.size(), 1u);
    std::vector<std::string> shown{tabs[0].label, tabs[0].groups[0].label};
    for (const SRibbonButton &button : Buttons(tabs))
        shown.push_back(button.label);
    EXPECT_EQ(shown, std::vector<std::string>(std::begin(labels), std::end(labels)));
}

// Each button dials its number of the contact shown: the business number up to its first lower-case
// "x" (an upper-case "X" stays), home and mobile numbers whole, long numbers and letters as they
// are. A number that is missing, or a business number that is an extension alone, shows the box
// for that kind (no owner, OK, the product's caption) and sends nothing.
TEST_F(kiRoOLAddinRibbonHostTest, EachButtonDialsItsNumberOfTheShownContactOrSaysItHasNone)
{
    const std::string long300(300, '7');
    const std::string lettered = "+1 (555) CALL-NOW ext 7";
    StoreContacts({{"01", "Cut", "555 1234 x12", "555 1234 x12", ""},
                   {"02", "Upper", "555 1234 X12", "", long300},
                   {"03", "Extension only", "x12", lettered, "x"},
                   {"04", "Empty", "", "", ""}});
    struct SCase {
        const char *contact;
        const char *button;
        std::vector<std::string> dialled;
        std::string box; // the text of the box shown, or none
    };
    const std::string noBusiness = "No Business Number is specified for this contact.";
    const std::string noHome = "No Home Number is specified for this contact.";
    const std::string noMobile = "No Mobile Number is specified for this contact.";
    const SCase cases[] = {
        {"01", "Business", {"DialNumber 555 1234 "}, ""},
        {"01", "Home", {"DialNumber 555 1234 x12"}, ""},
        {"01", "Mobile", {}, noMobile},
        {"02", "Business", {"DialNumber 555 1234 X12"}, ""},
        {"02", "Home", {}, noHome},
        {"02", "Mobile", {"DialNumber " + long300}, ""},
        {"03", "Business", {}, noBusiness},
        {"03", "Home", {"DialNumber " + lettered}, ""},
        {"03", "Mobile", {"DialNumber x"}, ""},
        {"04", "Business", {}, noBusiness},
    };
    COutlookHost &host = Start(kOutlook14);
    COfficeDriver driver(host);
    for (const SCase &c : cases) {
        SCOPED_TRACE(std::string(c.contact) + " " + c.button);
        const int inspector = host.OpenContactInspector(c.contact);
        const std::size_t boxes = m_boxes.Shown().size();
        m_control.ClearCalls();
        ASSERT_TRUE(driver.ClickRibbon(inspector, c.button));
        EXPECT_EQ(Dialled(), c.dialled);
        const std::vector<SMessageBoxRequest> shown = m_boxes.Shown();
        ASSERT_EQ(shown.size(), boxes + (c.box.empty() ? 0 : 1));
        if (!c.box.empty()) {
            EXPECT_EQ(shown.back().text, c.box);
            EXPECT_EQ(shown.back().caption, "CalVora Vistrel - Enterprise");
            EXPECT_EQ(shown.back().owner, nullptr);
            EXPECT_EQ(shown.back().type & MB_TYPEMASK, MB_OK);
        }
        host.CloseInspector(inspector);
    }
}

} // namespace addin_host_test::ribbon
