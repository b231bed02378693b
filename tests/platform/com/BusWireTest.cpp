// The byte form of values on the session bus: what the writer writes, the reader reads back as it
// was; and what another process may send malformed (too deep, too long, counts beyond the bytes,
// types that do not fit their storage) is refused without reading or writing outside the storage
// of any value, which AddressSanitizer checks.

#include "platform/com/BusWire.h"

#include "testing/bus/RawPayload.h"
#include "testing/support/AllocationCount.h"
#include "tests/platform/com/support/TestInterface.h"

#include "platform/com/SafeArray.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using CPayload = testing_bus::CRawPayload;

// A VARIANT holding an array of one VARIANT: two levels.
CPayload VariantArrayLevels(int pairs)
{
    // Append repeats the piece `pairs` times, so this gives 2 * pairs levels. The innermost
    // element is left open: the caller must append its type and value, or the payload ends too
    // early.
    return CPayload().Append(CPayload().Type(VT_ARRAY | VT_VARIANT).ArrayHead(VT_VARIANT, 1), pairs);
}

// `levels` VARIANTs and arrays inside one another, down to a number (one level) or an array of
// one number (two).
CPayload Nested(int levels)
{
    // With 4 levels, (4 - 1) / 2 gives one pair, and the array of one number adds the other two.
    // With 5 levels, two pairs make four and the plain number is the fifth.
    CPayload payload = VariantArrayLevels((levels - 1) / 2);
    if (levels % 2 == 0)
        return payload.Type(VT_ARRAY | VT_I4).ArrayHead(VT_I4, 1).U32(7);
    return payload.Type(VT_I4).U32(7);
}

// Reader and Writer share m_references: reading makes a new object for each reference and records
// what the reference said, and writing looks the object up there. So a value that was read can be
// written again and its bytes compared with the ones it came from.
class BusWireTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestTypes(); }
    void TearDown() override
    {
        // Each entry owns one reference: the extra one Reader's callback took, or the one a test
        // got from CreateTestObject when it filled the entry itself.
        for (auto &[object, reference] : m_references)
            object->Release();
    }

    // Interface references become test objects, which the writer names again.
    CBusReader Reader(const std::vector<std::uint8_t> &bytes)
    {
        // The callback captures the fixture, so a reader must not outlive the test. The reference
        // from CreateTestObject goes out with the returned pointer, apart from the one kept for
        // the map.
        return CBusReader(bytes, [this](const SObjectReference &reference, VARTYPE) -> IUnknown * {
            IUnknown *object = nullptr;
            CreateTestObject(IID_IDispatch, reinterpret_cast<void **>(&object));
            object->AddRef(); // the test's own, until the end
            // The map's own reference keeps the object alive after the value that held it is
            // cleared. Its address can then not be used again for a later object, and each key
            // goes on meaning one reference.
            m_references[object] = reference;
            return object;
        });
    }
    CBusWriter Writer()
    {
        // The lookup throws for an object without an entry, so a test must fill m_references
        // before it writes an interface that it created itself.
        return CBusWriter([this](IUnknown *object) { return m_references.at(object); });
    }
    // Every value of `bytes` read, then written again.
    bool ReadAllAndWrite(const std::vector<std::uint8_t> &bytes, std::vector<std::uint8_t> &written)
    {
        // `written` is set only when every value was read. On a refusal it keeps what it held
        // before, so callers must look at the result first.
        CBusReader reader = Reader(bytes);
        CBusWriter writer = Writer();
        while (!reader.AtEnd()) {
            CComVariant value;
            if (!reader.Variant(value))
                return false;
            writer.Variant(value);
        }
        written = writer.Bytes();
        return true;
    }
    bool Refused(const std::vector<std::uint8_t> &bytes)
    {
        CBusReader reader = Reader(bytes);
        // The value starts as a number so that VT_EMPTY afterwards shows that the failed read
        // cleared it; an empty start would pass even if the reader never touched it.
        CComVariant value(LONG(1));
        return !reader.Variant(value) && value.vt == VT_EMPTY;
    }

    // What each live test object stands for on the bus, by the object's address.
    std::map<IUnknown *, SObjectReference> m_references;
};

// A reference with `count` carried values of ITestObject, up to the first value.
CPayload CarriedValues(std::uint32_t count)
{
    // The count is written as given and nothing follows it. The caller appends each value as its
    // DISPID, its type and its content, and may do so wrongly on purpose.
    return CPayload().Type(VT_DISPATCH).Byte(kReferenceWithValues).Text(":1.42").Text("/o/7").Guid(ITestObject::Iid)
        .U32(count);
}

// An event hands the receiver an object with its texts: however many texts it carries, reading
// them costs the same allocations (one block for all), and each reads back as it was sent; a null
// text and a number among them too.
TEST_F(BusWireTest, TheTextsAReferenceCarriesAreReadIntoOneBlock)
{
    using testing_support::AllocationsOfThisThread;
    if (!AllocationsOfThisThread())
        GTEST_SKIP() << "this build cannot count allocations";
    // Both the length and the end of the text depend on `at`: 0 gives " text 0" and 3 gives "xxx
    // text 3". A text read from the wrong place in the shared block would therefore not compare
    // equal.
    const auto text = [](std::size_t at) { return std::string(at, 'x') + " text " + std::to_string(at); };
    const auto written = [&](std::size_t texts) {
        auto carried = std::make_shared<SCarriedValues>();
        carried->iid = ITestObject::Iid;
        carried->values.emplace_back(1, CComVariant(LONG(-3)));
        // Built by hand, because a null BSTR must come back as a null pointer of type VT_BSTR and
        // not as an empty text.
        CComVariant null;
        null.vt = VT_BSTR;
        null.bstrVal = nullptr;
        carried->values.emplace_back(2, null);
        for (std::size_t at = 0; at < texts; ++at)
            carried->values.emplace_back(static_cast<DISPID>(10 + at), CComVariant(text(at)));
        IUnknown *object = nullptr;
        CreateTestObject(IID_IDispatch, reinterpret_cast<void **>(&object));
        // The entry takes over the reference from CreateTestObject, and TearDown releases it. It
        // has to be there before the writer asks for the object.
        m_references[object] = {":1.42", "/o/7", carried};
        CBusWriter writer = Writer();
        writer.Variant(CComVariant(object));
        return writer.Bytes();
    };
    const auto readCost = [&](const std::vector<std::uint8_t> &bytes, std::size_t texts) -> std::uint64_t {
        CBusReader reader = Reader(bytes);
        CComVariant value;
        // Counted from here so that setting up the reader is left out. The object and the map
        // entry that the callback makes are included, but they come once per read, however many
        // texts there are.
        const std::uint64_t before = *AllocationsOfThisThread();
        EXPECT_TRUE(reader.Variant(value));
        // Taken before the checks below, whose strings and copies allocate too.
        const std::uint64_t cost = *AllocationsOfThisThread() - before;
        const SCarriedValues &carried = *m_references.at(value.punkVal).carried;
        EXPECT_EQ(carried.values.size(), texts + 2);
        EXPECT_EQ(carried.values[0].second.vt, VT_I4);
        EXPECT_EQ(carried.values[0].second.lVal, -3);
        EXPECT_EQ(carried.values[1].second.vt, VT_BSTR);
        EXPECT_EQ(carried.values[1].second.bstrVal, nullptr);
        // A wrong count above does not end the test, so the second condition keeps the loop inside
        // the values that did arrive.
        for (std::size_t at = 0; at < texts && at + 2 < carried.values.size(); ++at) {
            const auto &[dispid, read] = carried.values[at + 2];
            EXPECT_EQ(dispid, static_cast<DISPID>(10 + at));
            EXPECT_EQ(read.vt, VT_BSTR);
            // bstrVal means something only for VT_BSTR, and the failed expectation above does not
            // stop the loop.
            if (read.vt != VT_BSTR)
                continue;
            EXPECT_EQ(BstrToUtf8(read.bstrVal), text(at));
            CComVariant copy(read); // a reader's copy is its own
            EXPECT_EQ(BstrToUtf8(copy.bstrVal), text(at));
        }
        return cost;
    };
    const std::vector<std::uint8_t> one = written(1), ten = written(10);
    readCost(one, 1); // the first read of the process sets up what every read shares
    // Twelve carried values against three: a single allocation per text would make the two costs
    // differ by nine.
    EXPECT_EQ(readCost(ten, 10), readCost(one, 1));
}

// Values are written, read into new variants and checked one by one, then written a second time.
// The comparison of bytes at the end also covers what has no check of its own, such as the boolean
// and the empty VARIANT.
TEST_F(BusWireTest, EveryValueTheWriterWritesIsReadBackAsItWas)
{
    IUnknown *object = nullptr;
    ASSERT_EQ(CreateTestObject(IID_IDispatch, reinterpret_cast<void **>(&object)), S_OK);
    auto carried = std::make_shared<SCarriedValues>();
    carried->iid = ITestObject::Iid;
    // The DISPIDs are deliberately not in ascending order: the checks below expect 9 first and 1
    // second, as they were sent.
    carried->values = {{9, CComVariant("Zoë")}, {1, CComVariant(LONG(-3))}};
    m_references[object] = {":1.42", "/o/7", carried};
    IUnknown *plain = nullptr; // a reference without carried values
    ASSERT_EQ(CreateTestObject(IID_IDispatch, reinterpret_cast<void **>(&plain)), S_OK);
    m_references[plain] = {":1.42", "/o/8", nullptr};

    CComPtr<IRecordInfo> person;
    ASSERT_EQ(GetRecordInfoFromGuids(LIBID_ComTestLib, 1, 0, LOCALE_USER_DEFAULT, GUID_TestPerson, &person), S_OK);
    SAFEARRAY *people = SafeArrayCreateVectorEx(VT_RECORD, 0, 2, person);
    for (LONG i = 0; i < 2; ++i) {
        // The first person is Ann, 30, with a phone; the second is Bea, 31, whose phone is a null
        // string.
        STestPerson one{Utf8ToBstr(i ? "Bea" : "Ann"), 30 + i, i ? nullptr : Utf8ToBstr("5550")};
        // The array stores its own copy, so the strings of the local record must still be freed by
        // RecordClear.
        SafeArrayPutElement(people, &i, &one);
        person->RecordClear(&one);
    }
    // The lower bound is 1, not 0, so that the check on rgsabound shows that the bound itself
    // travels. The indices passed to SafeArrayPutElement therefore run from 1 to 3.
    SAFEARRAY *texts = SafeArrayCreateVector(VT_BSTR, 1, 3);
    for (LONG i = 1; i <= 3; ++i) {
        BSTR text = Utf8ToBstr(i == 2 ? "" : "Zoë");
        SafeArrayPutElement(texts, &i, text);
        SysFreeString(text);
    }

    CBusWriter writer = Writer();
    // The checks below go by position: 4 is the object with carried values, 5 the null interface
    // and 7 the plain reference. The two arrays and the longest string follow as 8, 9 and 10.
    const std::vector<CComVariant> values = {
        CComVariant(LONG(-5)), CComVariant(true), CComVariant("Zoë & Ann"), CComVariant(""),
        CComVariant(object),   CComVariant(static_cast<IDispatch *>(nullptr)), CComVariant(),
        CComVariant(plain),
    };
    for (const CComVariant &value : values)
        writer.Variant(value);
    // Plain VARIANTs have no destructor, so these own the two arrays until VariantClear at the end
    // of the test.
    VARIANT arrays[2];
    arrays[0].vt = VT_ARRAY | VT_RECORD;
    arrays[0].parray = people;
    arrays[1].vt = VT_ARRAY | VT_BSTR;
    arrays[1].parray = texts;
    for (const VARIANT &array : arrays)
        writer.Variant(array);
    CComVariant longest;
    longest.vt = VT_BSTR;
    // Exactly the longest length that is accepted; MalformedValuesAreRefused sends one character
    // more.
    longest.bstrVal = SysAllocStringLen(nullptr, kMaxBusStringLength);
    writer.Variant(longest);
    const std::vector<std::uint8_t> bytes = writer.Bytes();

    CBusReader reader = Reader(bytes);
    std::vector<CComVariant> read(values.size() + 3);
    for (CComVariant &value : read)
        ASSERT_TRUE(reader.Variant(value));
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(read[0].lVal, -5);
    EXPECT_EQ(BstrToUtf8(read[2].bstrVal), "Zoë & Ann");
    EXPECT_EQ(read[3].vt, VT_BSTR);
    // The object read is a new one, not the one written, so this entry was made by Reader's
    // callback and holds what came over the bus.
    const SObjectReference &withValues = m_references.at(read[4].punkVal);
    EXPECT_EQ(withValues.path, "/o/7");
    ASSERT_TRUE(withValues.carried);
    EXPECT_EQ(withValues.carried->iid, ITestObject::Iid);
    ASSERT_EQ(withValues.carried->values.size(), 2u);
    EXPECT_EQ(withValues.carried->values[0].first, 9);
    EXPECT_EQ(BstrToUtf8(withValues.carried->values[0].second.bstrVal), "Zoë");
    EXPECT_EQ(withValues.carried->values[1].second.lVal, -3);
    EXPECT_EQ(m_references.at(read[7].punkVal).path, "/o/8");
    EXPECT_FALSE(m_references.at(read[7].punkVal).carried);
    EXPECT_EQ(read[5].vt, VT_DISPATCH);
    EXPECT_EQ(read[5].pdispVal, nullptr);
    ASSERT_EQ(read[8].vt, VT_ARRAY | VT_RECORD);
    const auto *readPeople = static_cast<const STestPerson *>(read[8].parray->pvData);
    EXPECT_EQ(BstrToUtf8(readPeople[1].name), "Bea");
    EXPECT_EQ(readPeople[1].age, 31);
    EXPECT_EQ(readPeople[1].phone, nullptr);
    EXPECT_EQ(read[9].parray->rgsabound[0].lLbound, 1);
    EXPECT_EQ(SysStringLen(read[10].bstrVal), kMaxBusStringLength);

    CBusWriter again = Writer();
    for (const CComVariant &value : read)
        again.Variant(value);
    EXPECT_EQ(again.Bytes(), bytes) << "written again, the values give the same bytes";
    for (VARIANT &array : arrays)
        VariantClear(&array);
}

TEST_F(BusWireTest, ValuesNestUpToTheBound)
{
    std::vector<std::uint8_t> written;
    EXPECT_TRUE(ReadAllAndWrite(Nested(kMaxBusNesting).Bytes(), written));
    EXPECT_EQ(written, Nested(kMaxBusNesting).Bytes());
    EXPECT_TRUE(Refused(Nested(kMaxBusNesting + 1).Bytes()));

    // A record counts as a level of its own: a VARIANT, its array and a record are three.
    auto records = [](int pairs) {
        // This makes 2 * pairs + 3 levels, the innermost a person with a null name, age 40 and a
        // null phone. Were the bound 16, the calls below would pass 6 pairs for 15 levels, which
        // fit, and 7 pairs for 17, which do not; the rounding never lets the first go over or the
        // second stay within.
        return VariantArrayLevels(pairs)
            .Type(VT_ARRAY | VT_RECORD)
            .ArrayHead(VT_RECORD, 1)
            .Guid(GUID_TestPerson)
            .Byte(0)
            .U32(40)
            .Byte(0);
    };
    EXPECT_TRUE(ReadAllAndWrite(records((kMaxBusNesting - 3) / 2).Bytes(), written));
    EXPECT_TRUE(Refused(records((kMaxBusNesting - 1) / 2).Bytes()));
}

TEST_F(BusWireTest, MalformedValuesAreRefused)
{
    const GUID unknownRecord = MakeGuid("0BAD0BAD-0000-4000-8000-000000000001");
    // Where a case is about a type or a bound, padding supplies bytes after it, so that a plain
    // lack of bytes is not what gets it refused. The string beyond its bound, for example, has two
    // bytes for each of its characters.
    const struct {
        const char *name;
        CPayload payload;
    } cases[] = {
        {"a VARIANT by value, which would not fit where its value goes",
         CPayload().Type(VT_VARIANT).Type(VT_I4).U32(1).Padding(56)},
        {"300,000 VARIANTs in one another", CPayload().Append(CPayload().Type(VT_VARIANT), 300000).Type(VT_I4).U32(1)},
        {"100,000 VARIANT arrays in one another", VariantArrayLevels(100000).Type(VT_EMPTY)},
        {"more elements than bytes left", CPayload().Type(VT_ARRAY | VT_I4).ArrayHead(VT_I4, 3).U32(1).U32(2)},
        {"more VARIANTs than bytes left for their types",
         CPayload().Type(VT_ARRAY | VT_VARIANT).ArrayHead(VT_VARIANT, 1000).Padding(1000)},
        {"the largest element count", CPayload().Type(VT_ARRAY | VT_BSTR).ArrayHead(VT_BSTR, 0xFFFFFFFF).Padding(64)},
        {"elements of another type than the VARIANT's",
         CPayload().Type(VT_ARRAY | VT_BSTR).ArrayHead(VT_I4, 2).U32(1).U32(2)},
        {"an array by reference", CPayload().Type(VT_BYREF | VT_ARRAY | VT_I4).ArrayHead(VT_I4, 1).U32(1)},
        {"a value by reference", CPayload().Type(VT_BYREF | VT_I4).U32(1).Padding(8)},
        {"an array of nothing", CPayload().Type(VT_ARRAY).ArrayHead(VT_EMPTY, 4).Padding(8)},
        {"an unknown record", CPayload().Type(VT_ARRAY | VT_RECORD).ArrayHead(VT_RECORD, 1).Guid(unknownRecord).Padding(16)},
        {"a record by value", CPayload().Type(VT_RECORD).Guid(GUID_TestPerson).Padding(16)},
        {"an unknown type", CPayload().Type(0x0FFF).Padding(16)},
        {"a string longer than the bytes left", CPayload().Type(VT_BSTR).Byte(1).U32(100).Padding(10)},
        {"a string beyond its bound",
         CPayload().Type(VT_BSTR).Byte(1).U32(kMaxBusStringLength + 1).Padding(2 * (kMaxBusStringLength + 1))},
        {"a bus name beyond its bound",
         CPayload().Type(VT_UNKNOWN).Byte(1).U32(kMaxBusStringLength + 1).Padding(kMaxBusStringLength + 1)},
        {"a message beyond its bound", CPayload().Type(VT_I4).U32(1).Padding(kMaxBusMessageBytes)},
        {"an unknown form of reference",
         CPayload().Type(VT_UNKNOWN).Byte(3).Text(":1.42").Text("/o/7").Padding(32)},
        {"more carried values than their bound",
         CarriedValues(kMaxCarriedValues + 1).Append(CPayload().U32(9).Type(VT_I4).U32(1), kMaxCarriedValues + 1)},
        {"a carried interface, which would hold another object",
         CarriedValues(1).U32(9).Type(VT_DISPATCH).Byte(1).Text(":1.42").Text("/o/8")},
        {"a carried VARIANT", CarriedValues(1).U32(9).Type(VT_VARIANT).Type(VT_I4).U32(1)},
        {"a carried empty value", CarriedValues(1).U32(9).Type(VT_EMPTY).Padding(8)},
        {"a carried array", CarriedValues(1).U32(9).Type(VT_ARRAY | VT_I4).ArrayHead(VT_I4, 1).U32(1)},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(Refused(c.payload.Bytes())) << c.name;
}

TEST_F(BusWireTest, EveryCutOfAMessageIsRefused)
{
    // Three values in a row: an array of one person, a reference that carries a text and a number,
    // and an array of a double and a boolean. The last one ends with the last byte, so even the
    // shortest cut damages it.
    CPayload whole;
    whole.Type(VT_ARRAY | VT_RECORD).ArrayHead(VT_RECORD, 1).Guid(GUID_TestPerson);
    whole.Byte(1).U32(3).Padding(6).U32(40).Byte(1).U32(1).Padding(2); // name, age, phone
    whole.Append(CarriedValues(2).U32(9).Type(VT_BSTR).Byte(1).U32(1).Padding(2).U32(1).Type(VT_I4).U32(5), 1);
    whole.Type(VT_ARRAY | VT_VARIANT).ArrayHead(VT_VARIANT, 2).Type(VT_R8).Padding(8).Type(VT_BOOL).Padding(2);
    auto readsThree = [this](const std::vector<std::uint8_t> &bytes) {
        CBusReader reader = Reader(bytes);
        CComVariant values[3];
        // All three must be read, so a cut that falls exactly between two values is refused as
        // well: the next value then has no bytes at all.
        return reader.Variant(values[0]) && reader.Variant(values[1]) && reader.Variant(values[2]);
    };
    // If the whole message were not readable, the refusals below would prove nothing about the
    // cuts.
    ASSERT_TRUE(readsThree(whole.Bytes()));
    for (std::size_t size = 0; size < whole.Bytes().size(); ++size) {
        // Each cut is copied into a vector of its own, so a read past its end leaves the
        // allocation, where AddressSanitizer notices it, instead of reaching the rest of the
        // message.
        const std::vector<std::uint8_t> cut(whole.Bytes().begin(), whole.Bytes().begin() + size);
        EXPECT_FALSE(readsThree(cut)) << size << " bytes";
    }
}

} // namespace
