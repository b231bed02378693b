#pragma once
// What one client shows, view after view, as lines of text: a line of a view is new when the view
// before had fewer of it (so a repeated event counts again), and each new line goes to the report
// with the time of the view. Views may come from any thread, one at a time.

#include "testing/desktop_session/ClientChannel.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace desktop_session {

class CShownLines {
public:
    using Report = std::function<void(const std::string &line, Clock::time_point at)>;

    explicit CShownLines(Report report) : m_report(std::move(report)) {}

    // Takes the client's view now, and reports its new lines.
    void Show(const std::vector<std::string> &now);

private:
    std::mutex m_lock;
    Report m_report;
    std::vector<std::string> m_last;
};

} // namespace desktop_session
