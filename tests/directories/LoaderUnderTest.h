#pragma once
// The MAPI contact loader an Outlook directory test runs against, and how the test reads what that
// loader did: the stand-in program through its own switches and record, or the real loader program
// (QXMapiController) scanning the stand-in MAPI library through that library's switches and the
// program's debug output ("CQXMapiContactLoader - <step>", in the file QX_DEBUG_OUTPUT names).

#include <cstddef>
#include <string>

namespace outlook_tests {

class CLoaderUnderTest {
public:
    virtual ~CLoaderUnderTest() = default;

    virtual const char *Name() const = 0;
    // The file name of the loader's process.
    virtual std::string Program() const = 0;
    // Makes it the local server of the loader's classes in the test's state root; false on failure.
    virtual bool Register() const = 0;
    virtual bool Unregister() const = 0;
    // Makes a load slow: each contact (the stand-in) or each row of each MAPI table (the library)
    // takes `ms` milliseconds more.
    virtual void SlowDown(unsigned ms) const = 0;

    // Whether a load has begun, and whether one ran with that argument of LoadContacts.
    virtual bool LoadBegun() const = 0;
    virtual bool LoadedWith(int defaultFolder) const = 0;
    // How many contacts the last finished load fired, and whether a cancel ended it.
    virtual std::size_t Fired() const = 0;
    virtual bool Cancelled() const = 0;
};

const CLoaderUnderTest &StandInLoader();
const CLoaderUnderTest &RealLoader();

} // namespace outlook_tests
