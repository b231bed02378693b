#pragma once
// Makes the machine hive of the test's state root read-only for every process while the object
// lives, root included (whom a file mode would not stop): as an installer step run by a user who
// cannot write the machine hive meets it. And that installer step's unregistration, checked.

#include <string>

namespace testing_support {

class CReadOnlyHive {
public:
    CReadOnlyHive();
    ~CReadOnlyHive();
    CReadOnlyHive(const CReadOnlyHive &) = delete;
    CReadOnlyHive &operator=(const CReadOnlyHive &) = delete;

private:
    // Sets the header's write version; returns the one it had.
    char WriteVersion(char version);

    std::string m_file;
    char m_written = 0;
};

// Runs the installer step `seedTool` (qx-registry-seed) to unregister `library`, with the machine
// hive read-only meanwhile when `hiveReadOnly`; expects it to succeed, or else to fail and say that
// the library's DllUnregisterServer failed.
void ExpectInstallerUnregistration(const std::string &seedTool, const std::string &library, bool hiveReadOnly,
                                   bool succeeds);

} // namespace testing_support
