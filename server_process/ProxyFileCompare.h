#pragma once
// The silent update check's fetch: scans the fetched file for "version=" lines and starts the
// local update program once when the newest version announced is newer than the running one.
// Only a version text is read from the answer; the program started is the one the machine
// settings name, with no arguments, never a command line.

#include "server_process/HttpProxyFile.h"

#include <optional>
#include <string>

class CProxyFileCompare : public CHttpProxyFile {
public:
    void SetCurrentVersion(const std::string &version) { m_currentVersion = version; }
    void SetUpdaterPath(const std::string &path) { m_updaterPath = path; }

    // Starts the updater when `published` is newer than `current`; nothing when any text is empty.
    static void CompareTextVersions(const std::string &published, const std::string &current,
                                    const std::string &updater);
    // Whether `published` is newer, comparing the point-separated decimal numbers from the left (a
    // missing number counts as 0); none when a part is no decimal number.
    static std::optional<bool> IsNewerVersion(const std::string &published, const std::string &current);

protected:
    void OnFileRead() override;
    void OnErrorEvent(const std::string &text) override;

private:
    std::string m_currentVersion;
    std::string m_updaterPath;
};
