#pragma once
// The files through which a test drives a stand-in program and reads what it did, in the user's
// data folder: "<name>.switches", one switch per line, which a test may change between calls; and
// "<name>.record", one line appended per thing done.
//
// Benchmarks measure through the stand-ins, so a use costs little: the switches are read again
// only when the file changed (one stat per use otherwise), and the record stays open for appending.
// SetSwitches puts a whole new file in place (a new file renamed over the old), so a reader in any
// process sees the old switches or the new ones, and tells them apart by the file's identity: the
// file last read is held open, so no new file can take its inode number. Any thread may use an
// object.

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace standin {

class CStandInFiles {
public:
    explicit CStandInFiles(const std::string &name);
    ~CStandInFiles();
    CStandInFiles(const CStandInFiles &) = delete;
    CStandInFiles &operator=(const CStandInFiles &) = delete;

    // Whether a line of the switches is exactly `line`; HasAny: exactly one of `lines`.
    bool Has(const std::string &line) const;
    bool HasAny(std::initializer_list<std::string> lines) const;
    // The value of the first "name=value" line of the switches; `fallback` when there is none.
    std::string Value(const std::string &name, const std::string &fallback = "") const;
    void SetSwitches(const std::vector<std::string> &lines) const;
    // Every line of the switches, for a stand-in that reads them once per use of its own.
    std::vector<std::string> Switches() const;

    void Record(const std::string &line) const;
    std::vector<std::string> Records() const;

private:
    // The switches as the file holds them now; the caller holds m_lock.
    const std::vector<std::string> &CurrentSwitches() const;

    std::string m_switches;
    std::string m_record;

    mutable std::mutex m_lock;
    // The switches file last read (held open), what fstat said of it then, and its lines.
    mutable int m_readFile = -1;
    mutable struct stat m_read = {};
    mutable std::vector<std::string> m_lines;
    mutable int m_recordFile = -1;
};

} // namespace standin
