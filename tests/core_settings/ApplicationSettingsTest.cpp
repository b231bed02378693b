/*
 * Runs the application data model against a seeded registry and checks the configuration that
 * comes out. Most values take one path: a test seeds machine or user keys, the model is
 * initialized, and GetConfigData fills a CConfigData whose getters are compared. Values that are
 * out of range or absent are replaced on that path. Link values go another way, through getters of
 * the model that see newly seeded values without another Initialize. The version comparison at the
 * end is static and needs no registry.
 */
#include "SettingsFixture.h"

using namespace settings_test;

namespace {

class ApplicationSettingsTest : public SettingsTest {
protected:
    // Initializes the model again so that values seeded since the last call are picked up; seed
    // first, then call. A failure is reported with EXPECT because the fatal ASSERT macros need a
    // function that returns void.
    CConfigData Loaded()
    {
        Initialize();
        CConfigData data;
        EXPECT_TRUE(m_model.GetConfigData(data));
        return data;
    }
    static void SeedApplication(const std::string &values)
    {
        Seed(std::string("[HKLM\\") + kProductKey + "\\Application Settings]\n" + values);
    }
    static void SeedLinks(const std::string &values)
    {
        Seed(std::string("[HKLM\\") + kProductKey + "\\Application Settings\\Custom\\Links]\n" + values);
    }
};

} // namespace

TEST_F(ApplicationSettingsTest, WithoutMachineSettingsTheDefaultsHold)
{
    const CConfigData data = Loaded();
    EXPECT_EQ(data.GetRetryInterval(), 15000);
    EXPECT_EQ(data.GetSpPort(), "3674");
    // With no machine settings white stays white; once an installed product is seeded, it is
    // replaced by the button face colour.
    EXPECT_EQ(data.GetBackColor(), 0xFFFFFF);
    EXPECT_EQ(data.GetLogFileSizeMax(), 10);
    EXPECT_EQ(data.GetLogLevel(), 1);
    EXPECT_EQ(data.GetRevision(), 0);
    EXPECT_EQ(data.GetVersion(), "");
    EXPECT_EQ(m_model.GetProductKeyPath(), "SOFTWARE\\Wow6432Node\\QuorVel\\QX Vistrel");
}

TEST_F(ApplicationSettingsTest, ValuesOutsideTheirRangeTakeTheirDefaults)
{
    struct Case {
        const char *value;
        int stored;
        int (CConfigData::*get)() const;
        int expected;
    };
    // The rows probe the edges: a retryInterval of 4999 falls back to 15000 while 5000 stays, and
    // 300001 is too high. A keepAlive of 0 is accepted although 1 turns into 60000.
    const Case cases[] = {
        {"retryInterval", 4999, &CConfigData::GetRetryInterval, 15000},
        {"retryInterval", 5000, &CConfigData::GetRetryInterval, 5000},
        {"retryInterval", 300001, &CConfigData::GetRetryInterval, 15000},
        {"keepAlive", 1, &CConfigData::GetKeepAlive, 60000},
        {"keepAlive", 0, &CConfigData::GetKeepAlive, 0},
        {"keepAlive", 90000, &CConfigData::GetKeepAlive, 90000},
        {"loginInterval", 5000, &CConfigData::GetLoginInterval, 10000},
        {"loginInterval", 20000, &CConfigData::GetLoginInterval, 20000},
        {"HTMLInterval", 50, &CConfigData::GetHTMLInterval, 500},
        {"HTMLInterval", 10000, &CConfigData::GetHTMLInterval, 10000},
        {"loginTimeout", 0, &CConfigData::GetLoginTimeout, 10000},
        {"serviceInterval", 7, &CConfigData::GetServiceInterval, 7},
    };
    SeedInstalled("20.0.29", 0);
    for (const Case &c : cases) {
        // Registry text takes a dword in hexadecimal, so 5000 has to be written as 1388.
        SeedApplication("\"" + std::string(c.value) + "\"=dword:" + Hex(c.stored) + "\n");
        EXPECT_EQ((Loaded().*c.get)(), c.expected) << c.value << " " << c.stored;
    }
    for (const Case &c : {Case{"logLevel", 7, &CConfigData::GetLogLevel, 1},
                          Case{"logLevel", 0, &CConfigData::GetLogLevel, 0},
                          Case{"logFileSizeMax", 100, &CConfigData::GetLogFileSizeMax, 10},
                          Case{"logFileSizeMax", 99, &CConfigData::GetLogFileSizeMax, 99}}) {
        Initialize(); // the version check runs first, so later seeds survive
        Seed(std::string("[HKCU\\") + kUserKey + "]\n\"" + c.value + "\"=dword:" + Hex(c.stored) + "\n");
        // Initialize ran before the seed, so the user's values must be loaded explicitly before
        // GetConfigData can show them.
        m_model.LoadApplicationSettings();
        CConfigData data;
        m_model.GetConfigData(data);
        EXPECT_EQ((data.*c.get)(), c.expected) << c.value << " " << c.stored;
    }
}

TEST_F(ApplicationSettingsTest, MachineValuesAndTheirFallbacks)
{
    SeedInstalled("", 120);
    SeedApplication("\"updateURL\"=\"https://updates.example/\"\n\"spPort\"=\"4000\"\n");
    CConfigData data = Loaded();
    EXPECT_EQ(data.GetVersion(), "20.0.29") << "no installed version: this release's";
    EXPECT_EQ(data.GetRevision(), 0) << "a revision above 99 counts as 0";
    EXPECT_EQ(data.GetUpdateURL(), "https://updates.example/");
    EXPECT_EQ(data.GetSpPort(), "4000");
    EXPECT_EQ(data.GetSpPath(), GetBinFilePath(kProgram));
    EXPECT_EQ(data.GetInstallUpdaterPath(),
              "C:\\Program Files\\QuorVel\\CalVora Vistrel Enterprise\\WiseUpdt.EXE");
}

TEST_F(ApplicationSettingsTest, WhiteBackgroundBecomesTheButtonFaceColour)
{
    SeedInstalled("20.0.29", 0);
    SeedApplication("");
    // The button face colour depends on the system, so what the model gives without a Custom key
    // serves as the reference instead of a fixed number.
    const int buttonFace = Loaded().GetBackColor();
    EXPECT_NE(buttonFace, 0xFFFFFF) << "no Custom key";
    const std::string custom = std::string("[HKLM\\") + kProductKey + "\\Application Settings\\Custom]\n";
    Seed(custom + "\"backColor\"=dword:00ffffff\n");
    EXPECT_EQ(Loaded().GetBackColor(), buttonFace);
    Seed(custom + "\"backColor\"=dword:0000ff00\n\"langExt\"=\"es_ES\"\n");
    EXPECT_EQ(Loaded().GetBackColor(), 0x00FF00);
    EXPECT_EQ(Loaded().GetLangExt(), "es_ES");
}

TEST_F(ApplicationSettingsTest, LinkValuesAreReadByIndexPlusOne)
{
    SeedInstalled("20.0.29", 0);
    Initialize();
    EXPECT_EQ(m_model.GetLinkWebpageText(0), "EMPTY") << "no Links key";
    EXPECT_EQ(m_model.GetLinkDelayWebpageInterval(), -1);
    EXPECT_FALSE(m_model.GetLinkWebpageIsNewGroup(0));

    SeedLinks("\"webpageText1\"=\"Portal\"\n\"webpageURL10\"=\"http://ten.example/\"\n"
              "\"webpageToolTip2\"=\"Second\"\n\"webpageIsNewGroup3\"=dword:1\n"
              "\"delayWebpageURL\"=\"http://later.example/\"\n\"delayWebpageInterval\"=dword:1388\n"
              "\"logoText\"=\"Logo\"\n\"logoToolTip\"=\"Logo tip\"\n");
    // The getters count from 0 and the value names from 1: index 0 reads webpageText1 and index 9
    // reads webpageURL10. An absent text or address gives "EMPTY", so callers have to test for
    // that word.
    EXPECT_EQ(m_model.GetLinkWebpageText(0), "Portal");
    EXPECT_EQ(m_model.GetLinkWebpageURL(9), "http://ten.example/");
    EXPECT_EQ(m_model.GetLinkWebpageURL(0), "EMPTY");
    EXPECT_EQ(m_model.GetLinkWebpageToolTip(1), "Second");
    EXPECT_TRUE(m_model.GetLinkWebpageIsNewGroup(2));
    EXPECT_FALSE(m_model.GetLinkWebpageIsNewGroup(1));
    EXPECT_EQ(m_model.GetLinkDelayWebpageURL(), "http://later.example/");
    EXPECT_EQ(m_model.GetLinkDelayWebpageInterval(), 5000);
    SeedApplication("");
    // The logo texts are stored under Links too, but they reach the caller through the
    // configuration data and so need a load.
    const CConfigData data = Loaded();
    EXPECT_EQ(data.GetLogoText(), "Logo");
    EXPECT_EQ(data.GetLogoToolTip(), "Logo tip");
}

TEST(VersionComparisonTest, DottedComparison)
{
    struct Case {
        const char *a;
        const char *b;
        bool less;
        bool greater;
    };
    // Parts are compared as numbers, so 20.0.5 is less than 20.0.10, and absent parts count as 0,
    // so 20 equals 20.0.0. A part that is no number ends the comparison: 20.x.9 and 20.y.1 are
    // neither less nor greater although 9 exceeds 1, while 20.x is still greater than 19.5 because
    // the first part has already decided.
    const Case cases[] = {
        {"20.0.29", "20.1", true, false},
        {"20.0.0", "20", false, false},
        {"20.0", "20.0.0", false, false},
        {"21.0", "20.9.9", false, true},
        {"20.0.5", "20.0.10", true, false},
        {"", "0.0", false, false},
        {"", "1", true, false},
        {"20.x.9", "20.y.1", false, false},
        {"20.x", "19.5", false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CApplicationDataModel::IsVersionLess(c.a, c.b), c.less) << c.a << " < " << c.b;
        EXPECT_EQ(CApplicationDataModel::IsVersionGreater(c.a, c.b), c.greater) << c.a << " > " << c.b;
    }
}
