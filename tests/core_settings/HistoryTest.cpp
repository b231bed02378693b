/*
 * Exercises what the model keeps for the user besides the options: search and dial lists, toolbar
 * places, portal login data, browser menu entries and the process-wide toolbar counters. Tests
 * seed the user's registry keys, call the model or the menu functions, and then read back through
 * the model or straight from the registry. Saving the search list also notifies attached
 * observers, which CTypeObserver records; saving the dial list does not. Injected registry faults
 * show what remains when a write or an open fails.
 */
#include "SettingsFixture.h"

#include "core/AppDataModelUpdated.h"
#include "core/SecurityManager.h"

#include <functional>
#include <vector>

#include <unistd.h>

using namespace settings_test;

namespace {

class CTypeObserver : public IObserver {
public:
    void Update(int, IStateChangedEvent *event) override
    {
        // The cast is unchecked, so this observer may only be attached to a subject whose events
        // are CAppDataModelUpdated objects.
        types.push_back(static_cast<CAppDataModelUpdated *>(event)->GetUpdateType());
    }
    std::vector<int> types;
};

class HistoryTest : public SettingsTest {
protected:
    // The model is initialized here, before a test seeds its own values, so the version check has
    // already run and cannot disturb them.
    void SetUp() override
    {
        SettingsTest::SetUp();
        SeedInstalled("20.0.29", 0);
        Initialize();
    }
    static void SeedHistory(const std::string &values)
    {
        Seed(std::string("[HKCU\\") + kHistoryKey + "]\n" + values);
    }
    static void SeedUser(const std::string &values)
    {
        Seed(std::string("[HKCU\\") + kUserKey + "]\n" + values);
    }
};

constexpr const char *kMenuExt = "Software\\Microsoft\\Internet Explorer\\MenuExt";

} // namespace

TEST_F(HistoryTest, SavingTheSearchListLeavesOlderEntriesBeyondItAndNotifies)
{
    SeedHistory("\"searchKey1\"=\"x\"\n\"searchKey2\"=\"y\"\n\"searchKey3\"=\"old third\"\n");
    CTypeObserver observer;
    m_model.Attach(&observer);
    m_model.SaveSearchMRU({u"Müller", u"a 😀"});
    // The observer is a local and the model a member of the fixture, so it must be detached before
    // the test returns.
    m_model.Detach(&observer);
    // Two entries are saved over three: searchKey1 and searchKey2 are replaced and searchKey3
    // stays, so the loaded list is longer than the saved one.
    EXPECT_EQ(m_model.LoadSearchMRU(), (std::vector<std::u16string>{u"Müller", u"a 😀", u"old third"}));
    EXPECT_EQ(observer.types, std::vector<int>{CApplicationDataModel::kSearchHistorySaved});
}

TEST_F(HistoryTest, LoadingSkipsEmptyEntries)
{
    SeedHistory("\"searchKey1\"=\"first\"\n\"searchKey2\"=\"\"\n\"searchKey3\"=\"third\"\n"
                "\"dialedNumber1\"=\"\"\n\"dialedNumber10\"=\"100\"\n\"dialedNumber11\"=\"not read\"\n");
    EXPECT_EQ(m_model.LoadSearchMRU(), (std::vector<std::u16string>{u"first", u"third"}));
    // Loading does not stop at a gap: dialedNumber1 is empty and 2 to 9 are absent, yet number 10
    // is found. Number 11 lies beyond the range that is read.
    EXPECT_EQ(m_model.LoadDialMRU(), std::vector<std::string>{"100"});
}

TEST_F(HistoryTest, TheDialListRoundTripsWithoutAnEvent)
{
    CTypeObserver observer;
    m_model.Attach(&observer);
    m_model.SaveDialMRU({"5551234", "+1 (555) 000"});
    m_model.Detach(&observer);
    EXPECT_EQ(m_model.LoadDialMRU(), (std::vector<std::string>{"5551234", "+1 (555) 000"}));
    EXPECT_TRUE(observer.types.empty());
}

// A list whose entry cannot be written keeps the stored list whole, says so in the log and
// tells nobody: no mixture of the old list and the new one, which would repeat an entry.
TEST_F(HistoryTest, AListThatCannotBeWrittenWholeKeepsTheStoredOneAndIsLogged)
{
    const struct {
        const char *method;
        const char *prefix;
        std::function<void(CApplicationDataModel &)> save;
        // Both loads give plain strings so that one loop can check the two lists, although the
        // search list holds UTF-16 text.
        std::function<std::vector<std::string>(CApplicationDataModel &)> load;
    } lists[] = {
        {"SaveDialMRU", "dialedNumber", [](CApplicationDataModel &m) { m.SaveDialMRU({"400", "100", "200", "300"}); },
         [](CApplicationDataModel &m) { return m.LoadDialMRU(); }},
        {"SaveSearchMRU", "searchKey",
         [](CApplicationDataModel &m) { m.SaveSearchMRU({u"400", u"100", u"200", u"300"}); },
         [](CApplicationDataModel &m) {
             std::vector<std::string> texts;
             for (const std::u16string &text : m.LoadSearchMRU())
                 texts.push_back(std::string(text.begin(), text.end()));
             return texts;
         }},
    };
    for (const auto &list : lists) {
        SCOPED_TRACE(list.method);
        const std::string prefix = list.prefix;
        SeedHistory("\"" + prefix + "1\"=\"100\"\n\"" + prefix + "2\"=\"200\"\n\"" + prefix + "3\"=\"300\"\n");
        // Only the second entry refuses to be written. Were the others written regardless, 400,
        // 100, 200, 300 over the stored 100, 200, 300 would leave 400, 200, 200, 300, with 200
        // twice and 100 lost.
        platform::registry::InjectRegistryFault(HKEY_CURRENT_USER, kHistoryKey, platform::registry::RegistryFault::Write,
                                                prefix + "2");
        CTypeObserver observer;
        m_model.Attach(&observer);
        StartLog();
        list.save(m_model);
        const std::string log = StopLog();
        m_model.Detach(&observer);
        platform::registry::ClearRegistryFaults();
        EXPECT_EQ(list.load(m_model), (std::vector<std::string>{"100", "200", "300"}));
        EXPECT_TRUE(observer.types.empty());
        EXPECT_NE(log.find(std::string("| ERROR   | CApplicationDataModel.") + list.method +
                           "\nThe history could not be saved"),
                  std::string::npos)
            << log;
    }
}

TEST_F(HistoryTest, ToolbarPlacesByKindAndQuantity)
{
    using Load = int (CApplicationDataModel::*)(int) const;
    using Save = void (CApplicationDataModel::*)(int, int);
    struct Quantity {
        const char *name;
        Load load;
        Save save;
        // False for Width and Height, which have no value for kind 0: saving there stores nothing
        // and loading goes on giving -1.
        bool allKinds;
    };
    const Quantity quantities[] = {
        {"Left", &CApplicationDataModel::LoadOLToolbarLeft, &CApplicationDataModel::SaveOLToolbarLeft, true},
        {"Top", &CApplicationDataModel::LoadOLToolbarTop, &CApplicationDataModel::SaveOLToolbarTop, true},
        {"Width", &CApplicationDataModel::LoadOLToolbarWidth, &CApplicationDataModel::SaveOLToolbarWidth,
         false},
        {"Height", &CApplicationDataModel::LoadOLToolbarHeight, &CApplicationDataModel::SaveOLToolbarHeight,
         false},
        {"Position", &CApplicationDataModel::LoadOLToolbarPosition,
         &CApplicationDataModel::SaveOLToolbarPosition, true},
        {"RowIndex", &CApplicationDataModel::LoadOLToolbarRowIndex,
         &CApplicationDataModel::SaveOLToolbarRowIndex, true},
    };
    const char *prefixes[] = {"olDialContactToolbar", "olSToolbar", "olCCToolbar"};
    for (const Quantity &q : quantities) {
        for (int kind = 0; kind < 3; ++kind) {
            // The value name is the kind's prefix followed by the quantity, so kind 1 with Width
            // gives olSToolbarWidth, which should hold 41 after the save.
            const std::string value = std::string(prefixes[kind]) + q.name;
            const bool exists = q.allKinds || kind != 0;
            EXPECT_EQ((m_model.*q.load)(kind), -1) << value;
            (m_model.*q.save)(kind, 40 + kind);
            EXPECT_EQ((m_model.*q.load)(kind), exists ? 40 + kind : -1) << value;
            EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, kHistoryKey, value),
                      exists ? std::optional<int>(40 + kind) : std::nullopt)
                << value;
            (m_model.*q.save)(kind, -5);
            // A load gives -1 when nothing is stored, and a negative save is dropped, so the
            // earlier number remains.
            EXPECT_EQ((m_model.*q.load)(kind), exists ? 40 + kind : -1) << value << ": negative not written";
        }
        (m_model.*q.save)(3, 7);
        EXPECT_EQ((m_model.*q.load)(3), -1) << q.name << ": no fourth kind";
    }
}

TEST_F(HistoryTest, PortalLoginInfo)
{
    struct Case {
        const char *values;
        const char *address;
    };
    const Case cases[] = {
        {"\"portalAddress\"=\"portal.example\"\n", "http://portal.example"},
        {"\"portalAddress\"=\"https://portal.example\"\n", "https://portal.example"},
        {"\"portalAddress\"=\"\"\n\"hostAddress\"=\"pbx.example\"\n", "http://pbx.example"},
        {"\"portalAddress\"=-\n\"hostAddress\"=\"\"\n", ""},
    };
    const std::string stored = CSecurityManager::Encrypt("pw 1");
    SeedUser("\"username\"=\"alice\"\n\"password\"=\"" + stored + "\"\n");
    for (const Case &c : cases) {
        SeedUser(c.values);
        SPortalLoginInfo info;
        ASSERT_TRUE(m_model.GetPortalLoginInfo(info));
        EXPECT_EQ(info.portalAddress, c.address) << c.values;
        EXPECT_EQ(info.username, "alice");
        // The record carries the password twice, as stored in the registry and decrypted.
        EXPECT_EQ(info.storedPassword, stored);
        EXPECT_EQ(info.password, "pw 1");
        EXPECT_EQ(info.portalServlet, "/Tarvex/servlet/Login");
    }
    SeedUser("\"portalServlet\"=\"/other\"\n\"password\"=\"\"\n");
    SPortalLoginInfo info;
    ASSERT_TRUE(m_model.GetPortalLoginInfo(info));
    EXPECT_EQ(info.portalServlet, "/other");
    EXPECT_EQ(info.password, "");

    platform::registry::InjectRegistryFault(HKEY_CURRENT_USER, kUserKey,
                                            platform::registry::RegistryFault::Open);
    // When the user's key cannot be opened the call returns false, and the record handed in keeps
    // its empty user name.
    SPortalLoginInfo none;
    EXPECT_FALSE(m_model.GetPortalLoginInfo(none));
    EXPECT_EQ(none.username, "");
}

TEST_F(HistoryTest, OnlyTheNewestMenuEntryPointsToTheDialPage)
{
    // Backslashes are doubled once for C++ and once for the registry text, so four in the source
    // make one in the path. The two dial entries differ in folder and separator to show that an
    // old entry is recognized by its dialIE.htm page, wherever that lies.
    Seed(std::string("[HKCU\\") + kMenuExt +
         "\\Old Dial]\n@=\"C:\\\\Program Files\\\\x\\\\conf\\\\dialIE.htm\"\n" + "[HKCU\\" + kMenuExt +
         "\\Older Dial]\n@=\"/opt/old/conf/dialIE.htm\"\n" + "[HKCU\\" + kMenuExt +
         "\\Translate]\n@=\"C:\\\\translate.htm\"\n");
    EXPECT_TRUE(AddIEMenuExtension("&Dial"));
    // Adding &Call removes the &Dial added just before as well as the two seeded dial entries;
    // Translate stays because it points to another page.
    EXPECT_TRUE(AddIEMenuExtension("&Call"));
    const std::string entry = std::string(kMenuExt) + "\\&Call";
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, entry, ""), GetConfFilePath("dialIE.htm"));
    EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, entry, "Contexts"), 16);
    for (const char *gone : {"&Dial", "Old Dial", "Older Dial"})
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::string(kMenuExt) + "\\" + gone)) << gone;
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, std::string(kMenuExt) + "\\Translate"));

    EXPECT_TRUE(AddIEDialMenuExtension());
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, entry)) << "the plain entry removes no other";
    EXPECT_TRUE(RemoveIEMenuExtension());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::string(kMenuExt) + "\\&Dial"));
}

TEST_F(HistoryTest, UserIdentityAndToolbarCounters)
{
    // The identifier ends in the effective user id, so user 1000 gets S-1-22-1-1000.
    EXPECT_EQ(CApplicationDataModel::GetCurrentUserSid(), "S-1-22-1-" + std::to_string(::geteuid()));
    int first = 0, second = 0, other = 0;
    EXPECT_TRUE(m_model.GetIncrementedIESReferenceCount(first));
    CApplicationDataModel another;
    EXPECT_TRUE(another.GetIncrementedIESReferenceCount(second));
    // The counter is shared by all models in the process and may already have been raised, so the
    // test checks the step between two calls and not a starting value.
    EXPECT_EQ(second, first + 1) << "one counter for the process";
    EXPECT_TRUE(m_model.GetIncrementedIECCReferenceCount(other));
    EXPECT_GE(other, 1);
}
