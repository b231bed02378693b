// The call log requests (form choice, date range under a zone with daylight saving, clearing) and
// the basic and enhanced call log answers.

#include "dataprotocol/ZRIProtocolValues.h"
#include "dataprotocol/ZRIUserCallLogsClearRequest.h"
#include "dataprotocol/ZRIUserCallLogsRequest.h"
#include "dataprotocol/ZRIUserCallLogsResponse.h"
#include "dataprotocol/ZRIUserEnhancedCallLogsRequest.h"
#include "dataprotocol/ZRIUserEnhancedCallLogsResponse.h"

#include "ZRITestDocuments.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using zri_test::Parse;
using zri_test::Received;
using zri_test::Request;
using zri_test::EchoCommand;
using zri_test::kXsiAttribute;
using zri_test::Wire;

namespace {

// Central European time with daylight saving from the last Sunday of March to the last of October.
constexpr const char *kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

// Runs the test under a fixed time zone and restores the process's zone afterwards.
class ZRICallLogsTest : public testing_support::StateRootTest {
protected:
    // The process's zone has to be saved before UseZone overwrites it. The base class is set up
    // first and torn down last.
    void SetUp() override
    {
        StateRootTest::SetUp();
        const char *zone = std::getenv("TZ");
        // An unset TZ and an empty one are different states, so a flag is kept beside the text and
        // TearDown can bring back either.
        m_hadZone = zone != nullptr;
        // Copied into a string because the pointer from getenv may no longer hold the old value
        // once setenv has run.
        m_zone = zone ? zone : "";
        UseZone(kBerlin);
    }
    void TearDown() override
    {
        if (m_hadZone)
            setenv("TZ", m_zone.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps its own copy of the zone rules, and tzset makes it read the restored
        // variable.
        tzset();
        // Both versions are process-wide and choose the form of the enhanced request, so they are
        // cleared for the tests that follow.
        SetServerVersionValue("");
        SetServerSoftwareVersion("");
        StateRootTest::TearDown();
    }
    // Can be called again within a test to change zones. Times made by Local before the call keep
    // the offset of the earlier zone.
    static void UseZone(const char *zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }
    // The time of a local date and time under the current zone.
    static std::time_t Local(int year, int month, int day, int hour, int minute, int second)
    {
        std::tm local{};
        // The tm structure counts years from 1900 and months from 0, so 10 March 2026 is stored as
        // 126, 2, 10.
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        // A negative value leaves it to mktime to decide whether daylight saving applies. With 0,
        // 18:00 on a July day in Berlin would be taken as standard time and come out an hour late.
        local.tm_isdst = -1;
        return std::mktime(&local);
    }

private:
    bool m_hadZone = false;
    std::string m_zone;
};

// The enhanced request at a moment the test chooses.
class CFixedClockRequest : public CZRIUserEnhancedCallLogsRequest {
public:
    // The moment is handed over ready-made, so the zone it was computed in must be the one in
    // effect when the request is written.
    explicit CFixedClockRequest(std::time_t now) : m_now(now) {}

protected:
    // The base class asks this virtual for the present moment, which lets a test expect exact
    // range ends instead of the time of the run.
    std::time_t CurrentTime() const override { return m_now; }

private:
    std::time_t m_now;
};

TEST_F(ZRICallLogsTest, EnhancedFormByServerRelease)
{
    struct Case {
        std::string serverVersion, softwareVersion;
        // True for the form with a date range, false for the paged form.
        bool form17sp4;
    };
    // Server 17.0 is the only version here where the software version decides, and the match is
    // exact: "17sp4" gives the dated form, "17SP4" does not. 18.0 and 22.0 take the dated form
    // whatever the software version, while 14.0 and 16.0 stay with the paged one even at "17sp4".
    const Case cases[] = {
        {"17.0", "17sp4", true}, {"17.0", "17sp3", false}, {"17.0", "17SP4", false}, {"18.0", "", true},
        {"22.0", "14sp4", true}, {"14.0", "17sp4", false}, {"16.0", "17sp4", false},
    };
    for (const Case &c : cases) {
        SetServerVersionValue(c.serverVersion);
        SetServerSoftwareVersion(c.softwareVersion);
        // The range runs from the first day of the previous month to now, so noon on 10 March
        // gives 1 February 00:00 as its start. Both ends lie before the change on 29 March, hence
        // +01:00 twice.
        CFixedClockRequest request(Local(2026, 3, 10, 12, 0, 0));
        request.SetHeaderValues("ann", c.serverVersion, "S-1");
        const std::string wire = Wire(request);
        // The two forms share only the userId. The older one carries no dates and asks for the
        // first 20 rows instead.
        const std::string expected =
            c.form17sp4
                ? EchoCommand("UserEnhancedCallLogsGetListRequest17sp4") +
                      "<userId>ann</userId><dateTimeRange>"
                      "<startDateTime>2026-02-01T00:00:00+01:00"
                      "</startDateTime><endDateTime>"
                      "2026-03-10T12:00:00+01:00</endDateTime>"
                      "</dateTimeRange></command>"
                : EchoCommand("UserEnhancedCallLogsGetListRequest16") +
                      "<userId>ann</userId><responsePagingControl><responseStartIndex>1</responseStartIndex>"
                      "<responsePageSize>20</responsePageSize></responsePagingControl></command>";
        EXPECT_EQ(wire, Request("S-1", expected)) << c.serverVersion << " " << c.softwareVersion;
    }
}

TEST_F(ZRICallLogsTest, DateRangeUsesTheOffsetInEffectAtEachEnd)
{
    struct Case {
        const char *zone;
        // A function and not a value, because Local depends on the zone in effect and the case's
        // zone is set only inside the loop.
        std::time_t (*now)();
        std::string start, end;
    };
    // In these zone strings a positive number lies west of Greenwich, the reverse of the sign on
    // the wire: EST5 becomes -05:00 and IST-5:30 becomes +05:30. A zero offset is written with a
    // minus, as -00:00.
    const Case cases[] = {
        // 15 January: the range starts on 1 December of the year before.
        {kBerlin, [] { return Local(2026, 1, 15, 9, 30, 5); }, "2025-12-01T00:00:00+01:00",
         "2026-01-15T09:30:05+01:00"},
        // A summer day: the end is in daylight saving time, the start of June too.
        {kBerlin, [] { return Local(2026, 7, 20, 18, 0, 0); }, "2026-06-01T00:00:00+02:00",
         "2026-07-20T18:00:00+02:00"},
        // Early April: the start lies before the change, the end after it.
        {kBerlin, [] { return Local(2026, 4, 2, 8, 0, 0); }, "2026-03-01T00:00:00+01:00",
         "2026-04-02T08:00:00+02:00"},
        {"EST5EDT,M3.2.0,M11.1.0", [] { return Local(2026, 1, 15, 9, 0, 0); }, "2025-12-01T00:00:00-05:00",
         "2026-01-15T09:00:00-05:00"},
        {"IST-5:30", [] { return Local(2026, 8, 1, 0, 0, 0); }, "2026-07-01T00:00:00+05:30",
         "2026-08-01T00:00:00+05:30"},
        {"AEST-10", [] { return Local(2026, 8, 1, 0, 0, 0); }, "2026-07-01T00:00:00+10:00",
         "2026-08-01T00:00:00+10:00"},
        {"UTC0", [] { return Local(2026, 8, 1, 0, 0, 0); }, "2026-07-01T00:00:00-00:00",
         "2026-08-01T00:00:00-00:00"},
    };
    // At 18.0 the dated form is used without regard to the software version, so a range is present
    // in each case.
    SetServerVersionValue("18.0");
    for (const Case &c : cases) {
        // Has to come before c.now(), which would otherwise compute the moment under the previous
        // case's zone.
        UseZone(c.zone);
        CFixedClockRequest request(c.now());
        request.SetHeaderValues("ann", "18.0", "");
        const std::string wire = Wire(request);
        // Only the range is compared. Both ends are matched in one string, so their order and
        // adjacency are checked too.
        EXPECT_NE(wire.find("<startDateTime>" + c.start + "</startDateTime><endDateTime>" + c.end +
                            "</endDateTime>"),
                  std::string::npos)
            << c.zone << "\n"
            << wire;
    }
}

TEST_F(ZRICallLogsTest, BasicAndClearRequests)
{
    CZRIUserCallLogsRequest basic;
    basic.SetHeaderValues("ann", "14.0", "S-1");
    EXPECT_EQ(Wire(basic), Request("S-1", EchoCommand("UserBasicCallLogsGetListRequest14sp4") +
                                              "<userId>ann</userId></command>"));

    // The command is left open, and the loop adds the case's children and the closing tag.
    const std::string clearCommand =
        "<command xsi:type=\"UserCallLogsClearRequest14sp4\"" + kXsiAttribute + "><userId>ann</userId>";
    struct Case {
        bool deleteAll;
        std::string missed, received, placed, children;
    };
    // With deleteAll set, the id lists are ignored. Otherwise each list is split at spaces, and
    // repeated, leading or trailing spaces yield no empty ids: "  8   9 " gives just 8 and 9. With
    // no ids at all the element is still sent, but empty.
    const Case cases[] = {
        {true, "7", "", "101", "<deleteAllCallLogs>true</deleteAllCallLogs>"},
        {false, "7", "", "101 102",
         "<deleteSpecifiedCallLogs><placedCallLogId>101</placedCallLogId><placedCallLogId>102</"
         "placedCallLogId>"
         "<missedCallLogId>7</missedCallLogId></deleteSpecifiedCallLogs>"},
        {false, "  8   9 ", " 5  ", "",
         "<deleteSpecifiedCallLogs><receivedCallLogId>5</receivedCallLogId><missedCallLogId>8</"
         "missedCallLogId>"
         "<missedCallLogId>9</missedCallLogId></deleteSpecifiedCallLogs>"},
        {false, "", "", "", "<deleteSpecifiedCallLogs/>"},
    };
    for (const Case &c : cases) {
        CZRIUserCallLogsClearRequest request;
        // The lists are passed as missed, received, placed, while the document puts them out as
        // placed, received, missed. All three are plain strings, so a swap would compile without
        // complaint.
        request.SetHeaderValues("ann", c.deleteAll, c.missed, c.received, c.placed, "14.0", "S-1");
        EXPECT_EQ(Wire(request), Request("S-1", clearCommand + c.children + "</command>"))
            << c.placed << c.missed;
    }
}

TEST_F(ZRICallLogsTest, BasicAnswerLists)
{
    CZRIUserCallLogsResponse answer;
    // The second placed call has only a number, to show that an entry is kept when its other
    // fields are absent.
    Parse(answer,
          Received(
              "xsi:type=\"UserBasicCallLogsGetListResponse14sp4\"",
              "<placed><countryCode>1</countryCode><callLogId>p1</callLogId><phoneNumber>5551</phoneNumber>"
              "<name>Ann</name><time>2026-01-15T10:00:00.000Z</time></placed>"
              "<placed><phoneNumber>5552</phoneNumber></placed>"
              "<received><phoneNumber>5553</phoneNumber></received>"));
    // Fatal, because the entries are indexed right below.
    ASSERT_EQ(answer.GetPlacedCalls().size(), 2u);
    const SCallLogEntry &first = answer.GetPlacedCalls()[0];
    EXPECT_EQ(first.countryCode, "1");
    EXPECT_EQ(first.callLogId, "p1");
    EXPECT_EQ(first.name, u"Ann");
    // The hour moves from 10 to 11 because Berlin is one hour ahead in January. The expected text
    // therefore depends on the zone set by the fixture.
    EXPECT_EQ(first.time, "2026-01-15T11:00:00.000Z"); // local time in the test's zone
    EXPECT_EQ(answer.GetPlacedCalls()[1].name, u"");
    ASSERT_EQ(answer.GetReceivedCalls().size(), 1u);
    EXPECT_TRUE(answer.GetMissedCalls().empty());
    EXPECT_FALSE(answer.IsRejected());

    CZRIUserCallLogsResponse error;
    // The placed element is there to show that an error answer's lists are not read, even when
    // they are present.
    Parse(error, Received("xsi:type=\"c:ErrorResponse\"", "<summary>no</summary><placed/>"));
    EXPECT_TRUE(error.IsRejected());
    EXPECT_TRUE(error.GetPlacedCalls().empty());
}

TEST_F(ZRICallLogsTest, Enhanced16FormFilesByExactType)
{
    CZRIUserEnhancedCallLogsResponse answer;
    // Element names match in any case but type values only exactly. CALLLOGTYPE with "Missed" is
    // filed, while the entry whose type is "received" goes into no list, which leaves two calls
    // out of the three sent.
    Parse(answer,
          Received("xsi:type=\"UserEnhancedCallLogsGetListResponse16\"",
                   "<totalNumberOfRows>3</totalNumberOfRows>"
                   "<callLog><callLogType>Received</callLogType><phoneNumber>1</phoneNumber></callLog>"
                   "<callLog><callLogType>received</callLogType><phoneNumber>2</phoneNumber></callLog>"
                   "<callLog><CALLLOGTYPE>Missed</CALLLOGTYPE><phoneNumber>3</phoneNumber></callLog>"));
    ASSERT_EQ(answer.GetReceivedCalls().size(), 1u);
    EXPECT_EQ(answer.GetReceivedCalls()[0].phoneNumber, "1");
    ASSERT_EQ(answer.GetMissedCalls().size(), 1u);
    EXPECT_TRUE(answer.GetPlacedCalls().empty());

    CZRIUserEnhancedCallLogsResponse noRows;
    // An answer of the right type still counts as rejected when its row total is empty and it has
    // no entries.
    Parse(noRows, Received("xsi:type=\"UserEnhancedCallLogsGetListResponse16\"", "<totalNumberOfRows/>"));
    EXPECT_TRUE(noRows.IsRejected());
}

// The fields are inserted as they are, so the caller supplies well-formed markup.
std::string Extended(const std::string &type, const std::string &fields)
{
    return "<extendedCallLog><callLogType>" + type + "</callLogType>" + fields + "</extendedCallLog>";
}

TEST_F(ZRICallLogsTest, Enhanced17sp4Entries)
{
    // True asks for the 17sp4 reading with its extended entries. A later test shows what happens
    // when the answer holds none.
    CZRIUserEnhancedCallLogsResponse answer(true);
    Parse(answer,
          Received(
              "xsi:type=\"UserEnhancedCallLogsGetListResponse17sp4\"",
              "<totalNumberOfRows>4</totalNumberOfRows><extendedEntry>" +
                  Extended("Placed",
                           "<calledNumber>5551</calledNumber><calledDirectoryName>Bo</calledDirectoryName>"
                           "<name>ignored</name><answerTime>1765432100000</answerTime>"
                           "<detachedTime>1765432190000</detachedTime><releaseTime>1</releaseTime>"
                           "<outgoingDnis>9</outgoingDnis>") +
                  Extended("Missed",
                           "<callingPresentationIndicator>Anonymous Name</callingPresentationIndicator>"
                           "<callingPresentationNumber>5552</callingPresentationNumber>") +
                  Extended("Missed", "<callingPresentationIndicator>Allowed</callingPresentationIndicator>") +
                  Extended("Received",
                           "<callingPresentationName>Cy</callingPresentationName>"
                           "<callingPresentationIndicator>Anonymous URI</callingPresentationIndicator>"
                           "<answerTime>1000</answerTime><releaseTime>91000</releaseTime>") +
                  "</extendedEntry>"));
    ASSERT_EQ(answer.GetPlacedCalls().size(), 1u);
    // A placed call takes its number and name from the called fields, so the plain name element
    // with "ignored" has no effect.
    const SCallLogEntry &placed = answer.GetPlacedCalls()[0];
    EXPECT_TRUE(placed.isEnhanced);
    EXPECT_EQ(placed.phoneNumber, "5551");
    EXPECT_EQ(placed.name, u"Bo");
    // 1765432190000 less 1765432100000 is 90000 milliseconds, or 90 seconds. The release time of 1
    // plays no part because a detached time is present.
    EXPECT_EQ(placed.duration, "00:01:30"); // epoch-sized milliseconds
    EXPECT_EQ(placed.outgoingDnis, "9");
    ASSERT_EQ(answer.GetMissedCalls().size(), 2u);
    // "Anonymous Name" hides only the name. The number was sent, so it is shown.
    EXPECT_EQ(answer.GetMissedCalls()[0].name, u"Private");
    EXPECT_EQ(answer.GetMissedCalls()[0].phoneNumber, "5552");
    // A call without an answer time was not taken, so its duration is empty and not zero.
    EXPECT_EQ(answer.GetMissedCalls()[0].duration, "");
    // "Allowed" hides nothing, so a missing name or number reads as Unavailable instead of
    // Private.
    EXPECT_EQ(answer.GetMissedCalls()[1].name, u"Unavailable");
    EXPECT_EQ(answer.GetMissedCalls()[1].phoneNumber, "Unavailable");
    ASSERT_EQ(answer.GetReceivedCalls().size(), 1u);
    EXPECT_EQ(answer.GetReceivedCalls()[0].name, u"Cy");
    // The mirror of the first missed call: "Anonymous URI" hides the number, while the name that
    // was sent is kept.
    EXPECT_EQ(answer.GetReceivedCalls()[0].phoneNumber, "Private");
    EXPECT_EQ(answer.GetReceivedCalls()[0].duration, "00:01:30");
}

TEST_F(ZRICallLogsTest, PresentationRules)
{
    using R = CZRIUserEnhancedCallLogsResponse;
    // The indicator matters only when the value itself is empty. Then it decides between Private,
    // for a value withheld, and Unavailable, for one that is just absent.
    for (const char *indicator : {"Anonymous", "Anonymous Name", "Anonymous Unavailable"})
        EXPECT_EQ(R::GetCallingName(indicator, u""), u"Private") << indicator;
    // The comparison is exact, so "anonymous" in lower case counts as no restriction.
    for (const char *indicator : {"Anonymous URI", "Allowed", "", "anonymous"})
        EXPECT_EQ(R::GetCallingName(indicator, u""), u"Unavailable") << indicator;
    for (const char *indicator : {"Anonymous", "Anonymous URI", "Anonymous Unavailable"})
        EXPECT_EQ(R::GetCallingNumber(indicator, ""), "Private") << indicator;
    EXPECT_EQ(R::GetCallingNumber("Anonymous Name", ""), "Unavailable");
    // A value that was sent wins over the indicator, even over "Anonymous".
    EXPECT_EQ(R::GetCallingName("Anonymous", u"Ann"), u"Ann");
    EXPECT_EQ(R::GetCallingNumber("Anonymous", "5551"), "5551");
}

TEST_F(ZRICallLogsTest, Durations)
{
    // Needs 64 bits, and so do the sums below that are built on it.
    const std::int64_t epoch = 1765432100000; // past 2^31 milliseconds
    struct Case {
        std::int64_t answer, detached, release;
        const char *duration;
    };
    // A zero means the time is absent: with no answer time, or with neither end time, the result
    // is empty. 3723000 milliseconds are 3723 seconds, or 1 hour, 2 minutes and 3 seconds. 1500
    // milliseconds are cut to 1 second, not rounded up, and 25 hours show as 1.
    const Case cases[] = {
        {1000, 0, 91000, "00:01:30"},
        {0, 5000, 9000, ""},
        {1000, 0, 0, ""},
        {epoch, epoch + 3723000, 0, "01:02:03"},
        {epoch, epoch + 1500, epoch + 99000000, "00:00:01"}, // detached wins over release
        {epoch, 0, epoch + 25 * 3600000LL, "01:00:00"},      // hours within the day
    };
    for (const Case &c : cases)
        EXPECT_EQ(CZRIUserEnhancedCallLogsResponse::FormatDuration(c.answer, c.detached, c.release),
                  c.duration)
            << c.answer << " " << c.detached << " " << c.release;
}

TEST_F(ZRICallLogsTest, Enhanced17sp4WithoutExtendedEntriesReadsThe16Form)
{
    // The flag and the answer's type both say 17sp4, but there is no extendedEntry element, so the
    // plain callLog entries are read instead.
    CZRIUserEnhancedCallLogsResponse answer(true);
    Parse(answer,
          Received("xsi:type=\"UserEnhancedCallLogsGetListResponse17sp4\"",
                   "<totalNumberOfRows>1</totalNumberOfRows>"
                   "<callLog><callLogType>Placed</callLogType><phoneNumber>1</phoneNumber></callLog>"));
    ASSERT_EQ(answer.GetPlacedCalls().size(), 1u);
    // Tells the two kinds of entry apart: it is set for calls read from extended entries and stays
    // false for those read from callLog.
    EXPECT_FALSE(answer.GetPlacedCalls()[0].isEnhanced);
    EXPECT_FALSE(answer.IsRejected());
}

} // namespace
