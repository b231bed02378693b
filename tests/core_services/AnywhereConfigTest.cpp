/*
 * Exercises a record that keeps locations in a map ordered by phone number, next to a list of
 * portals. Make builds records from short descriptions and Map flattens the result to strings, so
 * that one comparison covers keys, order and fields. The edits under test leave a change state on
 * a location, and committing settles it: the entry is kept, moved to its new number or removed.
 * Other tests cover comparing, copying and resetting records, and whether pointers to stored
 * locations survive such moves.
 */
#include "core/ServiceVYConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The part of a location that the tests vary; Make fills in the rest. In changeState, 0 means
// unchanged, 1 added, 2 modified and 3 deleted, as the commit cases below show.
struct Location {
    std::string key;
    int changeState;
    std::string newPhoneNumber;
    bool isActive = false;
};

// Builds a record by adding the locations in the given order, which need not be the map's order.
// The description is derived from the original key, so an entry can still be recognised after it
// moves: 200 refiled as 250 keeps "at 200".
CServiceVYConfig Make(const std::vector<Location> &locations)
{
    CServiceVYConfig record;
    for (const auto &wanted : locations) {
        SVYLocation location(wanted.key, "at " + wanted.key, wanted.isActive, true, false, true, "alt " + wanted.key);
        location.changeState = wanted.changeState;
        location.newPhoneNumber = wanted.newPhoneNumber;
        record.AddLocation(wanted.key, location);
    }
    return record;
}

// The map as "key:phoneNumber:description:newPhoneNumber:changeState:isActive" in its order.
std::vector<std::string> Map(const CServiceVYConfig &record)
{
    std::vector<std::string> entries;
    // Key and phone number are written separately, so an entry filed under a key that differs from
    // its own number becomes visible.
    for (const auto &[key, location] : record.GetLocations())
        entries.push_back(key + ":" + location.phoneNumber + ":" + location.description + ":" +
                          location.newPhoneNumber + ":" + std::to_string(location.changeState) + ":" +
                          std::to_string(location.isActive));
    return entries;
}

struct CommitCase {
    const char *name;
    std::vector<Location> before;
    std::vector<std::string> after;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const CommitCase &c, std::ostream *out)
{
    *out << c.name;
}

// A settled location ends with state 0 and an empty new number. In "RefilesPastLaterLocations",
// 100 becomes 900 and so moves behind 200, where a walk that moves entries as it goes could meet
// it again; it must still come out once. State 7 is none of the known ones and stays.
const CommitCase kCommits[] = {
    {"RefilesUnderTheNewNumber",
     {{"200", 2, "100"}, {"300", 0, ""}},
     {"100:100:at 200::0:0", "300:300:at 300::0:0"}},
    {"RefilesPastLaterLocations",
     {{"100", 2, "900"}, {"200", 0, ""}},
     {"200:200:at 200::0:0", "900:900:at 100::0:0"}},
    {"ModifiedWithoutNewNumber", {{"100", 2, ""}}, {"100:100:at 100::0:0"}},
    {"DeletesLocations", {{"100", 3, ""}, {"200", 0, ""}, {"300", 3, ""}}, {"200:200:at 200::0:0"}},
    {"SettlesAdds", {{"100", 1, ""}, {"200", 1, ""}}, {"100:100:at 100::0:0", "200:200:at 200::0:0"}},
    {"LeavesUnknownStates", {{"100", 7, ""}}, {"100:100:at 100::7:0"}},
    {"Mixed",
     {{"100", 1, ""}, {"200", 2, "250"}, {"300", 3, ""}, {"400", 0, ""}},
     {"100:100:at 100::0:0", "250:250:at 200::0:0", "400:400:at 400::0:0"}},
};

class AnywhereCommitTest : public testing::TestWithParam<CommitCase> {};

} // namespace

TEST_P(AnywhereCommitTest, CommitLocationChanges)
{
    CServiceVYConfig record = Make(GetParam().before);
    record.CommitLocationChanges();
    EXPECT_EQ(Map(record), GetParam().after);
}

// Test names may hold only letters, digits and underscores and must be unique, which the name of
// each case has to respect.
INSTANTIATE_TEST_SUITE_P(Locations, AnywhereCommitTest, testing::ValuesIn(kCommits),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AnywhereConfigTest, ToggleTurnsOnlyUnchangedLocationsIntoModifications)
{
    // change state before -> after; the flag flips in every case.
    const std::pair<int, int> cases[] = {{0, 2}, {1, 1}, {2, 2}, {3, 3}};
    // Only 0 becomes 2. An added location stays 1, since losing that state would make a new entry
    // look like a change to an existing one.
    for (const auto &[before, after] : cases) {
        CServiceVYConfig record = Make({{"100", before, "", false}});
        record.ToggleLocationActive("100");
        EXPECT_EQ(Map(record), std::vector<std::string>{"100:100:at 100::" + std::to_string(after) + ":1"})
            << "from change state " << before;
    }
}

TEST(AnywhereConfigTest, ToggleFindsTheFirstLocationOfTheNumberOnly)
{
    // Two entries share the key 100, which the map allows. Only the first is toggled, and the
    // unknown number 555 changes nothing.
    CServiceVYConfig record = Make({{"100", 0, "", false}, {"100", 0, "", false}});
    record.ToggleLocationActive("100");
    record.ToggleLocationActive("555");
    EXPECT_EQ(Map(record), (std::vector<std::string>{"100:100:at 100::2:1", "100:100:at 100::0:0"}));
}

TEST(AnywhereConfigTest, UpdateLocationsCopiesDetailsInMapOrder)
{
    // Added as 300, 100, 200 but visited as 100, 200, 300, so the two details below go to 100 and
    // 200.
    CServiceVYConfig record = Make({{"300", 1, "350"}, {"100", 0, ""}, {"200", 0, ""}});
    SVYLocation detail("ignored", "Home", true, false, true, false, "5550");
    record.UpdateLocations({detail, SVYLocation()});

    // A local result keeps the iterator valid for all the reads that follow.
    const auto locations = record.GetLocations();
    auto entry = locations.begin();
    // The number stays "100" although the detail carries "ignored": updating copies the details,
    // not the identity of the entry.
    EXPECT_EQ(entry->second.phoneNumber, "100");
    EXPECT_EQ(entry->second.description, "Home");
    EXPECT_TRUE(entry->second.isActive);
    EXPECT_FALSE(entry->second.useDiversionInhibitor);
    EXPECT_TRUE(entry->second.answerConfirmationRequired);
    EXPECT_FALSE(entry->second.calvoraCallControl);
    EXPECT_EQ(entry->second.outboundAlternateNumber, "5550");
    ++entry;
    EXPECT_EQ(entry->second.description, "") << "second answer carried empty details";
    EXPECT_EQ(entry->second.outboundAlternateNumber, "");
    ++entry;
    EXPECT_EQ(entry->second.description, "at 300") << "no answer left for the third";
    EXPECT_EQ(entry->second.newPhoneNumber, "350");
    EXPECT_EQ(entry->second.changeState, 1);
}

TEST(AnywhereConfigTest, PortalsAndRemoval)
{
    CServiceVYConfig record = Make({{"100", 0, ""}, {"200", 0, ""}});
    record.AddPortal("Main", "5000", "10", "English");
    record.SetPortals({});
    ASSERT_EQ(record.GetPortals().size(), 1u) << "an empty list keeps the portals";
    record.SetPortals({SVYPortal("East", "6000", "20", "French"), SVYPortal("West", "7000", "30", "German")});
    const auto portals = record.GetPortals();
    ASSERT_EQ(portals.size(), 2u);
    EXPECT_EQ(portals[1].portalName + portals[1].phoneNumber + portals[1].extension + portals[1].language,
              "West700030German");

    // Index 5 is past the two entries and is ignored; index 0 then removes the first in map order,
    // which is 100.
    record.RemoveLocation(5);
    record.RemoveLocation(0);
    EXPECT_EQ(Map(record), std::vector<std::string>{"200:200:at 200::0:0"});
    record.ClearLocations();
    record.ClearPortals();
    EXPECT_TRUE(record.GetLocations().empty());
    EXPECT_TRUE(record.GetPortals().empty());
}

TEST(AnywhereConfigTest, EqualityLooksAtTheAlertFlagAndPendingChanges)
{
    // Stays empty, yet equals a record with two unchanged locations: the lists themselves are not
    // compared, only whether a change is pending.
    const CServiceVYConfig page;
    for (int change : {0, 1, 2, 3}) {
        const CServiceVYConfig working = Make({{"100", 0, ""}, {"200", change, ""}});
        EXPECT_EQ(page.IsEqual(working), change == 0) << "change state " << change;
    }
    CServiceVYConfig alert;
    alert.SetActive(true);
    EXPECT_FALSE(alert.IsEqual(page));
}

TEST(AnywhereConfigTest, CopiesKeepTheirOwnAvailability)
{
    CServiceVYConfig record = Make({{"100", 1, ""}});
    EXPECT_EQ(record.GetState(), 'D') << "a new record";
    record.AddPortal("Main", "5000", "10", "English");
    record.SetAvailability('E');
    record.SetState('E');
    record.SetActive(true);

    // Copy construction carries over the state, the active flag, the locations and the portals,
    // but availability starts again at 'H'. Assignment below leaves the target's own availability,
    // here 'D', in place.
    const CServiceVYConfig copy(record);
    EXPECT_EQ(copy.GetAvailability(), 'H');
    EXPECT_EQ(copy.GetState(), 'E');
    EXPECT_TRUE(copy.IsActive());
    EXPECT_EQ(Map(copy), Map(record));
    EXPECT_EQ(copy.GetPortals().size(), 1u);

    CServiceVYConfig assigned;
    assigned.SetAvailability('D');
    assigned = record;
    EXPECT_EQ(assigned.GetAvailability(), 'D');
    EXPECT_EQ(Map(assigned), Map(record));

    // Clears the active flag and sets the state to 'D', while availability keeps the 'E' set
    // above.
    record.Reset();
    EXPECT_FALSE(record.IsActive());
    EXPECT_EQ(record.GetState(), 'D');
    EXPECT_EQ(record.GetAvailability(), 'E');
    EXPECT_EQ(Map(record).size(), 1u) << "reset keeps the locations";
    EXPECT_EQ(record.GetPortals().size(), 1u) << "and the portals";
}

TEST(AnywhereConfigTest, AnEditedLocationIsRefiledOrErasedWhereItLies)
{
    CServiceVYConfig record = Make({{"100", 0, ""}, {"300", 0, ""}});
    // Refers to the stored location itself, so writing its phone number below leaves the entry
    // under the old key 200 until it is refiled.
    SVYLocation &added = record.AddLocation("200", SVYLocation("200", "new", true, false, false, false, ""));
    const SVYLocation *kept = &record.Locations().find("300")->second;

    added.phoneNumber = "400";
    ASSERT_TRUE(record.RefileLocation(added));
    EXPECT_EQ(Map(record), (std::vector<std::string>{"100:100:at 100::0:0", "300:300:at 300::0:0", "400:400:new::0:1"}));
    // The location moved with its entry: whoever pointed at it still does.
    EXPECT_EQ(&record.Locations().find("400")->second, &added);
    EXPECT_EQ(&record.Locations().find("300")->second, kept);

    // The entry is gone after this call, so the reference must not be used again.
    ASSERT_TRUE(record.EraseLocation(added));
    EXPECT_EQ(Map(record), (std::vector<std::string>{"100:100:at 100::0:0", "300:300:at 300::0:0"}));
    // Belongs to no entry of the record, so both calls have to refuse it and leave the map alone.
    const SVYLocation stranger;
    EXPECT_FALSE(record.EraseLocation(stranger));
    EXPECT_FALSE(record.RefileLocation(stranger));
    EXPECT_EQ(&record.Locations().find("300")->second, kept);
}
