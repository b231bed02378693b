// The popups' record as the server program's popup control writes it: each whole line is reported
// once as it comes, a line being written only once its end is there, and the lines there before
// the watch at its start.
#include "testing/desktop_session/PopupRecordWatch.h"

#include "hosts/standin/StandInFiles.h"
#include "platform/files/KnownFolders.h"
#include "testing/popup_control/PopupControlTest.h"
#include "testing/support/Deadline.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace desktop_session {
namespace {

using Lines = std::vector<std::string>;

class PopupRecordWatchTest : public testing_support::StateRootTest {
protected:
    // What the watch reported, in order.
    Lines Reported()
    {
        std::lock_guard lock(m_lock);
        return m_reported;
    }
    CShownLines::Report Report()
    {
        return [this](const std::string &line, Clock::time_point) {
            std::lock_guard lock(m_lock);
            m_reported.push_back(line);
        };
    }
    // Appends to the record as another process does, in one write.
    static void Append(const std::string &text)
    {
        const std::string path = platform::UserDataFolder() + "/standins/" + kPopupStandInFiles + ".record";
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ASSERT_EQ(write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(file);
    }

private:
    std::mutex m_lock;
    Lines m_reported;
};

TEST_F(PopupRecordWatchTest, EachWholeLineIsReportedOnceAsItComes)
{
    const standin::CStandInFiles files(kPopupStandInFiles);
    files.Record("shown call-1: Incoming Call: / Ann / 5551234");
    Append("closed ca"); // being written as the watch starts
    CPopupRecordWatch watch(Report());
    EXPECT_EQ(Reported(), Lines{"shown call-1: Incoming Call: / Ann / 5551234"})
        << "a line there before shows at the start, one being written once its end is there";

    Append("ll-1\n");
    ASSERT_TRUE(testing_support::Eventually([&] { return Reported().size() == 2; }));
    EXPECT_EQ(Reported().back(), "closed call-1");

    files.Record("shown call-2: Incoming Call: / Carol Outlook / 5553456");
    ASSERT_TRUE(testing_support::Eventually([&] { return Reported().size() == 3; }));
    EXPECT_EQ(Reported().back(), "shown call-2: Incoming Call: / Carol Outlook / 5553456");

    // Another stand-in's record is none of the popups'; the same line again is another popup's end.
    standin::CStandInFiles("outlook").Record("closed call-2");
    files.Record("closed call-1");
    ASSERT_TRUE(testing_support::Eventually([&] { return Reported().size() == 4; }));
    EXPECT_EQ(Reported(), (Lines{"shown call-1: Incoming Call: / Ann / 5551234", "closed call-1",
                                 "shown call-2: Incoming Call: / Carol Outlook / 5553456", "closed call-1"}));
}

} // namespace
} // namespace desktop_session
