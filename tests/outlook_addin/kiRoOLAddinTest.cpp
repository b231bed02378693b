// The add-in object in the test's own process, against the fake server process there: the texts
// it shows in the user's language.
#include "outlook_addin/kiRoOLAddin.h"

#include "hosts/outlook/OfficeRibbonUI.h"

#include "testing/fake_server_process/InProcessFakeFixture.h"

#include "platform/registry/Registry.h"
#include "platform/win/Bstr.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace addin_test {

class kiRoOLAddinTest : public testing_fake_sp::InProcessFakeTest {
protected:
    // The user's language setting.
    static void SetLanguage(const std::string &code)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language",
                                  0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "langExt", 0, REG_SZ, reinterpret_cast<const BYTE *>(code.c_str()),
                       static_cast<DWORD>(code.size() + 1));
        RegCloseKey(key);
    }
};

// From the server for another language than "en_US", from the library's own table for "en_US", no
// language set, or when the server fails; a proxy that cannot ask (not connected yet, or no server class to connect
// to) gives "".
TEST_F(kiRoOLAddinTest, LoadLocalizedStringAsksTheServerOnlyForAnotherLanguage)
{
    struct SCase {
        const char *name;
        const char *language;
        bool connected;   // OnConnection ran (and connected the proxy when it could)
        bool serverClass; // false: the server's class is gone (revoked for this and later rows)
        UINT id;
        std::optional<std::string> expected; // nullopt: a null text
        bool serverAsked;
    };
    const std::vector<SCase> cases{
        {"English from the own table", "en_US", true, true, 115, "&Dial", false},
        {"English, an id the table lacks", "en_US", true, true, 99999, std::nullopt, false},
        {"another language from the server", "fr_FR", true, true, 115, "&Composer", true},
        {"another language before the proxy is connected", "fr_FR", false, true, 115, "", false},
        // The fake fails an id it has no text for, as the server fails when it has no library for
        // the language.
        {"another language the server fails", "fr_FR", true, true, 10071, "Logged in as: ", true},
        // No language set is the default language: the server is not asked at every tooltip.
        {"no language set, from the own table", "", true, true, 115, "&Dial", false},
        {"another language without the server's class", "fr_FR", true, false, 115, "", false},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        Script("string 115|&Composer");
        if (!c.serverClass)
            m_fake->Revoke();
        CComPtr<CkiRoOLAddin> addin;
        addin.Attach(new CkiRoOLAddin());
        if (c.connected)
            EXPECT_EQ(addin->OnConnection(nullptr, ext_cm_Startup, nullptr, nullptr), E_INVALIDARG)
                << "no application: the proxy is connected all the same";
        // Set after the connection, so that nothing the connection starts changes it before the call.
        SetLanguage(c.language);
        m_control.ClearCalls();
        BSTR text = addin->LoadLocalizedString(c.id);
        EXPECT_EQ(text ? std::optional<std::string>(BstrToUtf8(text)) : std::nullopt, c.expected);
        SysFreeString(text);
        const std::vector<std::string> calls = m_control.Calls();
        EXPECT_EQ(!calls.empty() && calls.front().rfind("GetLocalizedString", 0) == 0, c.serverAsked);
    }
}

} // namespace addin_test

namespace addin_test {

// What Office asks of the object besides the connection: each interface, the ribbon's callbacks by
// name through the object's IDispatch, error information, the site and the ribbon markup.
TEST_F(kiRoOLAddinTest, AnswersOfficesOtherQuestions)
{
    CComPtr<CkiRoOLAddin> addin;
    addin.Attach(new CkiRoOLAddin());
    for (const IID &iid : {IID_IUnknown, IDispatch::Iid, IID_IkiRoOLAddin, _IDTExtensibility2::Iid,
                           IRibbonExtensibility::Iid, IObjectWithSite::Iid, ISupportErrorInfo::Iid}) {
        CComPtr<IUnknown> answered;
        EXPECT_EQ(addin->QueryInterface(iid, reinterpret_cast<void **>(&answered)), S_OK);
    }

    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(addin->QueryInterface(IDispatch::Iid, reinterpret_cast<void **>(&dispatch)), S_OK);
    std::u16string name = u"GetImageMobile";
    LPOLESTR names[] = {name.data()};
    DISPID dispid = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), S_OK) << "the ribbon's callbacks";
    EXPECT_EQ(dispid, 10);

    CComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(addin->QueryInterface(ISupportErrorInfo::Iid, reinterpret_cast<void **>(&errorInfo)), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IkiRoOLAddin), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(_IDTExtensibility2::Iid), S_FALSE);

    EXPECT_EQ(addin->SetSite(dispatch.p()), S_OK);
    void *site = &site;
    EXPECT_EQ(addin->GetSite(IID_IUnknown, &site), E_FAIL);
    EXPECT_EQ(site, nullptr) << "no site is kept";

    EXPECT_EQ(addin->GetCustomUI(nullptr, nullptr), E_POINTER);
    OLECHAR stale[] = u"stale"; // an out value is never the callee's to free
    BSTR xml = stale;
    EXPECT_EQ(addin->GetCustomUI(nullptr, &xml), S_OK);
    EXPECT_EQ(xml, nullptr) << "no ribbon yet";
}

// onLoad hands the add-in the ribbon: it holds the latest one and lets go of the one before, and
// of the last when it goes; an argument that is no ribbon leaves it holding none.
TEST_F(kiRoOLAddinTest, RibbonOnLoadHoldsOnlyTheLatestRibbon)
{
    using outlook_host::COfficeRibbonUI;
    const auto references = [](IUnknown *object) {
        object->AddRef();
        return object->Release();
    };
    CComPtr<COfficeRibbonUI> first, second;
    first.Attach(new COfficeRibbonUI(nullptr));
    second.Attach(new COfficeRibbonUI(nullptr));
    CComPtr<CkiRoOLAddin> addin;
    addin.Attach(new CkiRoOLAddin());

    EXPECT_EQ(addin->Ribbon_OnLoad(static_cast<IRibbonUI *>(first.p())), S_OK);
    EXPECT_EQ(references(static_cast<IRibbonUI *>(first.p())), 2u);
    EXPECT_EQ(addin->Ribbon_OnLoad(static_cast<IRibbonUI *>(second.p())), S_OK);
    EXPECT_EQ(references(static_cast<IRibbonUI *>(first.p())), 1u);
    EXPECT_EQ(references(static_cast<IRibbonUI *>(second.p())), 2u);
    EXPECT_EQ(addin->Ribbon_OnLoad(nullptr), S_OK);
    EXPECT_EQ(references(static_cast<IRibbonUI *>(second.p())), 1u);
    addin->Ribbon_OnLoad(static_cast<IRibbonUI *>(second.p()));
    addin.Release();
    EXPECT_EQ(references(static_cast<IRibbonUI *>(second.p())), 1u) << "the add-in let go as it went";
}

// Without the image resource (this program has none) an image callback answers S_OK and no picture;
// the enabled state of an add-in without Outlook is false; null out pointers are refused.
TEST_F(kiRoOLAddinTest, RibbonCallbacksWithoutImagesOrOutlook)
{
    CComPtr<CkiRoOLAddin> addin;
    addin.Attach(new CkiRoOLAddin());
    IDispatch *picture = reinterpret_cast<IDispatch *>(&picture);
    EXPECT_EQ(addin->GetImageBusiness(nullptr, &picture), S_OK);
    EXPECT_EQ(picture, nullptr);
    EXPECT_EQ(addin->GetImageHome(nullptr, nullptr), E_POINTER);
    VARIANT_BOOL enabled = VARIANT_TRUE;
    EXPECT_EQ(addin->GetEnabledMobile(nullptr, &enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_FALSE);
    EXPECT_EQ(addin->GetEnabledHome(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(addin->DialHome(nullptr), S_OK) << "no contact: nothing dialled, nothing shown";
}

} // namespace addin_test
