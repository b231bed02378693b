#pragma once
// A per-user file (mode 0600) whose whole content is replaced many times a second, under two
// names: the received-document file and its copy. The file is made once, fresh, in place of
// whatever was at either path (a link there is replaced, never written through); after that each
// content is written in place through the descriptor kept open, which costs a fraction of making
// a new file each time (no path is looked up, nothing is created, linked or removed). Before each
// write the file is checked to still carry both names: when a person or a program removed or
// replaced either (or the folder went), a fresh file takes both places again.
//
// Where no second name can be made (a file system without links), the copy is a file of its own,
// kept and rewritten the same way. One thread uses an object at a time.

#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform {

class KeptPrivateFile {
public:
    enum class EResult {
        Written,
        NotCreated, // the file cannot be made at its path (errno set)
        NotWritten, // the file was made but the content could not be written (errno set)
        NotCopied,  // the content is written, but the copy cannot be made (errno set)
    };

    KeptPrivateFile() = default;
    ~KeptPrivateFile();
    KeptPrivateFile(const KeptPrivateFile &) = delete;
    KeptPrivateFile &operator=(const KeptPrivateFile &) = delete;

    // Makes the file at `path`, and its copy at `copyPath`, hold exactly `text`. Other paths than
    // the last call's start a fresh file.
    EResult Rewrite(const std::string &path, const std::string &copyPath, std::string_view text);
    // Lets the descriptors go; the files stay.
    void Close();

private:
    // The descriptors still stand for the files at the paths; takes the files' sizes.
    bool StillInPlace();
    EResult Create(const std::string &path, const std::string &copyPath);
    // Lets the descriptors go after a failure, keeping its errno for the caller; returns `failure`.
    EResult GiveUp(EResult failure);

    int m_file = -1;
    int m_copy = -1; // only when the copy is a file of its own
    off_t m_length = 0; // the files' sizes before a write
    off_t m_copyLength = 0;
    std::string m_path;
    std::string m_copyPath;
};

} // namespace platform
