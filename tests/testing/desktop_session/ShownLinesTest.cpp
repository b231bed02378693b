// What a client shows, view after view: only the lines that came in are reported, a line that
// comes again after it went counts again, and so does one more copy of a line shown already.
#include "testing/desktop_session/ShownLines.h"

#include <gtest/gtest.h>

namespace desktop_session {
namespace {

using Lines = std::vector<std::string>;

TEST(ShownLinesTest, EachViewReportsTheLinesThatCameIntoIt)
{
    const struct {
        const char *what;
        Lines view;
        Lines reported;
    } views[] = {
        {"the first view is new whole",
         {"login: enabled", "dial box disabled"},
         {"login: enabled", "dial box disabled"}},
        {"the same view again is nothing new", {"login: enabled", "dial box disabled"}, {}},
        {"a changed line comes in; order does not matter",
         {"dial box enabled", "login: enabled"},
         {"dial box enabled"}},
        {"a line that went is not reported", {"login: enabled"}, {}},
        {"a line back after it went is new again",
         {"login: enabled", "dial box enabled"},
         {"dial box enabled"}},
        {"one more copy of a line is new",
         {"login: enabled", "dial box enabled", "event AddCall call-1"},
         {"event AddCall call-1"}},
        {"a second copy too",
         {"login: enabled", "dial box enabled", "event AddCall call-1", "event AddCall call-1"},
         {"event AddCall call-1"}},
    };
    Lines reported;
    std::vector<Clock::time_point> times;
    CShownLines shown([&](const std::string &line, Clock::time_point at) {
        reported.push_back(line);
        times.push_back(at);
    });
    for (const auto &view : views) {
        reported.clear();
        times.clear();
        const Clock::time_point before = Clock::now();
        shown.Show(view.view);
        EXPECT_EQ(reported, view.reported) << view.what;
        for (const Clock::time_point at : times) {
            EXPECT_GE(at, before) << view.what;
            EXPECT_EQ(at, times.front()) << "the lines of one view share its time";
        }
    }
}

} // namespace
} // namespace desktop_session
