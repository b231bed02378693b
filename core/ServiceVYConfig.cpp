/*
 * Edits the locations and portals of a record and uses each location's change state to track what
 * still has to be sent. A location is found by number when it is toggled, but by its address when
 * it is re-filed or erased, because several may share a number. The map key and the location's own
 * phoneNumber are separate copies, so changing the member alone leaves the entry filed where it
 * was. CommitLocationChanges belongs after the sending, since it drops the deleted entries and
 * clears the states that say what to send.
 */
#include "core/ServiceVYConfig.h"

#include <algorithm>
#include <iterator>

SVYLocation::SVYLocation(const std::string &phoneNumber, const std::string &description, bool isActive,
                         bool useDiversionInhibitor, bool answerConfirmationRequired, bool calvoraCallControl,
                         const std::string &outboundAlternateNumber)
    : phoneNumber(phoneNumber), description(description), isActive(isActive),
      useDiversionInhibitor(useDiversionInhibitor), answerConfirmationRequired(answerConfirmationRequired),
      calvoraCallControl(calvoraCallControl), outboundAlternateNumber(outboundAlternateNumber)
{
}

// Runs the default constructor first, so the availability letter has its initial value; the
// assignment then leaves that letter alone.
CServiceVYConfig::CServiceVYConfig(const CServiceVYConfig &other) : CServiceVYConfig()
{
    *this = other;
}

CServiceVYConfig &CServiceVYConfig::operator=(const CServiceVYConfig &other)
{
    SetActive(other.IsActive());
    SetState(other.GetState());
    locations = other.locations;
    portals = other.portals;
    return *this;
}

// The key is the given number, whatever location.phoneNumber says. The returned reference is to
// the stored copy, and later insertions do not invalidate it.
SVYLocation &CServiceVYConfig::AddLocation(const std::string &phoneNumber, const SVYLocation &location)
{
    return locations.emplace(phoneNumber, location)->second;
}

// Compares addresses, not contents: an equal copy of a location is not found, only the object
// inside this map.
CServiceVYConfig::LocationMap::iterator CServiceVYConfig::FindLocation(const SVYLocation &location)
{
    return std::find_if(locations.begin(), locations.end(),
                        [&location](const auto &entry) { return &entry.second == &location; });
}

bool CServiceVYConfig::RefileLocation(const SVYLocation &location)
{
    const auto entry = FindLocation(location);
    if (entry == locations.end())
        return false;
    // The node moves with its location, so whoever points at the location keeps it.
    auto node = locations.extract(entry);
    // A key may change only while its node is outside the map; the insert then finds the new
    // place, behind entries already filed under that number.
    node.key() = node.mapped().phoneNumber;
    locations.insert(std::move(node));
    return true;
}

bool CServiceVYConfig::EraseLocation(const SVYLocation &location)
{
    const auto entry = FindLocation(location);
    if (entry == locations.end())
        return false;
    locations.erase(entry);
    return true;
}

void CServiceVYConfig::RemoveLocation(std::size_t position)
{
    if (position < locations.size())
        locations.erase(std::next(locations.begin(), static_cast<std::ptrdiff_t>(position)));
}

void CServiceVYConfig::AddPortal(const std::string &portalName, const std::string &phoneNumber,
                                 const std::string &extension, const std::string &language)
{
    portals.emplace_back(portalName, phoneNumber, extension, language);
}

void CServiceVYConfig::SetPortals(const PortalList &newPortals)
{
    if (!newPortals.empty())
        portals = newPortals;
}

// Pairs by position without comparing numbers: the third answer goes to the third location in key
// order. The answers must therefore be in the map's present order.
void CServiceVYConfig::UpdateLocations(const std::vector<SVYLocation> &details)
{
    auto detail = details.begin();
    for (auto entry = locations.begin(); entry != locations.end() && detail != details.end();
         ++entry, ++detail) {
        SVYLocation &location = entry->second;
        location.description = detail->description;
        location.isActive = detail->isActive;
        location.useDiversionInhibitor = detail->useDiversionInhibitor;
        location.answerConfirmationRequired = detail->answerConfirmationRequired;
        location.calvoraCallControl = detail->calvoraCallControl;
        location.outboundAlternateNumber = detail->outboundAlternateNumber;
    }
}

void CServiceVYConfig::ToggleLocationActive(const std::string &phoneNumber)
{
    const auto entry = locations.find(phoneNumber);
    if (entry == locations.end())
        return;
    SVYLocation &location = entry->second;
    location.isActive = !location.isActive;
    // An addition carries its flag with it and a deletion makes the flag moot: only an unchanged
    // location turns into a modification.
    if (location.changeState == SVYLocation::UNCHANGED)
        location.changeState = SVYLocation::MODIFIED;
}

void CServiceVYConfig::CommitLocationChanges()
{
    for (auto entry = locations.begin(); entry != locations.end();) {
        SVYLocation &location = entry->second;
        switch (location.changeState) {
        case SVYLocation::ADDED:
            location.changeState = SVYLocation::UNCHANGED;
            break;
        case SVYLocation::MODIFIED:
            location.changeState = SVYLocation::UNCHANGED;
            if (!location.newPhoneNumber.empty()) {
                // A location filed under "100" with newPhoneNumber "200" is copied, erased and
                // filed under "200". The copy has to come before the erase, which destroys the
                // original, so pointers to it end here, unlike in RefileLocation. The loop may
                // meet the new entry again further on, but it is already UNCHANGED and passes
                // through.
                SVYLocation renumbered = location;
                renumbered.phoneNumber = location.newPhoneNumber;
                renumbered.newPhoneNumber.clear();
                entry = locations.erase(entry);
                locations.emplace(renumbered.phoneNumber, renumbered);
                continue;
            }
            break;
        case SVYLocation::DELETED:
            // The erase returns the following entry, so the increment below must be skipped or
            // that entry would be missed.
            entry = locations.erase(entry);
            continue;
        default:
            break;
        }
        ++entry;
    }
}

bool CServiceVYConfig::IsEqual(const CServiceVYConfig &other) const
{
    return IsActive() == other.IsActive() && std::ranges::none_of(other.locations, [](const auto &entry) {
               const int change = entry.second.changeState;
               return change >= SVYLocation::ADDED && change <= SVYLocation::DELETED;
           });
}
