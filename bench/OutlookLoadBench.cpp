// The time the Outlook contacts directory takes to load 1,000 contacts from the MAPI contact
// loader stand-in, a local server in another process: one event and ten property reads per
// contact cross the bus. The floor is one COM round trip to the same server; the figure per
// contact is given as a multiple of it. No goal is set yet.

#include "directories/QXMAPIContactDirectory.h"

#include "directories/mapi_loader/IQXMapiContactLoader.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "testing/bus/PrivateBus.h"
#include "testing/mapi_loader/OutlookStandIns.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kContacts = 1000;
constexpr int kRoundTrips = 2000;
constexpr int kLoads = 3;

double Microseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One load to its end: an empty search starts it, a search that matches nothing waits for it.
double TimeOneLoad(CQXMAPIContactDirectory &directory)
{
    const auto start = Clock::now();
    directory.PerformSearch(u"");
    WaitForSingleObject(directory.PerformSearch(u"\u0001"), INFINITE);
    return Microseconds(start);
}

// The floor: a call that crosses to the loader's process and back (its answer: no such interface).
double TimeRoundTrip()
{
    CComPtr<IQXMapiContactLoader> loader;
    if (FAILED(CoCreateInstance(CLSID_QXMapiContactLoader, nullptr, CLSCTX_ALL, IID_IQXMapiContactLoader,
                                reinterpret_cast<void **>(&loader))))
        return 0;
    const auto start = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
        CComPtr<IUnknown> none;
        loader->QueryInterface(IID_IQXOutlookContact, reinterpret_cast<void **>(&none));
    }
    return Microseconds(start) / kRoundTrips;
}

} // namespace

int main()
{
    std::string root = (std::filesystem::temp_directory_path() / "qx-outlook-bench-XXXXXX").string();
    if (!mkdtemp(root.data()) || !testing_bus::StartPrivateSessionBus())
        return 1;
    setenv("QX_STATE_ROOT", root.c_str(), 1);
    CoInitialize(nullptr);
    EnableLocalServers();
    if (FAILED(testing_outlook::RegisterLoaderStandIn()))
        return 1;
    std::vector<testing_outlook::SStoredContact> contacts;
    for (int i = 0; i < kContacts; ++i)
        contacts.push_back(testing_outlook::Contact("Person " + std::to_string(i), std::to_string(100000 + i),
                                                    {"", "+1 555 " + std::to_string(1000000 + i)}));
    testing_outlook::WriteContacts(contacts);

    std::vector<double> loads;
    double roundTrip = 0;
    {
        CQXMAPIContactDirectory directory;
        directory.SetProcessDefaultFolderOnly(true);
        TimeOneLoad(directory); // starts the loader's process
        for (int i = 0; i < kLoads; ++i)
            loads.push_back(TimeOneLoad(directory));
        roundTrip = TimeRoundTrip();
    }
    const double load = Median(loads);
    std::printf("%-44s %9.1f us   (the floor)\n", "COM round trip to the loader's process", roundTrip);
    std::printf("%-44s %9.1f ms\n", "load of 1,000 contacts", load / 1000);
    std::printf("%-44s %9.1f us   %5.2f x round trip   (no goal yet)\n", "per contact", load / kContacts,
                roundTrip > 0 ? load / kContacts / roundTrip : 0.0);
    CoUninitialize();
    std::filesystem::remove_all(root);
    return 0;
}
