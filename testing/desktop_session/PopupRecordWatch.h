#pragma once
// The incoming-call popups the server program shows, as the popup control's stand-in records them
// ("shown <popup id>: <text>", "closed <popup id>": testing/popup_control/PopupControlTest.h):
// the record is watched through inotify on a thread of this process, so each line is reported as
// soon as the server program has written it, with the time this process read it. Lines there
// before the watch are reported at its start.

#include "testing/desktop_session/ShownLines.h"

#include <string>
#include <thread>

namespace desktop_session {

class CPopupRecordWatch {
public:
    // Throws when the record's folder cannot be watched.
    explicit CPopupRecordWatch(CShownLines::Report report);
    ~CPopupRecordWatch();
    CPopupRecordWatch(const CPopupRecordWatch &) = delete;
    CPopupRecordWatch &operator=(const CPopupRecordWatch &) = delete;

private:
    void Read();
    void Watch();

    CShownLines m_shown;
    std::string m_record;
    int m_notify = -1;
    int m_stop = -1; // an eventfd that ends the watch
    std::thread m_thread;
};

} // namespace desktop_session
