/*
 * Follows the popups' record file and reports its new lines. The constructor sets the inotify
 * watch, reads once and starts a thread; the thread sleeps in poll until the folder changes or the
 * destructor writes to m_stop. Each read takes the whole file, and m_shown picks out what is new.
 */
#include "testing/desktop_session/PopupRecordWatch.h"

#include "hosts/standin/StandInFiles.h"
#include "platform/files/KnownFolders.h"
#include "testing/popup_control/PopupControlTest.h"
#include "testing/support/StateRootFixture.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace desktop_session {
namespace {

// Where the stand-in files keep the record (hosts/standin/StandInFiles.cpp).
std::string PopupRecordFolder() { return platform::UserDataFolder() + "/standins"; }
std::string PopupRecordName() { return std::string(kPopupStandInFiles) + ".record"; }

} // namespace

CPopupRecordWatch::CPopupRecordWatch(CShownLines::Report report)
    : m_shown(std::move(report)), m_record(PopupRecordFolder() + "/" + PopupRecordName())
{
    standin::CStandInFiles files(kPopupStandInFiles); // makes the folder
    // Non-blocking, so that Watch can read until nothing is left and then go back to poll.
    m_notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    m_stop = eventfd(0, EFD_CLOEXEC);
    // Watches the folder, not the file, so the record may be created or replaced later.
    if (m_notify < 0 || m_stop < 0 ||
        inotify_add_watch(m_notify, PopupRecordFolder().c_str(), IN_MODIFY | IN_MOVED_TO | IN_CREATE) < 0) {
        // The destructor does not run when the constructor throws, so what was opened is closed
        // here.
        for (int fd : {m_notify, m_stop})
            if (fd >= 0)
                close(fd);
        throw std::runtime_error("the popups' record cannot be watched");
    }
    // Read after the watch is set: a line written in between is in this read or raises an event.
    Read();
    m_thread = std::thread([this] { Watch(); });
}

CPopupRecordWatch::~CPopupRecordWatch()
{
    // An eventfd takes its value as 8 bytes.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_stop, &one, sizeof one);
    m_thread.join();
    close(m_notify);
    close(m_stop);
}

void CPopupRecordWatch::Read()
{
    // Whole lines only: a line being written shows once its end is there.
    const std::string text = testing_support::ReadFileText(m_record);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    m_shown.Show(lines);
}

void CPopupRecordWatch::Watch()
{
    pollfd waits[] = {{m_notify, POLLIN, 0}, {m_stop, POLLIN, 0}};
    for (;;) {
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents & POLLIN)
            return;
        alignas(inotify_event) char buffer[4096];
        bool record = false;
        for (ssize_t count; (count = read(m_notify, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < count;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // The name is padded with nulls to event->len, so it is compared as a C string.
                record = record || (event->len > 0 && PopupRecordName() == event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        if (record)
            Read();
    }
}

} // namespace desktop_session
