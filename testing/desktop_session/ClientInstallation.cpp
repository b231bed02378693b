/*
 * Prepares the user's desktop for a session: registers the client libraries, then writes the
 * options and contacts the clients will find. InstallClients runs its steps in order and stops at
 * the first that fails, returning a text that names it; the steps before it are not undone. The
 * paths come from SClientLibraries, which BuiltLibraries fills from macros set by the build.
 */
#include "testing/desktop_session/ClientInstallation.h"

#include "platform/outlook/OutlookContactStore.h"
#include "platform/registry/RegistryText.h"
#include "testing/popup_control/PopupControlTest.h"
#include "testing/support/LibraryChecks.h"
#include "testing/support/RunProgram.h"

#include "hosts/standin/StandInFiles.h"

#include <vector>

namespace desktop_session {
namespace {

constexpr const char *kMailClient = "Stand-in Mail";
// The caller the scripted session's telephony server rings in, as the user's Outlook stores it.
constexpr const char *kCallerBusinessNumber = "5553456";
// The options of a user who looks callers up among the Outlook contacts, matching the last seven
// digits of a number (the length of the telephony server's numbers).
constexpr const char *kOutlookOptions =
    "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n"
    "\"olIntegration\"=dword:00000001\n\"olPreferredCLIDLookup\"=dword:00000001\n"
    "\"vCardDiffLength\"=dword:00000007\n";

// The user's Outlook contacts: a caller of the telephony server's, and one its directory lacks.
std::vector<platform::outlook::SStoredContact> OutlookContacts()
{
    using namespace platform::outlook;
    // Each contact has just one of the two phone numbers. The other is still stored, as an empty
    // text, so both contacts carry the same set of values.
    const struct {
        const char *given, *last, *business, *mobile, *entryId;
    } rows[] = {{"Carol", "Outlook", kCallerBusinessNumber, "", "01"},
                {"Annabel", "Outlook", "", "0791112222", "02"}};
    std::vector<SStoredContact> contacts;
    for (const auto &row : rows) {
        SStoredContact contact;
        contact.values[keDisplayName] = std::string(row.given) + " " + row.last;
        contact.values[keGivenName] = row.given;
        contact.values[keLastName] = row.last;
        contact.values[keBusinessPhone] = row.business;
        contact.values[keMobilePhone] = row.mobile;
        // The entry id differs from row to row while the store id is the same, so the two contacts
        // are separate entries of one store.
        contact.values[keEntryId] = row.entryId;
        contact.values[keStoreEntryId] = "00AA";
        contacts.push_back(contact);
    }
    return contacts;
}

} // namespace

SClientLibraries BuiltLibraries()
{
    // The values are matched to the fields by position. All of them are strings, so after a change
    // of the field order in the struct this list would still compile, with the paths mixed up.
    return {QX_OUTLOOK_ADDIN_LIBRARY, QX_IE_S_LIBRARY,         QX_IE_CC_LIBRARY,
            QX_FIREFOX_LIBRARY,       QX_OUTLOOK_FACES_FOLDER, QX_MAPI_LOADER,
            QX_MAPI_LIBRARY,          QX_REGISTRY_SEED_TOOL,   QX_DESKTOP_CLIENT};
}

std::string InstallClients(const SClientLibraries &libraries)
{
    // Only S_OK counts as success here; another success code such as S_FALSE also ends the
    // installation.
    for (const std::string *library : {&libraries.outlookAddin, &libraries.firefoxLibrary})
        if (testing_support::CallLibraryExport(*library, "DllRegisterServer") != S_OK)
            return "DllRegisterServer of " + *library + " failed";
    for (const std::string *library : {&libraries.servicesToolbar, &libraries.callControlToolbar}) {
        // The seed tool runs as a program of its own, so its exit code is the result, and its
        // output goes into the returned text to tell why it failed.
        const testing_support::SProgramRun run =
            testing_support::RunProgram({libraries.seedTool, "register", *library});
        if (run.exitCode != 0)
            return libraries.seedTool + " register " + *library + " failed: " + run.output;
    }
    const testing_support::SProgramRun loader =
        testing_support::RunProgram({libraries.mapiLoader, "-RegServer"});
    if (loader.exitCode != 0)
        return libraries.mapiLoader + " -RegServer failed: " + loader.output;
    std::string error;
    // MAPI finds a mail client's library through the DLLPathEx value under the client's key in
    // Clients\Mail. The text is a key line in brackets followed by a value line, so the line break
    // between them is needed.
    if (!platform::registry::ImportRegistryText("[HKLM\\SOFTWARE\\Clients\\Mail\\" +
                                                    std::string(kMailClient) + "]\n\"DLLPathEx\"=\"" +
                                                    libraries.mapiLibrary + "\"\n",
                                                &error))
        return "the mail client's MAPI library cannot be registered: " + error;
    if (!platform::registry::ImportRegistryText(kOutlookOptions, &error))
        return "the Outlook options cannot be written: " + error;
    // This call gives only yes or no, so the returned text cannot name a cause as the registry
    // steps do.
    if (!platform::outlook::WriteContactStore(OutlookContacts()))
        return "the user's Outlook contacts cannot be written";
    if (RegisterPopupControl() != S_OK)
        return "the popup control cannot be registered";
    standin::CStandInFiles(kPopupStandInFiles).SetSwitches({kPopupRecordSwitch});
    // Callers take an empty text as success, so a step added above must return some text when it
    // fails.
    return "";
}

} // namespace desktop_session
