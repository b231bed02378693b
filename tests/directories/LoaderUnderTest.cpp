#include "tests/directories/LoaderUnderTest.h"

#include "testing/mapi_loader/OutlookStandIns.h"
#include "testing/mapi_provider/ProviderLibrary.h"
#include "testing/support/RunProgram.h"
#include "testing/support/StateRootFixture.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace outlook_tests {
namespace {

using Lines = std::vector<std::string>;

// The stand-in records "LoadContacts <argument>" as a load begins, "CancelScan" for each cancel,
// and "LoadContacts fired <n>[ cancelled]" as a load ends.
class CStandInLoader final : public CLoaderUnderTest {
public:
    const char *Name() const override { return "StandIn"; }
    std::string Program() const override { return "qx-mapi-loader-standin"; }
    bool Register() const override { return testing_outlook::RegisterLoaderStandIn() == 0; }
    bool Unregister() const override { return testing_outlook::UnregisterLoaderStandIn() == 0; }
    void SlowDown(unsigned ms) const override { testing_outlook::LoaderFiles().SetSwitches({"delay=" + std::to_string(ms)}); }

    bool LoadBegun() const override
    {
        const Lines records = Records();
        return std::any_of(records.begin(), records.end(), [](const std::string &line) {
            return line.starts_with("LoadContacts ") && !line.starts_with("LoadContacts fired ");
        });
    }
    bool LoadedWith(int defaultFolder) const override
    {
        const Lines records = Records();
        return std::find(records.begin(), records.end(), "LoadContacts " + std::to_string(defaultFolder)) !=
               records.end();
    }
    // stoul stops at the first character that is no digit, so "LoadContacts fired 12 cancelled"
    // gives 12. No ended load gives 0, just like a load that fired nothing.
    std::size_t Fired() const override
    {
        const std::string end = LastEnd();
        return end.empty() ? 0 : std::stoul(end.substr(std::string(kEnd).size()));
    }
    // The search runs from the newest record back, so std::next(end) is the record written just
    // before the end. CancelScan there and the cancelled suffix must both be present.
    bool Cancelled() const override
    {
        const Lines records = Records();
        const auto end = std::find_if(records.rbegin(), records.rend(),
                                      [](const std::string &line) { return line.starts_with(kEnd); });
        return end != records.rend() && end->ends_with(" cancelled") && std::next(end) != records.rend() &&
               *std::next(end) == "CancelScan";
    }

private:
    static constexpr const char *kEnd = "LoadContacts fired ";
    static Lines Records() { return testing_outlook::LoaderFiles().Records(); }
    static std::string LastEnd()
    {
        const Lines records = Records();
        const auto end = std::find_if(records.rbegin(), records.rend(),
                                      [](const std::string &line) { return line.starts_with(kEnd); });
        return end == records.rend() ? std::string() : *end;
    }
};

// The program's steps: 1 begins LoadContacts, 6.2 ends it; 21 is written in the scan of the
// default folders (argument VARIANT_TRUE), 23 in the walk of every folder; 26 fires a contact;
// a library's scan that ends without a cancel writes 19 after its 14.
class CRealLoader final : public CLoaderUnderTest {
public:
    const char *Name() const override { return "RealProgram"; }
    std::string Program() const override { return "QXMapiController"; }
    bool Register() const override
    {
        return testing_support::RunProgram({QX_MAPI_CONTROLLER, "-RegServer"}).exitCode == 0 &&
               testing_mapi::RegisterMailClient("Stand-in Mail", testing_mapi::ProviderPath());
    }
    bool Unregister() const override
    {
        return testing_support::RunProgram({QX_MAPI_CONTROLLER, "-UnregServer"}).exitCode == 0;
    }
    void SlowDown(unsigned ms) const override { testing_mapi::ProviderFiles().SetSwitches({"delay=" + std::to_string(ms)}); }

    bool LoadBegun() const override { return Has(Steps(), "1"); }
    // Any nonzero argument, VARIANT_TRUE being -1, stands for the scan of the default folders.
    bool LoadedWith(int defaultFolder) const override { return Has(Steps(), defaultFolder ? "21" : "23"); }
    std::size_t Fired() const override
    {
        const Lines steps = LastLoad();
        return static_cast<std::size_t>(std::count(steps.begin(), steps.end(), "26"));
    }
    // The steps after the last 14 are searched for a 19, and find returns library itself when
    // there is none. So 1, 14, 26, 6.2 counts as cancelled, 1, 14, 19, 6.2 does not, and neither
    // does a load without a 14.
    bool Cancelled() const override
    {
        const Lines steps = LastLoad();
        const auto library = std::find(steps.rbegin(), steps.rend(), "14");
        return library != steps.rend() && std::find(steps.rbegin(), library, "19") == library;
    }

private:
    static bool Has(const Lines &steps, const std::string &step)
    {
        return std::find(steps.begin(), steps.end(), step) != steps.end();
    }
    // An unset QX_DEBUG_OUTPUT reads as no steps. A line "CQXMapiContactLoader - 6.2" leaves 6.2,
    // and lines without that prefix are skipped.
    static Lines Steps()
    {
        constexpr std::string_view kPrefix = "CQXMapiContactLoader - ";
        const char *path = std::getenv("QX_DEBUG_OUTPUT");
        std::istringstream text(path ? testing_support::ReadFileText(path) : std::string());
        Lines steps;
        for (std::string line; std::getline(text, line);)
            if (line.starts_with(kPrefix))
                steps.push_back(line.substr(kPrefix.size()));
        return steps;
    }
    // The steps of the last load that has ended (from its 1 to its 6.2).
    static Lines LastLoad()
    {
        const Lines steps = Steps();
        const auto end = std::find(steps.rbegin(), steps.rend(), "6.2");
        const auto begin = std::find(end, steps.rend(), "1");
        // base() points one past its element, so the range takes in both ends: from 1, 26, 6.2, 1,
        // 26 it returns the first three and leaves out the load still running. Without a 6.2,
        // begin is rend and the result is empty.
        return begin == steps.rend() ? Lines() : Lines(begin.base() - 1, end.base());
    }
};

} // namespace

const CLoaderUnderTest &StandInLoader()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const CStandInLoader loader;
    return loader;
}

const CLoaderUnderTest &RealLoader()
{
    static const CRealLoader loader;
    return loader;
}

} // namespace outlook_tests
