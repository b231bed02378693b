#pragma once
// Files that only their user may read: logs, trust and certificate files, received documents.

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// fopen() for a per-user file: `mode` is "w", "a", "r+", "w+" or "a+" (a "b" is allowed and
// ignored). A file it creates gets mode 0600, and a file it opens for writing is set to 0600.
// Returns nullptr (errno set) when the file cannot be opened or the mode is not one of these.
std::FILE *OpenPrivateFile(const std::string &path, const char *mode);

// A new, empty per-user file (mode 0600) open for writing, in place of whatever was at `path`:
// the old file is removed, not truncated. Rewriting a file in place makes the file system flush
// the old contents at every close, which dominates when a small file is rewritten for each
// received document; a fresh file costs nothing of the kind. Something other than a file at the
// path (a link, say) is replaced, never written through. nullptr (errno set) on failure.
std::FILE *ReplacePrivateFile(const std::string &path);

// fopen(path, "a") for a per-user file (mode 0600) that several processes of the user write at
// once, a log: every write goes to the file's end, wherever another process's last one left it, so
// a writer that hands each entry over in one write (WriteParts) never cuts into another's. The file
// is emptied first when no other process has it open this way: the stream holds a shared lock on
// the file until it is closed, and an opener that cannot lock it alone leaves its content be.
// nullptr (errno set) on failure.
std::FILE *OpenSharedAppendFile(const std::string &path);

// Makes `path` a second name of the per-user file `existing` (a hard link: no bytes are copied),
// in place of whatever was at `path`, which is removed, never written through. `existing` is one
// this process made private (ReplacePrivateFile): its mode is not touched. False (errno set)
// when no link can be made, for example across file systems or where something cannot be removed.
bool LinkPrivateFile(const std::string &existing, const std::string &path);

// Writes the parts, in order, at the descriptor's position in one system call where it can (a write
// that stops short, for a signal or a full disk, goes on with the rest until it fails). Returns how
// many bytes were written: the parts' whole size when all went.
std::size_t WriteParts(int fd, std::initializer_list<std::string_view> parts);

// Writes the parts, in order, as the whole content of a new per-user file (mode 0600) and puts it
// at `path` with one rename, in place of whatever was there (a link is replaced, never written
// through). Whoever reads the path sees the old content or the new, never a part of it. The new
// file is made beside `path` under a name of its own and removed again when anything fails.
// False (errno set) when the file cannot be written or put in place.
bool WritePrivateFile(const std::string &path, std::initializer_list<std::string_view> parts);

} // namespace platform
