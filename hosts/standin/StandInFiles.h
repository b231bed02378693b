#pragma once
// The files through which a test drives a stand-in program and reads what it did, in the user's
// data folder: "<name>.switches", one switch per line, read at each use so a test may change
// them between calls; and "<name>.record", one line appended per thing done.

#include <string>
#include <vector>

namespace standin {

class CStandInFiles {
public:
    explicit CStandInFiles(const std::string &name);

    // Whether a line of the switches is exactly `line`.
    bool Has(const std::string &line) const;
    // The value of the first "name=value" line of the switches; `fallback` when there is none.
    std::string Value(const std::string &name, const std::string &fallback = "") const;
    void SetSwitches(const std::vector<std::string> &lines) const;
    // Every line of the switches, for a stand-in that reads them once per use of its own.
    std::vector<std::string> Switches() const;

    void Record(const std::string &line) const;
    std::vector<std::string> Records() const;

private:
    std::vector<std::string> Lines(const std::string &path) const;

    std::string m_switches;
    std::string m_record;
};

} // namespace standin
