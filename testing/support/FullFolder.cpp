#include "testing/support/FullFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testing_support {
namespace {

// Large enough for the documents a test writes, small enough to fill at once.
constexpr const char *kMountOptions = "size=512k,mode=0700";

// Mounts the small file system on `folder` in a new mount namespace of the calling thread; the
// step that failed (errno set) when it cannot.
const char *MountPrivately(const std::string &folder)
{
    if (::unshare(CLONE_NEWNS) != 0)
        return "making a mount namespace (unshare)";
    // Mounts made in the new namespace must not reach the one it was copied from (a shared root
    // would carry them there).
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "making its mounts private";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, kMountOptions) != 0)
        return "mounting a tmpfs";
    return nullptr;
}

bool IsRefusal(int error) { return error == EPERM || error == EACCES; }

} // namespace

CFullFolder::CFullFolder(const std::string &folder) : m_filler(folder + "/filler") {}

void CFullFolder::Fill()
{
    const int fd = ::open(m_filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << m_filler << ": " << std::strerror(errno);
    const std::vector<char> page(4096, 'f');
    ssize_t written;
    while ((written = ::write(fd, page.data(), page.size())) > 0) {
    }
    const int error = errno;
    ::close(fd);
    EXPECT_EQ(written < 0 ? error : 0, ENOSPC) << "the file system did not fill up";
}

void CFullFolder::MakeRoom() { EXPECT_EQ(::unlink(m_filler.c_str()), 0) << std::strerror(errno); }

std::optional<std::string> RunWithFullFolder(const std::string &folder,
                                             const std::function<void(CFullFolder &)> &body)
{
    std::optional<std::string> missing;
    // The namespace belongs to this thread (and those it starts): it goes when they have ended.
    std::thread runner([&] {
        if (const char *failed = MountPrivately(folder)) {
            const std::string step = std::string(failed) + ": " + std::strerror(errno);
            if (IsRefusal(errno))
                missing = "needs the right to mount a file system in a mount namespace of its own (root, or "
                          "CAP_SYS_ADMIN), which this run lacks: " +
                          step;
            else
                ADD_FAILURE() << "cannot mount a small file system on " << folder << ": " << step;
            return;
        }
        {
            CFullFolder full(folder);
            full.Fill();
            body(full);
        }
        EXPECT_EQ(::umount2(folder.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    });
    runner.join();
    return missing;
}

} // namespace testing_support
