// The loader's objects in this process: the contact's properties, the interfaces each class
// answers, and what LoadContacts does around the scan.

#include "mapi_loader/QXMapiContactLoader.h"
#include "mapi_loader/QXMapiProcessor.h"
#include "mapi_loader/QXOutlookContact.h"

#include "directories/mapi_loader/QXMapiControllerLib.h"
#include "platform/com/CarriedProperties.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComBSTR.h"
#include "testing/support/AllocationCount.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace mapi_loader_tests {
namespace {

using I = IQXOutlookContact;
// One row of the table that the contact tests loop over. The getter and putter are pointers to
// members of the interface, so one loop body calls every property virtually with
// (contact->*property.get)(&value). The name labels a failure and also serves as a text that
// differs from row to row.
struct SProperty {
    const char *name;
    HRESULT (I::*get)(BSTR *);
    HRESULT (I::*put)(BSTR);
};
// The order of the rows matters: the test of the carried values expects the row at index n to have
// the dispatch id n + 1, so DisplayName is 1 and StoreEntryId is 10. That test also leaves row 0
// unset. A row out of place fails there even if its getter and putter are right.
constexpr SProperty kProperties[] = {
    {"DisplayName", &I::get_DisplayName, &I::put_DisplayName},
    {"GivenName", &I::get_GivenName, &I::put_GivenName},
    {"LastName", &I::get_LastName, &I::put_LastName},
    {"HomePhone", &I::get_HomePhone, &I::put_HomePhone},
    {"BusinessPhone", &I::get_BusinessPhone, &I::put_BusinessPhone},
    {"Extension", &I::get_Extension, &I::put_Extension},
    {"PrimaryPhone", &I::get_PrimaryPhone, &I::put_PrimaryPhone},
    {"MobilePhone", &I::get_MobilePhone, &I::put_MobilePhone},
    {"EntryId", &I::get_EntryId, &I::put_EntryId},
    {"StoreEntryId", &I::get_StoreEntryId, &I::put_StoreEntryId},
};

// Widens each char to one UTF-16 unit, which is right for ASCII only; a multi-byte UTF-8 character
// would become several wrong units.
std::u16string Wide(const char *ascii) { return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii)); }

CComPtr<IQXOutlookContact> NewContact()
{
    // Attach adds no reference, so the pointer takes over the count the new object already holds
    // and its release ends the contact.
    CComPtr<IQXOutlookContact> contact;
    contact.Attach(new CQXOutlookContact);
    return contact;
}

TEST(QXOutlookContactTest, AFreshContactAnswersEmptyTextsAndEachPropertyKeepsItsOwnCopy)
{
    CComPtr<IQXOutlookContact> contact = NewContact();
    for (const SProperty &property : kProperties) {
        SCOPED_TRACE(property.name);
        BSTR value = nullptr;
        ASSERT_EQ((contact->*property.get)(&value), S_OK);
        // SysStringLen gives 0 for a null BSTR as well, so this check is what tells an empty text
        // from none.
        EXPECT_NE(value, nullptr);
        EXPECT_EQ(SysStringLen(value), 0u);
        SysFreeString(value);
    }
    // Each property its own text, a zero unit inside kept, the caller's BSTR never the one held.
    for (const SProperty &property : kProperties) {
        // The length 3 is given because a constructor reading up to the terminator would stop at
        // the zero unit after "a".
        const std::u16string text = std::u16string(u"a\0\u00e9", 3) + Wide(property.name);
        BSTR put = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        ASSERT_EQ((contact->*property.put)(put), S_OK);
        SysFreeString(put);
    }
    // Reading starts only after all ten are written, so two properties sharing one field would
    // show the later text. The BSTRs passed in are freed by now, so a property that had kept the
    // caller's pointer could not answer properly here.
    for (const SProperty &property : kProperties) {
        SCOPED_TRACE(property.name);
        BSTR first = nullptr, second = nullptr;
        ASSERT_EQ((contact->*property.get)(&first), S_OK);
        ASSERT_EQ((contact->*property.get)(&second), S_OK);
        EXPECT_NE(first, second);
        // The byte length counts two per unit and includes the zero unit: for DisplayName, 2 * (3
        // + 11) = 28.
        EXPECT_EQ(SysStringByteLen(first), 2 * (3 + std::string(property.name).size()));
        EXPECT_EQ(BstrView(first), std::u16string(u"a\0\u00e9", 3) + Wide(property.name));
        SysFreeString(first);
        SysFreeString(second);
    }
}

TEST(QXOutlookContactTest, NullIsStoredAndAnsweredAndANullOutPointerIsRefused)
{
    CComPtr<IQXOutlookContact> contact = NewContact();
    for (const SProperty &property : kProperties) {
        SCOPED_TRACE(property.name);
        EXPECT_EQ((contact->*property.get)(nullptr), E_POINTER);
        EXPECT_EQ((contact->*property.put)(nullptr), S_OK);
        // The out value starts non-null, so a getter that returns S_OK without writing to it fails
        // the check for null. The getter overwrites the pointer without freeing it, hence the
        // second variable that still frees the text.
        BSTR leftOver = Utf8ToBstr("left over"), value = leftOver;
        EXPECT_EQ((contact->*property.get)(&value), S_OK);
        EXPECT_EQ(value, nullptr);
        SysFreeString(leftOver);
        EXPECT_EQ((contact->*property.put)(nullptr), S_OK); // null over null
    }
}

// The scan makes a contact for each of thousands of items and its event carries the ten texts: a
// fresh contact holds no text of its own, and its values are read for the event without a copy of
// any text (they are lent while the event is written), while an unset text still travels as an
// empty text (not as null). The values die first here: a lent text freed would be freed twice.
TEST(QXOutlookContactTest, AContactIsMadeWithoutTextsAndItsValuesAreCarriedWithoutCopies)
{
    using testing_support::AllocationsOfThisThread;
    if (!AllocationsOfThisThread())
        GTEST_SKIP() << "this build cannot count allocations";
    // Registration and the texts come before the first count, so their allocations fall outside
    // both measurements.
    RegisterQXMapiControllerTypes();
    std::vector<CComBSTR> texts;
    for (const SProperty &property : kProperties)
        texts.emplace_back(Wide(property.name).c_str());

    NewContact(); // the process's first contact makes the empty text they all share
    std::uint64_t before = *AllocationsOfThisThread();
    CComPtr<IQXOutlookContact> contact = NewContact();
    EXPECT_EQ(*AllocationsOfThisThread() - before, 1u) << "the contact, and no text";
    // The putters copy their texts, so this loop runs between the two measurements and the count
    // is read anew after it.
    for (std::size_t at = 1; at < std::size(kProperties); ++at) // the first stays unset
        ASSERT_EQ((contact->*kProperties[at].put)(texts[at]), S_OK);

    before = *AllocationsOfThisThread();
    // Declared after the contact, the values are destroyed before it, which puts their release
    // ahead of the contact freeing its own texts.
    std::shared_ptr<const SCarriedValues> carried = ReadCarriedValues(contact);
    EXPECT_EQ(*AllocationsOfThisThread() - before, 2u) << "the values and their list, and no text";
    ASSERT_TRUE(carried);
    ASSERT_EQ(carried->values.size(), std::size(kProperties));
    for (std::size_t at = 0; at < std::size(kProperties); ++at) {
        SCOPED_TRACE(kProperties[at].name);
        const VARIANT &value = carried->values[at].second;
        ASSERT_EQ(value.vt, VT_BSTR);
        ASSERT_NE(value.bstrVal, nullptr);
        // Ids follow the table: GivenName at index 1 must carry id 2.
        EXPECT_EQ(carried->values[at].first, static_cast<DISPID>(at + 1));
        EXPECT_EQ(BstrView(value.bstrVal), at == 0 ? u"" : Wide(kProperties[at].name));
    }
}

TEST(QXMapiObjectsTest, EachClassAnswersItsOwnInterfacesAndNoOther)
{
    // Only interfaces listed here are asked for, so one added to a class's answered list must be
    // added here too or it goes unchecked. The last two and IConnectionPoint are in no class's
    // list and must be refused by all three.
    const IID kAsked[] = {IID_IUnknown,
                          IID_IDispatch,
                          IID_IQXMapiContactLoader,
                          IID_IQXOutlookContact,
                          IID_IQXMapiProcessor,
                          IConnectionPointContainer::Iid,
                          IConnectionPoint::Iid,
                          DIID__IQXMapiContactLoaderEvents,
                          IClassFactory::Iid};
    const struct {
        const char *name;
        ObjectCreator create;
        std::vector<IID> answered;
    } classes[] = {
        {"loader",
         &CreateObject<CQXMapiContactLoader>,
         {IID_IUnknown, IID_IDispatch, IID_IQXMapiContactLoader, IConnectionPointContainer::Iid}},
        {"contact", &CreateObject<CQXOutlookContact>, {IID_IUnknown, IID_IDispatch, IID_IQXOutlookContact}},
        {"processor", &CreateObject<CQXMapiProcessor>, {IID_IUnknown, IID_IDispatch, IID_IQXMapiProcessor}},
    };
    for (const auto &c : classes) {
        CComPtr<IUnknown> object;
        ASSERT_EQ(c.create(IID_IUnknown, reinterpret_cast<void **>(&object)), S_OK);
        for (const IID &iid : kAsked) {
            SCOPED_TRACE(std::string(c.name) + " " + GuidToString(iid));
            const bool expected = std::find(c.answered.begin(), c.answered.end(), iid) != c.answered.end();
            void *answer = nullptr;
            const HRESULT hr = object->QueryInterface(iid, &answer);
            EXPECT_EQ(hr, expected ? S_OK : E_NOINTERFACE);
            EXPECT_EQ(answer != nullptr, expected);
            // A successful QueryInterface hands over a reference. Any COM interface begins with
            // IUnknown's methods, so the answer can be released without knowing its type.
            if (answer)
                static_cast<IUnknown *>(answer)->Release();
        }
    }
}

// A scan that runs the test's body.
class CScriptScan final : public IContactScan {
public:
    // The loader owns the scan and with it the body, so locals the body captures by reference must
    // outlive the loader. The tests declare them before it.
    explicit CScriptScan(std::function<void(CQXMapiContactLoader &)> body) : m_body(std::move(body)) {}
    void ScanContacts(CQXMapiContactLoader &loader) override { m_body(loader); }

private:
    std::function<void(CQXMapiContactLoader &)> m_body;
};

// Gives each test a loader whose scan is a lambda and sends the debug output to a file under the
// state root, where the loader's steps can be read back as text.
class QXMapiContactLoaderScanTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        m_debugOutput = StateRootPath() + "/debug-output.txt";
        // The final 1 replaces a value already in the environment, so the output goes to this
        // test's file; TearDown removes the variable so that later tests don't inherit it.
        ASSERT_EQ(setenv("QX_DEBUG_OUTPUT", m_debugOutput.c_str(), 1), 0);
    }
    void TearDown() override { unsetenv("QX_DEBUG_OUTPUT"); }

    // Returns the class rather than its interface because the tests also call ScanMode and
    // IsScanCancelled on it.
    CComPtr<CQXMapiContactLoader> Loader(std::function<void(CQXMapiContactLoader &)> body)
    {
        CComPtr<CQXMapiContactLoader> loader;
        loader.Attach(new CQXMapiContactLoader(std::make_unique<CScriptScan>(std::move(body))));
        return loader;
    }
    std::string DebugOutput() const { return testing_support::ReadFileText(m_debugOutput); }

private:
    std::string m_debugOutput;
};

TEST_F(QXMapiContactLoaderScanTest, EachLoadBeginsWithAnEmptyVisitedStoreListInTheModeOfItsArgument)
{
    std::vector<std::string> seen;
    CComPtr<CQXMapiContactLoader> loader = Loader([&](CQXMapiContactLoader &scanned) {
        // Both loads use the same loader and the same store id. The second must report "2 new"
        // although the first added 01AB00, which shows that the list is emptied between loads; the
        // "kept" entries show that it lasts within one.
        seen.push_back(std::to_string(scanned.ScanMode()) + (scanned.IsStoreVisited("01AB00") ? " visited" : " new"));
        scanned.AddVisitedStore("01AB00");
        seen.push_back(scanned.IsStoreVisited("01AB00") ? "kept" : "lost");
    });
    EXPECT_EQ(loader->ScanMode(), CQXMapiContactLoader::keScanModeNone);
    EXPECT_EQ(loader->LoadContacts(VARIANT_FALSE), S_OK);
    EXPECT_EQ(loader->LoadContacts(VARIANT_TRUE), S_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"1 new", "kept", "2 new", "kept"}));
}

TEST_F(QXMapiContactLoaderScanTest, AScanEndedByAnExceptionIsReportedAsFailedOrCancelledAndStopsNoLaterScan)
{
    int runs = 0;
    CComPtr<CQXMapiContactLoader> loader = Loader([&](CQXMapiContactLoader &scanned) {
        ++runs;
        scanned.CheckCancelScan(); // a new scan is never cancelled by the end of the one before
        if (runs == 1)
            throw std::bad_alloc();
        if (runs == 2) {
            // The cancel comes from inside the scan, on its own thread. The next check has to
            // leave by an exception, so the line after it is reached only if the check returns.
            EXPECT_EQ(scanned.CancelScan(), S_OK);
            scanned.CheckCancelScan();
            ADD_FAILURE() << "the check let a cancelled scan go on";
        }
    });
    EXPECT_EQ(loader->LoadContacts(VARIANT_FALSE), E_OUTOFMEMORY); // the contacts were not read
    EXPECT_EQ(loader->LoadContacts(VARIANT_FALSE), S_OK);          // cancelled: what came stays
    EXPECT_EQ(loader->LoadContacts(VARIANT_FALSE), S_OK);
    EXPECT_EQ(runs, 3);
    std::string expected;
    // One string for each load, in order. The two scans ended by an exception close with 6.3, the
    // completed one with 6.1 and 6.2, and only the first load lacks step 2. The whole file is
    // compared, so an extra or missing step fails as well.
    for (const char *steps : {"1 3 4 5 6 6.3", "1 2 3 4 5 6 6.3", "1 2 3 4 5 6 6.1 6.2"}) {
        std::istringstream split(steps);
        for (std::string step; split >> step;)
            expected += "CQXMapiContactLoader - " + step + "\n";
    }
    EXPECT_EQ(DebugOutput(), expected);
    // True here although nobody cancelled the third scan, so after a load this doesn't tell a
    // cancelled scan from a completed one. The signal doesn't carry over: runs 2 and 3 each passed
    // their opening check after an earlier load had ended.
    EXPECT_TRUE(loader->IsScanCancelled()); // a finished scan's event stays signalled
}

} // namespace
} // namespace mapi_loader_tests
