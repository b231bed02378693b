#pragma once
// What a test needs of the Outlook stand-ins: the MAPI contact loader stand-in and the Outlook
// stand-in registered as the local servers of their classes in the test's state root, the user's
// contact store they both read, and the switches and records of each.

#include "hosts/standin/StandInFiles.h"
#include "platform/outlook/OutlookContactStore.h"

#include <string>
#include <vector>

namespace testing_outlook {

using platform::outlook::SStoredContact;

// Registers the stand-in program as the LocalServer32 of the loader and contact classes; S_OK
// when done.
long RegisterLoaderStandIn();
// Registers the Outlook stand-in as the LocalServer32 of Outlook's application class.
long RegisterOutlookStandIn();

// The Outlook stand-in program (hosts/outlook), for a test that runs it as Outlook itself
// ("run"), which then serves the application class while it runs.
std::string OutlookHostPath();

// Removes those registrations again (a server already running serves on until its clients go).
long UnregisterLoaderStandIn();
long UnregisterOutlookStandIn();

// A contact of a default Contacts folder (or another folder) with its name, its numbers as
// (home, business, primary, mobile) and its two identifiers.
SStoredContact Contact(const std::string &displayName, const std::string &entryId,
                       const std::vector<std::string> &numbers = {}, bool defaultFolder = true,
                       const std::string &storeEntryId = "00AA");
void WriteContacts(const std::vector<SStoredContact> &contacts);

// The switches and records of each stand-in.
standin::CStandInFiles LoaderFiles();
standin::CStandInFiles OutlookFiles();

} // namespace testing_outlook
