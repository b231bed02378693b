// How the call history shows one call log entry: the number of a placed call without the
// prefixes the user dials, the shortened time, and the redirection type in the user's language.

#include "core/Folders.h"
#include "core/Logger.h"
#include "core/OptionsConfig.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "dataprotocol/ZRIUserCallLogsResponse.h"
#include "directories/ContactController.h"
#include "directories/DiallingSettings.h"
#include "directories/QXZRICallHistoryDirectory.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

namespace {

// The fixed dialling rules behind the expected numbers: national prefix 0, dial-out prefix 9, and
// extensions of five digits.
class CSettings : public IDiallingSettings {
public:
    std::string GetNationalPrefix() override { return "0"; }
    std::string GetDialOutPrefix() override { return "9"; }
    int GetVCardExtnLength() override { return 5; }
};

class CallHistoryDirectoryTest : public testing_support::StateRootTest {
protected:
    // The contact the directory makes of one entry of the type.
    CQXContact Shown(const SCallLogEntry &entry, const std::string &callType, bool configured = true)
    {
        // Declared before the directory, which is given its address, so it is destroyed after the
        // directory.
        CContactController controller;
        // Left out, the controller has no dialling settings, and a placed call keeps its number as
        // dialled.
        if (configured)
            controller.ConfigureDirectories(COptionsConfig(), &m_settings);
        CQXZRICallHistoryDirectory directory;
        directory.SetContactController(&controller);
        directory.AddCallLogEntries({entry}, callType);
        // at() throws when the entry gave no contact, where an index would read past the end. The
        // contact is returned by value, since the directory ends with this function.
        return directory.GetResults().at(0);
    }

    static SCallLogEntry Entry(const std::string &number, const std::string &time = "")
    {
        SCallLogEntry entry;
        entry.phoneNumber = number;
        entry.time = time;
        // The id that the test for deleting looks for in the contact.
        entry.callLogId = "id1";
        return entry;
    }

    CSettings m_settings;
};

TEST_F(CallHistoryDirectoryTest, PlacedCallsLoseTheDialledPrefixes)
{
    struct Case {
        const char *what;
        std::string number;
        std::string callType;
        bool configured;
        std::string shown;
    };
    // "95551234" is longer than an extension and loses its 9. "0955512345" loses 0 and then 9,
    // leaving "55512345". In "0555123456" no 9 follows the 0, so the number stays whole, and
    // "95551" with its five digits counts as an extension.
    const Case cases[] = {
        {"dial-out prefix", "95551234", "DialedCalls", true, "5551234"},
        {"national and dial-out prefix", "0955512345", "DialedCalls", true, "55512345"},
        {"national prefix without the dial-out prefix", "0555123456", "DialedCalls", true, "0555123456"},
        {"an extension keeps its prefix", "95551", "DialedCalls", true, "95551"},
        {"a missed call keeps it", "95551234", "MissedCalls", true, "95551234"},
        {"a received call keeps it", "95551234", "ReceivedCalls", true, "95551234"},
        {"no dialling settings", "95551234", "DialedCalls", false, "95551234"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Shown(Entry(c.number), c.callType, c.configured).GetAttribute("DefaultPhone"), c.shown)
            << c.what;
}

TEST_F(CallHistoryDirectoryTest, CallTimeIsShortened)
{
    // With a fraction, as in "10:00:00.000Z", the text from the point on is dropped and the "T"
    // becomes a comma and a space. Other forms come back as they are, the empty one included.
    const std::pair<const char *, const char *> cases[] = {
        {"2026-01-15T10:00:00.000Z", "2026-01-15, 10:00:00"},
        {"2026-01-15T10:00:00+01:00", "2026-01-15T10:00:00+01:00"}, // no fraction: unchanged
        {"2026.01.15 10:00", "2026.01.15 10:00"},
        {"", ""},
    };
    for (const auto &[time, shown] : cases)
        EXPECT_EQ(Shown(Entry("1", time), "MissedCalls").GetAttribute("CallTime"), shown) << time;
}

TEST_F(CallHistoryDirectoryTest, RedirectionTypesAreLocalised)
{
    // A log file is opened because a type that is not known leaves its trace there, besides giving
    // an empty text.
    SetLogOptions(LOG_DEBUG, 1 << 20);
    OpenLogFile("History_Log.txt");
    const std::pair<const char *, const char *> cases[] = {
        {"Call Forward Busy", "Call Forward Busy"},
        {"Automatic Hold/Retrieve", "Automatic Hold/Retrieve"},
        {"Trunk Group Forward Capacity Exceeded", "Trunk Group Forward Capacity Exceeded"},
        {"Voice Messaging", "Voice Messaging"},
        {"call forward busy", ""}, // the match is case-sensitive
        {"Unknown", ""},
    };
    for (const auto &[type, shown] : cases)
        EXPECT_EQ(CQXZRICallHistoryDirectory::GetLocalizedRedirectionType(type), shown) << type;
    EXPECT_NE(testing_support::ReadFileText(GetLogFilePath("History_Log.txt"))
                  .find("Redirection Type not present "),
              std::string::npos);
    CloseLogFile();

    SCallLogEntry enhanced = Entry("5551");
    enhanced.isEnhanced = true;
    // A type without a translation, to see what an enhanced entry does with it.
    enhanced.serviceInvocationDisposition = "Unknown";
    enhanced.duration = "00:00:05";
    const CQXContact contact = Shown(enhanced, "ReceivedCalls");
    EXPECT_EQ(contact.GetAttribute("DBSEntry"), "Yes");
    EXPECT_EQ(contact.GetAttribute("Duration"), "00:00:05");
    // The names are compared as an ordered list, capitals before small letters. It shows that
    // RedirectionType is present although its value is empty.
    EXPECT_EQ(contact.GetAttributeNames(),
              (std::vector<std::string>{"CallTime", "CallType", "CountryCode", "DBSEntry", "DefaultPhone",
                                        "Duration", "FullName", "OutgoingDNIS", "RedirectionNumber",
                                        "RedirectionType", "callLogId", "deleteLogEnableFeature"}));
    EXPECT_EQ(contact.GetAttribute("RedirectionType"), "");
}

TEST_F(CallHistoryDirectoryTest, DeletingIsOfferedUnlessA14ServerLacksTheFeature)
{
    // Only version 14.0 without the feature withholds deletion; an empty version, as before a
    // login, offers it.
    const struct {
        const char *version;
        bool feature;
        bool offered;
    } cases[] = {{"17.0", false, true}, {"14.0", false, false}, {"14.0", true, true}, {"", false, true}};
    for (const auto &c : cases) {
        SetServerVersionValue(c.version);
        SetActivatableFeature51625Active(c.feature);
        const CQXContact contact = Shown(Entry("5551"), "MissedCalls");
        EXPECT_EQ(contact.GetAttribute("deleteLogEnableFeature") == "Both", c.offered)
            << c.version << c.feature;
        // The id goes with the offer: a contact that cannot be deleted from the log does not carry
        // it.
        EXPECT_EQ(contact.GetAttribute("callLogId") == "id1", c.offered) << c.version << c.feature;
    }
    // Both values live outside the fixture and would reach later tests. The loop uses EXPECT, so a
    // mismatch still gets here.
    SetServerVersionValue("");
    SetActivatableFeature51625Active(false);
}

} // namespace
