/*
 * Tests the options record and its parts: the values a new record holds, that a copy and an
 * assignment carry over the listed fields, the text form of the directory attribute list, and the
 * version texts. OptionsFieldsOf flattens a record into "name=value" strings and MakeFilledOptions
 * builds a record that differs from a new one in each of them; the copy test joins the two, so a
 * new field has to be added to both helpers to be covered. The attribute list tests write a list
 * in one object and read its text back, often in a second one.
 */
#include "core/OptionsConfig.h"
#include "tests/core/RecordFields.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Mappings = std::vector<COptionsLDAPConfig::AttributeMapping>;

using record_fields::CFieldList;

// Flattens the record part by part in one fixed order, without conditions, so that two records can
// be compared string by string at the same index. A field left out here is not checked by the copy
// test, which sees nothing but these strings.
std::vector<std::string> OptionsFieldsOf(const COptionsConfig &options)
{
    CFieldList list;
    const auto &general = options.GetGeneralConfig();
    // Add picks the text form by the value's type: a text is quoted, a char becomes its character
    // code, so a state of 'E' reads as 69. Several parts have a feature state, hence the part's
    // name in front of it, which tells a failure message apart.
    list.Add("useToast", general.GetUseToast())
        .Add("autoLoginStartup", general.GetAutoLoginStartup())
        .Add("autoReconnect", general.GetAutoReconnect())
        .Add("langSync", general.GetLangSync())
        .Add("general.featureState", general.GetFeatureState())
        .Add("DirectorySearchTimeout", general.GetDirectorySearchTimeout())
        .Add("dialVoiceMailType", general.GetDialVoiceMailType())
        .Add("customVoiceMailNumber", general.GetCustomVoiceMailNumber())
        .Add("langExt", general.GetLangExt())
        .Add("langCustomDisplayName", general.GetLangCustomDisplayName())
        .Add("langCustomExt", general.GetLangCustomExt());
    const auto &accounts = options.GetAccountsConfig();
    list.Add("username", accounts.GetUsername())
        .Add("password", accounts.GetPassword())
        .Add("storedPassword", accounts.GetStoredPassword())
        .Add("saveUsername", accounts.GetSaveUsername())
        .Add("savePassword", accounts.GetSavePassword())
        .Add("accounts.featureState", accounts.GetFeatureState());
    list.Add("daysBeforeExpiry",
             options.GetChangePasswordConfig().GetNumberofdaystodisplaypswdchangedlgbeforeexpiry());
    const auto &connection = options.GetConnectionConfig();
    list.Add("hostAddress", connection.GetHostAddress())
        .Add("hostPort", connection.GetHostPort())
        .Add("secureHostPort", connection.GetSecureHostPort())
        .Add("useSecureConn", connection.GetUseSecureConn())
        .Add("connection.featureState", connection.GetFeatureState());
    list.Add("dialOutPrefix", options.GetDialogRulesConfig().GetDialOutPrefix())
        .Add("dialRules.featureState", options.GetDialogRulesConfig().GetFeatureState());
    // These options sit one level deeper than the others, while olIntegration belongs to the
    // record around them, so a copy has to reach both levels.
    const auto &outlook = options.GetOLConfig().GetOutlookOptions();
    list.Add("olRetrieveAllFolders", outlook.GetRetrieveAllFolders())
        .Add("olPreferredCLIDLookup", outlook.GetPreferredCLIDLookup())
        .Add("vCardExtnLength", outlook.GetVCardExtnLength())
        .Add("vCardDiffLength", outlook.GetVCardDiffLength())
        .Add("olIntegration", options.GetOLConfig().GetOlIntegration());
    list.Add("webPop.featureState", options.GetWebPopConfig().GetFeatureState())
        .Add("webPopURL", options.GetWebPopConfig().GetWebPopURL());
    const auto &proxy = options.GetProxyConfig();
    list.Add("useProxy", proxy.GetUseProxy())
        .Add("proxyServer", proxy.GetProxyServer())
        .Add("proxyPort", proxy.GetProxyPort())
        .Add("proxyUsername", proxy.GetProxyUsername())
        .Add("proxyPassword", proxy.GetProxyPassword())
        .Add("storedProxyPassword", proxy.GetStoredProxyPassword())
        .Add("proxyType", proxy.GetProxyType());
    const auto &ldap = options.GetLDAPConfig();
    // The attribute mappings are compared through their text, so a mapping that is lost, changed
    // or moved shows up as a different string.
    list.Add("LDAPConnectionType", ldap.GetConnectionType())
        .Add("LDAPDirectoryName", ldap.GetDirectoryName())
        .Add("LDAPDirectoryPort", ldap.GetDirectoryPort())
        .Add("LDAPSearchBase", ldap.GetSearchBase())
        .Add("LDAPRecursiveSearch", ldap.GetRecursiveSearch())
        .Add("LDAPUseSSL", ldap.GetUseSSL())
        .Add("LDAPRequireAuthentication", ldap.GetRequireAuthentication())
        .Add("LDAPLogin", ldap.GetLogin())
        .Add("LDAPPassword", ldap.GetPassword())
        .Add("LDAPSearchFilter", ldap.GetSearchFilter())
        .Add("LDAPAttributes", ldap.GetAttributes());
    const auto &version = options.GetVersionInfo();
    list.Add("productName", version.GetProductName())
        .Add("friendlyVersion", version.GetFriendlyVersion())
        .Add("version", version.GetVersion())
        .Add("revision", version.GetRevision())
        .Add("buildName", version.GetBuildName());
    return list.Fields();
}

// Gives every field of the record a value other than its constructor value.
COptionsConfig MakeFilledOptions()
{
    // Each value below must differ from what the constructor sets, or ExpectCopiesEveryField fails
    // at that field. For example, the toast flag starts as true and is set to false, and the
    // search timeout starts at 30000 and becomes 45000.
    COptionsConfig options;
    auto &general = options.GetGeneralConfig();
    general.SetUseToast(false);
    general.SetAutoLoginStartup(true);
    general.SetAutoReconnect(true);
    general.SetLangSync(true);
    general.SetFeatureState('E');
    general.SetDirectorySearchTimeout(45000);
    general.SetDialVoiceMailType(2);
    general.SetCustomVoiceMailNumber("5551000");
    general.SetLangExt("fr_FR");
    // The doubled backslash is one backslash followed by the letter t, not a tab.
    general.SetLangCustomDisplayName("Klingon\\t");
    general.SetLangCustomExt("tlh");
    auto &accounts = options.GetAccountsConfig();
    accounts.SetUsername("alice@example.test");
    accounts.SetPassword("plain secret");
    accounts.SetStoredPassword("c3RvcmVk");
    accounts.SetSaveUsername(true);
    accounts.SetSavePassword(true);
    accounts.SetFeatureState('D');
    options.GetChangePasswordConfig().SetNumberofdaystodisplaypswdchangedlgbeforeexpiry(14);
    auto &connection = options.GetConnectionConfig();
    connection.SetHostAddress("tele.example.test");
    connection.SetHostPort("2208");
    connection.SetSecureHostPort("2209");
    connection.SetUseSecureConn(true);
    connection.SetFeatureState('H');
    options.GetDialogRulesConfig().SetDialOutPrefix("9");
    options.GetDialogRulesConfig().SetFeatureState('E');
    auto &outlook = options.GetOLConfig();
    // This setter is called on the outer record, but OptionsFieldsOf reads the value from
    // GetOutlookOptions, so the test also relies on the outer setter reaching the inner record.
    outlook.SetRetrieveAllFolders(true);
    outlook.GetOutlookOptions().SetPreferredCLIDLookup(true);
    // The constructor's lengths are 5 and 8, so 4 and 7 count as changed.
    outlook.GetOutlookOptions().SetVCardExtnLength(4);
    outlook.GetOutlookOptions().SetVCardDiffLength(7);
    outlook.SetOLIntegration(true);
    options.GetWebPopConfig().SetFeatureState('E');
    options.GetWebPopConfig().SetWebPopURL("http://crm.example.test/?n=%s");
    auto &proxy = options.GetProxyConfig();
    proxy.SetUseProxy(true);
    proxy.SetProxyServer("proxy.example.test");
    proxy.SetProxyPort("3128");
    proxy.SetProxyUsername("bob");
    proxy.SetProxyPassword("proxy secret");
    proxy.SetStoredProxyPassword("cHJveHk=");
    proxy.SetProxyType(3);
    auto &ldap = options.GetLDAPConfig();
    ldap.SetConnectionType(1);
    ldap.SetDirectoryName("ldap.example.test");
    ldap.SetDirectoryPort(636);
    ldap.SetSearchBase("dc=example,dc=test");
    ldap.SetRecursiveSearch(1);
    ldap.SetUseSSL(1);
    ldap.SetRequireAuthentication(1);
    ldap.SetLogin("cn=reader");
    ldap.SetPassword("ldap secret");
    ldap.SetSearchFilter("(objectClass=person)");
    // One mapping is enough to turn the attribute text from empty into "cn|name".
    ldap.AddAttributeMapping("cn", "name");
    auto &version = options.GetVersionInfo();
    version.SetProductName("Product");
    version.SetFriendlyVersion("20 SP1");
    version.SetVersion("20.0.29");
    version.SetRevision("7");
    version.SetBuildName("release");
    return options;
}

} // namespace

// Pins values a record holds before anything is set. Changing a default also touches
// MakeFilledOptions: a timeout default of 45000, say, would equal the filled value and fail the
// copy test.
TEST(OptionsConfigTest, ConstructorValues)
{
    const COptionsConfig options;
    EXPECT_TRUE(options.GetGeneralConfig().GetUseToast());
    EXPECT_EQ(options.GetGeneralConfig().GetDirectorySearchTimeout(), 30000);
    EXPECT_EQ(options.GetOLConfig().GetOutlookOptions().GetVCardExtnLength(), 5);
    EXPECT_EQ(options.GetOLConfig().GetOutlookOptions().GetVCardDiffLength(), 8);
    EXPECT_EQ(options.GetChangePasswordConfig().GetNumberofdaystodisplaypswdchangedlgbeforeexpiry(), 0);
    EXPECT_EQ(options.GetConnectionConfig().GetHostPort(), "");
    EXPECT_TRUE(options.GetLDAPConfig().GetAttributeMappings().empty());
}

// The helper first shows that no listed field of the filled record is at its default, and only
// then compares the copies. Without that step, a field the copy forgets could hold the default on
// both sides and go unnoticed.
TEST(OptionsConfigTest, CopyAndAssignmentCopyEveryField)
{
    record_fields::ExpectCopiesEveryField(MakeFilledOptions(), OptionsFieldsOf);
}

// A mapping is stored as its two names with a bar between them, and mappings are joined by a
// backslash. The empty pair adds nothing, not even a separator, so "cn|name" and "mail|" end up
// with a single backslash between them. The empty second name of "mail" stays empty in the text
// and is filled in with the first name only in the parsed mappings.
TEST(OptionsLDAPConfigTest, AttributeListBuildsTheStoredText)
{
    COptionsLDAPConfig ldap;
    ldap.AddAttributeMapping("cn", "name");
    ldap.AddAttributeMapping("", "");
    ldap.AddAttributeMapping("mail", "");
    EXPECT_EQ(ldap.GetAttributes(), "cn|name\\mail|");
    EXPECT_EQ(ldap.GetAttributeMappings(), (Mappings{{"cn", "name"}, {"mail", "mail"}}));

    // An empty first name is kept when the second is given, so the entry begins with its bar: a
    // backslash, then "|phone".
    ldap.AddAttributeMapping("", "phone");
    EXPECT_EQ(ldap.GetAttributes(), "cn|name\\mail|\\|phone");
    ldap.ClearAttributeList();
    EXPECT_EQ(ldap.GetAttributes(), "");
    // After clearing, the next mapping starts the text without a leading backslash.
    ldap.AddAttributeMapping("sn", "surname");
    EXPECT_EQ(ldap.GetAttributes(), "sn|surname");
}

// The text is split at backslashes and each entry at its first bar, so "a|b|c" gives "a" and
// "b|c". An entry without a bar, such as "sn", is skipped, as are a lone bar and the empty entries
// that leading, doubled or trailing backslashes make. An empty second name takes the first, but an
// empty first name stays empty.
TEST(OptionsLDAPConfigTest, AttributeListParsesStoredTexts)
{
    const struct {
        const char *text;
        Mappings expected;
    } cases[] = {
        {"", {}},
        {"sn", {}},
        {"cn|name", {{"cn", "name"}}},
        {"mail|", {{"mail", "mail"}}},
        {"|", {}},
        {"|phone", {{"", "phone"}}},
        {"a|b|c", {{"a", "b|c"}}},
        {"cn|name\\sn\\mail|", {{"cn", "name"}, {"mail", "mail"}}},
        {"\\\\cn|name\\", {{"cn", "name"}}},
    };
    for (const auto &c : cases) {
        // A new object for each text keeps the mappings of one case out of the next.
        COptionsLDAPConfig ldap;
        ldap.SetAttributes(c.text);
        EXPECT_EQ(ldap.GetAttributeMappings(), c.expected) << c.text;
    }
}

TEST(OptionsLDAPConfigTest, AttributeListRoundTrips)
{
    // Each pair has a second name on purpose: one without it would come back with the first name
    // in both places and not equal its source.
    const Mappings pairs = {{"telephoneNumber", "phone"}, {"cn", "name"}, {"", "department"}};
    COptionsLDAPConfig ldap;
    for (const auto &[first, second] : pairs)
        ldap.AddAttributeMapping(first, second);
    // A second object shows that the mappings come from the text alone and not from what the first
    // one remembers.
    COptionsLDAPConfig reloaded;
    reloaded.SetAttributes(ldap.GetAttributes());
    EXPECT_EQ(reloaded.GetAttributeMappings(), pairs);
}

// Names may hold the bar and the backslash that separate entries, so these are stored as "%7C" and
// "%5C". The third pair already holds the characters "%7C" as typed; it reads back unchanged only
// if the stored text tells them apart from an escaped bar. The last pair mixes separators with
// UTF-8 characters of two and three bytes.
TEST(OptionsLDAPConfigTest, NamesHoldingTheSeparatorsReadBackAsTyped)
{
    const Mappings pairs = {{"a|b", "c\\d"},
                            {"\\", "|"},
                            {"x=1%7C", "50%"},
                            {"\xd0\x98\xd0\xbc\xd1\x8f", "\xe9\x9b\xbb\xe8\xa9\xb1|=\\"}};
    COptionsLDAPConfig ldap;
    for (const auto &[first, second] : pairs)
        ldap.AddAttributeMapping(first, second);
    // Twenty characters cover the first two pairs: 11 for "a%7Cb|c%5Cd", one backslash, 7 for
    // "%5C|%7C" and the backslash before the third pair.
    EXPECT_EQ(ldap.GetAttributes().substr(0, 20), "a%7Cb|c%5Cd\\%5C|%7C\\");
    COptionsLDAPConfig reloaded;
    reloaded.SetAttributes(ldap.GetAttributes());
    EXPECT_EQ(reloaded.GetAttributeMappings(), pairs);

    // Lists stored before names were escaped read as they always did: a "%" that begins none of
    // the three escapes is the name's own.
    reloaded.SetAttributes("cn|Full%Name\\mail%20x|e%2");
    // "%20" stays as it is, since only the list's own escapes are decoded, and "e%2" ends before
    // an escape could be complete.
    EXPECT_EQ(reloaded.GetAttributeMappings(), (Mappings{{"cn", "Full%Name"}, {"mail%20x", "e%2"}}));
}

TEST(VersionInfoTest, BuildText)
{
    const struct {
        const char *version;
        const char *expected;
    } cases[] = {
        {"20.0.29", "[Build: 29, Revision: 7]"},
        {"20.0", "[Build: , Revision: 7]"},
        {"", "[Build: , Revision: 7]"},
        {"20.0.29.4", "[Build: 29.4, Revision: 7]"},
    };
    for (const auto &c : cases) {
        SVersionInfo info;
        info.SetVersion(c.version);
        info.SetRevision("7");
        EXPECT_EQ(info.GetBuildText(), c.expected) << c.version;
    }
}

// The product name set in the record must not appear in the result; only the friendly version and
// the build name are taken from it, in that order, after a fixed name.
TEST(VersionInfoTest, ProductVersionTextUsesTheProductNameOfTheTexts)
{
    SVersionInfo info;
    info.SetProductName("name kept for other uses");
    info.SetFriendlyVersion("20 SP1");
    info.SetBuildName("release");
    EXPECT_EQ(info.GetProductVersionText(), "CalVora Vistrel - Enterprise 20 SP1 release");
}
