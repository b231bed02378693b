#pragma once
// Makes the machine hive of the test's state root read-only for every process while the object
// lives, root included (whom a file mode would not stop): as an installer step run by a user who
// cannot write the machine hive meets it.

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

} // namespace testing_support
