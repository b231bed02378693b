#pragma once
// A new per-user file (mode 0600) written in pieces and put at its path whole, with one rename, in
// place of whatever was there (a link is replaced, never written through): WritePrivateFile
// (PrivateFile.h) for content that is made as it is written, never held whole. The pieces go to a
// file of its own beside the path, under a name of its own; whoever reads the path meanwhile sees
// what was there before. A writer that is not committed, or whose write failed, removes its file.
// Small pieces are gathered and written kBufferSize bytes at a time; larger ones go straight on.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class CPrivateFileWriter {
public:
    static constexpr std::size_t kBufferSize = 65536;

    // Makes the file beside `path`; Good() is false (errno set) when it cannot be made.
    explicit CPrivateFileWriter(std::string path);
    ~CPrivateFileWriter();
    CPrivateFileWriter(const CPrivateFileWriter &) = delete;
    CPrivateFileWriter &operator=(const CPrivateFileWriter &) = delete;

    // Whether every write so far succeeded.
    bool Good() const { return m_fd >= 0; }
    // Appends the bytes; false (errno set) once a write has failed, after which nothing is written.
    bool Write(std::string_view bytes);
    // Writes what is gathered, closes the file and renames it to the path; false (errno set) when
    // anything failed, and the file is then removed.
    bool Commit();

private:
    bool Flush();
    void Abandon();

    std::string m_path;
    std::string m_temporary;
    int m_fd = -1;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
};

} // namespace platform
