// One table over the eleven records that hold only flags and single numbers: what a new record
// holds, what Reset leaves, which edits IsEqual notices, and CanToggle.

#include "core/ServiceACBConfig.h"
#include "core/ServiceACRConfig.h"
#include "core/ServiceCFAConfig.h"
#include "core/ServiceCFBConfig.h"
#include "core/ServiceCFNAConfig.h"
#include "core/ServiceCLIDBConfig.h"
#include "core/ServiceCallWaitingConfig.h"
#include "core/ServiceDNDConfig.h"
#include "core/ServiceECLIDConfig.h"
#include "core/ServiceICLIDConfig.h"
#include "core/ServiceROConfig.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The fields of a record as "name=value" words, letters and flag first.
std::string Letters(const CServiceBaseConfig &record)
{
    // Streaming a bool without boolalpha prints 0 or 1, so a new record reads "availability=H
    // state=H isActive=0", the form the expected strings use.
    std::ostringstream out;
    out << "availability=" << record.GetAvailability() << " state=" << record.GetState()
        << " isActive=" << record.IsActive();
    return out.str();
}

// One named change to a record. The name is what ends up in Observed::noticed, and apply has to
// set a value that a new record does not hold, or IsEqual would have nothing to notice.
template <class R> struct Edit {
    std::string field;
    std::function<void(R &)> apply;
};

// Per record: its own fields, a change of each, and the number that CanToggle looks at.
template <class R> struct Probe {
    // A record without a specialization adds no words and no edits, so only the three shared edits
    // are tried on it. There is no SetNumber here either, and Observe tests for that at compile
    // time to skip the letter-case check.
    static std::string Fields(const R &) { return ""; }
    static std::vector<Edit<R>> Edits() { return {}; }
};

template <> struct Probe<CServiceCFAConfig> {
    static std::string Fields(const CServiceCFAConfig &r)
    {
        // The leading space lets these words follow straight after Letters, and std::to_string
        // turns the bool into 0 or 1.
        return " isRingSplashActive=" + std::to_string(r.IsRingSplashActive()) + " forwardToPhoneNumber='" +
               r.GetForwardToPhoneNumber() + "'";
    }
    static std::vector<Edit<CServiceCFAConfig>> Edits()
    {
        return {{"isRingSplashActive", [](auto &r) { r.SetRingSplashActive(true); }},
                {"forwardToPhoneNumber", [](auto &r) { r.SetForwardToPhoneNumber("sip:desk"); }}};
    }
    // Gives Observe one name for setting the number, whatever the record's own setter is called.
    // Having this function is also what switches on the letter-case check.
    static void SetNumber(CServiceCFAConfig &r, const std::string &n) { r.SetForwardToPhoneNumber(n); }
};

template <> struct Probe<CServiceCFBConfig> {
    static std::string Fields(const CServiceCFBConfig &r)
    {
        return " forwardToPhoneNumber='" + r.GetForwardToPhoneNumber() + "'";
    }
    static std::vector<Edit<CServiceCFBConfig>> Edits()
    {
        return {{"forwardToPhoneNumber", [](auto &r) { r.SetForwardToPhoneNumber("sip:desk"); }}};
    }
    static void SetNumber(CServiceCFBConfig &r, const std::string &n) { r.SetForwardToPhoneNumber(n); }
};

template <> struct Probe<CServiceCFNAConfig> {
    static std::string Fields(const CServiceCFNAConfig &r)
    {
        return " forwardToPhoneNumber='" + r.GetForwardToPhoneNumber() + "' numberOfRings='" +
               r.GetNumberOfRings() + "' maxNumberOfRings='" + r.GetMaxNumberOfRings() + "'";
    }
    static std::vector<Edit<CServiceCFNAConfig>> Edits()
    {
        // The values differ from those of a new record, which holds '3' rings and an empty
        // maximum. The edit of maxNumberOfRings shows in the copy and reset checks, but the table
        // does not expect IsEqual to notice it.
        return {{"forwardToPhoneNumber", [](auto &r) { r.SetForwardToPhoneNumber("sip:desk"); }},
                {"numberOfRings", [](auto &r) { r.SetNumberOfRings("5"); }},
                {"maxNumberOfRings", [](auto &r) { r.SetMaxNumberOfRings("20"); }}};
    }
    static void SetNumber(CServiceCFNAConfig &r, const std::string &n) { r.SetForwardToPhoneNumber(n); }
};

// There is no SetNumber, so the letter-case check is left out. If this record gained a CanToggle
// method, it would need SetNumber too, because the toggle loop in Observe calls it.
template <> struct Probe<CServiceDNDConfig> {
    static std::string Fields(const CServiceDNDConfig &r)
    {
        return " ringSplash=" + std::to_string(r.GetRingSplash());
    }
    static std::vector<Edit<CServiceDNDConfig>> Edits()
    {
        return {{"ringSplash", [](auto &r) { r.SetRingSplash(true); }}};
    }
};

template <> struct Probe<CServiceROConfig> {
    static std::string Fields(const CServiceROConfig &r)
    {
        return " remoteOfficePhoneNumber='" + r.GetRemoteOfficePhoneNumber() + "'";
    }
    static std::vector<Edit<CServiceROConfig>> Edits()
    {
        return {{"remoteOfficePhoneNumber", [](auto &r) { r.SetRemoteOfficePhoneNumber("sip:desk"); }}};
    }
    static void SetNumber(CServiceROConfig &r, const std::string &n) { r.SetRemoteOfficePhoneNumber(n); }
};

// The result is compared as one whole string, so a change in the order or spelling of the words
// here has to be matched in kCases.
template <class R> std::string Describe(const R &record)
{
    return Letters(record) + Probe<R>::Fields(record);
}

// The letters and the flag, then the record's own edits.
template <class R> std::vector<Edit<R>> AllEdits()
{
    // A new record has H, H and 0 here, so each of these edits is a real change. The same list
    // serves the copy, reset and IsEqual checks in Observe.
    std::vector<Edit<R>> edits = {{"availability", [](R &r) { r.SetAvailability('E'); }},
                                  {"state", [](R &r) { r.SetState('E'); }},
                                  {"isActive", [](R &r) { r.SetActive(true); }}};
    for (auto &edit : Probe<R>::Edits())
        edits.push_back(edit);
    return edits;
}

// What one record type did, in a form that no longer depends on the type, so that a single test
// body can compare it. A set holds the noticed fields, which makes the order of the edits
// irrelevant, and "-" stays in canToggle when the record has no such method.
struct Observed {
    std::string fresh;
    std::string changed;
    std::string copied;
    std::string reset;
    std::set<std::string> noticed;
    std::string canToggle = "-";
};

template <class R> Observed Observe()
{
    Observed seen;
    seen.fresh = Describe(R());

    R changed;
    // With every edit applied to one record, a field that a copy failed to take would still show
    // its initial value in the text.
    for (const auto &edit : AllEdits<R>())
        edit.apply(changed);
    seen.changed = Describe(changed);
    R copied(changed);
    seen.copied = Describe(copied);
    // Declared first and assigned on its own line so that the assignment operator runs; writing
    // both in one line would call the copy constructor again.
    R assigned;
    assigned = changed;
    EXPECT_EQ(Describe(assigned), seen.changed) << "assignment";
    // Reset comes after the copies because it alters the record that they are taken from and
    // compared with.
    changed.Reset();
    seen.reset = Describe(changed);

    // Each edit gets a new pair of records, so a difference can be put down to that one field.
    // IsEqual is asked in both directions, and a false from either side counts as noticed.
    for (const auto &edit : AllEdits<R>()) {
        R stored;
        R working;
        edit.apply(working);
        if (!stored.IsEqual(working) || !working.IsEqual(stored))
            seen.noticed.insert(edit.field);
    }
    // Letter case of the number: both sides carry it, one in capitals.
    if constexpr (requires(R r) { Probe<R>::SetNumber(r, ""); }) {
        // Both records differ from a new one in the same field, so any inequality comes from the
        // capitals alone. "number case" therefore means that IsEqual tells "sip:desk" from
        // "SIP:DESK".
        R lower;
        R upper;
        Probe<R>::SetNumber(lower, "sip:desk");
        Probe<R>::SetNumber(upper, "SIP:DESK");
        if (!lower.IsEqual(upper))
            seen.noticed.insert("number case");
    }
    if constexpr (requires(R r) { r.CanToggle(); }) {
        std::string result;
        // The flag is the outer loop and the number the inner one, which fixes the order of the
        // four digits. "0111" says that CanToggle is false only when the record is off and has no
        // number.
        for (const bool active : {false, true})
            for (const char *number : {"", "100"}) {
                R record;
                record.SetActive(active);
                Probe<R>::SetNumber(record, number);
                result += record.CanToggle() ? '1' : '0';
            }
        seen.canToggle = result; // off/empty, off/number, on/empty, on/number
    }
    return seen;
}

// A plain function pointer hides the record type, so records of different classes fit in one
// table. The observation runs when the test calls observe, not while the table is built.
struct FlagRecordCase {
    const char *name;
    Observed (*observe)();
    std::string fresh;
    std::string reset;
    std::set<std::string> noticed;
    std::string canToggle;
};

// These strings must stay above kCases: objects in one source file are initialized from top to
// bottom, and the table joins them while it is being built.
const std::string kFreshLetters = "availability=H state=H isActive=0";
// Reset is run on a record whose availability and state were both set to E beforehand; state is
// expected to become D and availability to read E.
const std::string kResetLetters = "availability=E state=D isActive=0";
const std::string kNumber = " forwardToPhoneNumber=''";

// In no row does noticed contain availability or state, so two records that differ only in a
// letter count as equal. CFNA also omits maxNumberOfRings, and RO omits "number case", unlike the
// three forwarding records.
const FlagRecordCase kCases[] = {
    {"CFA",
     Observe<CServiceCFAConfig>,
     kFreshLetters + " isRingSplashActive=0" + kNumber,
     kResetLetters + " isRingSplashActive=0" + kNumber,
     {"isActive", "isRingSplashActive", "forwardToPhoneNumber", "number case"},
     "0111"},
    {"CFB",
     Observe<CServiceCFBConfig>,
     kFreshLetters + kNumber,
     kResetLetters + kNumber,
     {"isActive", "forwardToPhoneNumber", "number case"},
     "0111"},
    {"CFNA",
     Observe<CServiceCFNAConfig>,
     kFreshLetters + kNumber + " numberOfRings='3' maxNumberOfRings=''",
     kResetLetters + kNumber + " numberOfRings='3' maxNumberOfRings=''",
     {"isActive", "forwardToPhoneNumber", "numberOfRings", "number case"},
     "0111"},
    {"DND",
     Observe<CServiceDNDConfig>,
     kFreshLetters + " ringSplash=0",
     kResetLetters + " ringSplash=0",
     {"isActive", "ringSplash"},
     "-"},
    {"RO",
     Observe<CServiceROConfig>,
     kFreshLetters + " remoteOfficePhoneNumber=''",
     kResetLetters + " remoteOfficePhoneNumber=''",
     {"isActive", "remoteOfficePhoneNumber"},
     "0111"},
    {"ACR", Observe<CServiceACRConfig>, kFreshLetters, kResetLetters, {"isActive"}, "-"},
    {"ACB", Observe<CServiceACBConfig>, kFreshLetters, kResetLetters, {"isActive"}, "-"},
    {"CallWaiting", Observe<CServiceCallWaitingConfig>, kFreshLetters, kResetLetters, {"isActive"}, "-"},
    {"ECLID", Observe<CServiceECLIDConfig>, kFreshLetters, kResetLetters, {"isActive"}, "-"},
    {"ICLID", Observe<CServiceICLIDConfig>, kFreshLetters, kResetLetters, {"isActive"}, "-"},
    {"CLIDB", Observe<CServiceCLIDBConfig>, kFreshLetters, kResetLetters, {"isActive"}, "-"},
};

// GoogleTest finds this overload through the argument's type and prints the short name in its
// messages in place of the raw bytes of the struct.
void PrintTo(const FlagRecordCase &c, std::ostream *out)
{
    *out << c.name;
}

class FlagRecordsTest : public testing::TestWithParam<FlagRecordCase> {};

} // namespace

TEST_P(FlagRecordsTest, ConstructionResetEqualityAndToggle)
{
    const FlagRecordCase &expected = GetParam();
    // All the work happens in this call; the expectations below are independent, so one run can
    // report several differences.
    const Observed seen = expected.observe();
    EXPECT_EQ(seen.fresh, expected.fresh) << "new record";
    EXPECT_EQ(seen.copied, seen.changed) << "a copy takes every field and both letters";
    EXPECT_EQ(seen.reset, expected.reset) << "reset of a changed record";
    EXPECT_EQ(seen.noticed, expected.noticed) << "edits that IsEqual notices";
    EXPECT_EQ(seen.canToggle, expected.canToggle) << "CanToggle: off/empty, off/number, on/empty, on/number";
}

// The name becomes the last part of the test's full name, so it has to be unique within the table
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Records, FlagRecordsTest, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FlagRecordsTest, BaseRecordIsAlwaysValid)
{
    // A new record has an empty forwarding number, and it still counts as valid when asked through
    // its base class.
    const CServiceCFAConfig record;
    EXPECT_TRUE(static_cast<const CServiceBaseConfig &>(record).IsValid());
}
