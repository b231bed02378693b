#pragma once
// Settings of Anywhere: the alert flag (kept as the record's on/off flag), the user's locations
// filed by phone number with the changes made on the client and not yet sent, and the portals
// through which the user reaches the service by phone.
//
// Copies take the alert flag, the state letter, the locations and the portals, but not the
// availability letter: a copy starts with 'H' and an assigned record keeps its own.

#include "core/ServiceBaseConfig.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// One location. `changeState`: 0 unchanged, 1 added, 2 modified, 3 deleted.
struct SVYLocation {
    enum { UNCHANGED = 0, ADDED = 1, MODIFIED = 2, DELETED = 3 };

    SVYLocation() = default;
    SVYLocation(const std::string &phoneNumber, const std::string &description, bool isActive,
                bool useDiversionInhibitor, bool answerConfirmationRequired, bool calvoraCallControl,
                const std::string &outboundAlternateNumber);

    std::string phoneNumber;
    // The number the location is to get, when the user changed it.
    std::string newPhoneNumber;
    std::string description;
    bool isActive = false;
    bool useDiversionInhibitor = false;
    bool answerConfirmationRequired = false;
    bool calvoraCallControl = false;
    std::string outboundAlternateNumber;
    int changeState = UNCHANGED;
};

// One portal ("Portal Name", "Phone Number", "Extension", "Language").
struct SVYPortal {
    SVYPortal() = default;
    SVYPortal(const std::string &portalName, const std::string &phoneNumber, const std::string &extension,
              const std::string &language)
        : portalName(portalName), phoneNumber(phoneNumber), extension(extension), language(language)
    {
    }

    std::string portalName;
    std::string phoneNumber;
    std::string extension;
    std::string language;
};

class CServiceVYConfig final : public CServiceBaseConfig {
public:
    // Locations by phone number, ascending byte-wise; several may share a number.
    using LocationMap = std::multimap<std::string, SVYLocation>;
    using PortalList = std::vector<SVYPortal>;

    CServiceVYConfig() : CServiceBaseConfig('D') {}
    CServiceVYConfig(const CServiceVYConfig &other);
    CServiceVYConfig &operator=(const CServiceVYConfig &other);

    LocationMap GetLocations() const { return locations; }
    PortalList GetPortals() const { return portals; }
    // The locations themselves, for an editor of this record: a location stays where it is (a
    // pointer to it stays valid) until it is removed, re-filed or the record is assigned.
    LocationMap &Locations() { return locations; }

    // The location as filed.
    SVYLocation &AddLocation(const std::string &phoneNumber, const SVYLocation &location);
    // Files the location under its current `phoneNumber`, the number the change writer sends it
    // under; the location itself stays where it is. False when the record does not hold it.
    bool RefileLocation(const SVYLocation &location);
    // Takes the location out of the record; false when the record does not hold it.
    bool EraseLocation(const SVYLocation &location);
    // Removes the location at that position of the map's order; a position past the end does nothing.
    void RemoveLocation(std::size_t position);
    void ClearLocations() { locations.clear(); }
    void AddPortal(const std::string &portalName, const std::string &phoneNumber,
                   const std::string &extension, const std::string &language);
    void ClearPortals() { portals.clear(); }
    // Replaces the portals; an empty list keeps the current ones.
    void SetPortals(const PortalList &newPortals);
    // Copies the details of the answers, in map order, into the locations; numbers and change
    // states stay. Stops at the end of either side.
    void UpdateLocations(const std::vector<SVYLocation> &details);
    // Switches the first location of that number on or off. An unchanged location becomes a
    // modification; one still to be added, modified or deleted keeps its change.
    void ToggleLocationActive(const std::string &phoneNumber);
    // After the changes were sent: additions and modifications become unchanged (a modification
    // with a new number is filed again under it), deletions leave the map.
    void CommitLocationChanges();

    // Settings back to their defaults, state 'D'; the locations and portals stay.
    void Reset() { ResetBase(); }
    // True when the alert flags are equal and no location of the other record has a pending change.
    bool IsEqual(const CServiceVYConfig &other) const;

private:
    LocationMap::iterator FindLocation(const SVYLocation &location);
    LocationMap locations;
    PortalList portals;
};
