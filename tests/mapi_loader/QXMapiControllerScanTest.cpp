// The real loader program, started by COM, scanning the stand-in MAPI library registered as the
// machine's mail client: the contacts arrive in the client's process with their ten properties,
// a cancel from another client thread stops the scan at the next event, and the library's record
// shows everything given back after each scan.

#include "tests/mapi_loader/LoaderFixture.h"

#include "mapi_loader/Proxy_IQXMapiContactLoaderEvents.h"

#include "testing/mapi_loader/OutlookStandIns.h"
#include "testing/mapi_provider/ProviderLibrary.h"

#include <cstdio>

namespace mapi_loader_tests {
namespace {

class QXMapiControllerScanTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        Register(QX_MAPI_CONTROLLER);
        ASSERT_TRUE(testing_mapi::RegisterMailClient("Stand-in Mail", testing_mapi::ProviderPath()));
    }

    static void ExpectLastScanBalanced() { EXPECT_EQ(testing_mapi::UnbalancedLastScan(), ""); }

    // `count` contacts of the store 00AA's Contacts folder, with entry ids the library accepts.
    static void WriteNumberedContacts(std::size_t count)
    {
        std::vector<SStoredContact> contacts;
        for (std::size_t n = 0; n < count; ++n) {
            char id[16];
            std::snprintf(id, sizeof id, "%06zX", n);
            contacts.push_back(testing_outlook::Contact("Contact " + std::to_string(n), id, {"", "555 " + std::to_string(n)}));
        }
        WriteContacts(contacts);
    }
};

TEST_F(QXMapiControllerScanTest, EveryContactArrivesInTheClientWithItsTenPropertiesInTheModeTheArgumentGives)
{
    SStoredContact ann = testing_outlook::Contact("Ann Archer", "01AB00", {"555 0101", "555 0102 x 12"});
    SStoredContact cyd = testing_outlook::Contact("Cyd Cole", "03", {"", "", "", "555 0304"}, false, "00BB");
    WriteContacts({ann, cyd});
    const Values annValues{"Ann Archer", "Ann", "Archer", "555 0101", "555 0102", "12", "", "", "01AB00", "00AA"};
    const Values cydValues{"Cyd Cole", "Cyd", "Cole", "", "", "", "", "555 0304", "03", "00BB"};
    CComPtr<IQXMapiContactLoader> loader = CreateLoader();
    ASSERT_TRUE(loader);
    CComPtr<CContactSink> sink = NewSink();
    ASSERT_EQ(sink->Advise(loader), S_OK);

    EXPECT_EQ(loader->LoadContacts(VARIANT_FALSE), S_OK);
    EXPECT_EQ(sink->Contacts(), (std::vector<Values>{annValues, cydValues}));
    ExpectLastScanBalanced();
    EXPECT_EQ(loader->LoadContacts(VARIANT_TRUE), S_OK); // Cyd is in no default contact folder
    EXPECT_EQ(sink->Contacts(), (std::vector<Values>{annValues, cydValues, annValues}));
    ExpectLastScanBalanced();
    const std::vector<std::string> steps = Steps();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(steps.end() - 3, steps.end()), (std::vector<std::string>{"13", "6.1", "6.2"}));
    sink->Unadvise(loader);
}

TEST_F(QXMapiControllerScanTest, ACancelFromAnotherClientThreadStopsTheScanAtTheNextEventAndGivesEverythingBack)
{
    constexpr std::size_t kContacts = 1000;
    WriteNumberedContacts(kContacts);
    CComPtr<IQXMapiContactLoader> loader = CreateLoader();
    ASSERT_TRUE(loader);
    CComPtr<CContactSink> sink = NewSink(false);
    ASSERT_EQ(sink->Advise(loader), S_OK);
    // At the tenth event another client thread cancels, while this sink holds the event; the events
    // the scan had fired by then arrive, at most as many as it keeps under way.
    CCancelAtEvent cancel(loader, *sink, 10);
    EXPECT_EQ(loader->LoadContacts(VARIANT_FALSE), S_OK);
    EXPECT_TRUE(cancel.Cancelled());
    EXPECT_EQ(cancel.Result(), S_OK);
    const std::size_t cancelled = sink->Count();
    EXPECT_GE(cancelled, 10u);
    EXPECT_LE(cancelled, 10u + CProxy_IQXMapiContactLoaderEvents::kEventsUnderWay);
    ExpectLastScanBalanced();

    sink->OnEach({});
    EXPECT_EQ(loader->LoadContacts(VARIANT_FALSE), S_OK);
    EXPECT_EQ(sink->Count(), cancelled + kContacts);
    ExpectLastScanBalanced();
    sink->Unadvise(loader);
}

// The scan keeps many events under way: they still arrive whole, in the scan's order, and all of
// them before LoadContacts returns, in each mode.
TEST_F(QXMapiControllerScanTest, ManyContactsArriveInTheScansOrderBeforeLoadContactsReturns)
{
    constexpr std::size_t kContacts = 1000;
    WriteNumberedContacts(kContacts);
    std::vector<std::string> names;
    for (std::size_t n = 0; n < kContacts; ++n)
        names.push_back("Contact " + std::to_string(n));
    CComPtr<IQXMapiContactLoader> loader = CreateLoader();
    ASSERT_TRUE(loader);
    CComPtr<CContactSink> sink = NewSink();
    ASSERT_EQ(sink->Advise(loader), S_OK);
    for (const VARIANT_BOOL mode : {VARIANT_TRUE, VARIANT_FALSE}) {
        SCOPED_TRACE(mode);
        const std::size_t before = sink->Count();
        EXPECT_EQ(loader->LoadContacts(mode), S_OK);
        const std::vector<Values> contacts = sink->Contacts();
        ASSERT_EQ(contacts.size(), before + kContacts);
        std::vector<std::string> arrived;
        for (std::size_t at = before; at < contacts.size(); ++at)
            arrived.push_back(contacts[at][0]);
        EXPECT_EQ(arrived, names);
        EXPECT_EQ(contacts.back()[4], "555 " + std::to_string(kContacts - 1));
        ExpectLastScanBalanced();
    }
    sink->Unadvise(loader);
}

} // namespace
} // namespace mapi_loader_tests
