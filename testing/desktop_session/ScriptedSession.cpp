// The scripted session of the desktop run and its end-to-end test.
#include "testing/desktop_session/DesktopSession.h"

#include "server_process/contract/QXSPTypes.h"

namespace desktop_session {
namespace {

// One button serves for both directions: the first step clicks it to log in and the last one to
// log out. Only its face tells which of the two has happened.
constexpr const char *kLogIn = "kiRo Services: LOGIN";
// The login button's faces.
constexpr const char *kLoggedInFace = "129";
constexpr const char *kLoggedOutFace = "155";
// The dial box's tag. Its line starts with the tag, so ": enabled" after it is expected once
// logged in and ": disabled" once logged out.
constexpr const char *kPhoneBox = "kiRo Call Control : PHONE NUM";
// The number by which ClickBrowserCallControl is told the button.
constexpr int kHoldButton = 2029;
constexpr int kEndButton = 2033;
// Also the text that the lines show for this call, as in "5551234 [Active]".
constexpr const char *kDialled = "5551234";
// The ring sends this number and the name below; the Firefox event is expected to repeat both,
// name first.
constexpr const char *kCaller = "5553456";
constexpr const char *kCallerName = "Carol Caller";
// The caller as the user's Outlook contacts name her: the popup shows the contact found.
constexpr const char *kCallerContact = "Carol Outlook";

} // namespace

// The steps depend on their order. Dialling makes call-1 and the ring makes call-2, and the later
// hold and end expect events of call-1 by that name, so a call added earlier would shift the names
// and the line positions.
std::vector<SStep> ScriptedSession()
{
    using Clients = CDesktopClients;
    using Telephony = ITelephonySide;
    // A step holds its title, its act, and pairs of a client and a text expected from it. The
    // texts are pieces of lines: "5551234 [Active]" stands inside the list of an Outlook combo
    // box's line, which itself begins with a tag.
    return {
        {"log in from the Outlook services bar",
         [](Clients &clients, Telephony &) { return clients.ClickOutlook(kLogIn); },
         {{"outlook", std::string(kLogIn) + ": enabled, face " + kLoggedInFace},
          {"outlook", std::string(kPhoneBox) + ": enabled"},
          {"browser", "call-control toolbar: dial box enabled"},
          {"firefox", "event Login LoggedIn"},
          // The log-in's own directory search (the speed dials) is over: the next may start.
          {"server", "OnShowHTML "}},
         true},
        {"search the directories for \"Ann\" from the browser's search box",
         [](Clients &clients, Telephony &) { return clients.TypeIntoBrowserSearch("Ann"); },
         // The server's directory and the user's Outlook contacts, which the MAPI loader read.
         {{"browser", "page "}, {"browser", "FullName : Annabel Outlook"}}},
        {std::string("dial ") + kDialled + " typed in the Outlook dial box",
         [](Clients &clients, Telephony &) { return clients.TypeIntoOutlook(kPhoneBox, kDialled); },
         {{"outlook", std::string(kDialled) + " [Active]"},
          {"browser", std::string(kDialled) + " [Active]"},
          {"firefox", std::string("event AddCall call-1 | ")}}},
        {std::string("the telephony server rings the line: ") + kCallerName + ", " + kCaller,
         [](Clients &, Telephony &telephony) { return telephony.Ring(kCaller, kCallerName); },
         {{"outlook", std::string(kCallerName) + " [Incoming]"},
          {"browser", std::string(kCallerName) + " [Incoming]"},
          {"firefox", std::string("event AddCall call-2 | Alerting | ") + kCallerName + " | " + kCaller},
          {"popup", kCallerContact}}},
        {"hold the dialled call from the browser's call-control toolbar",
         [](Clients &clients, Telephony &) {
             return clients.PickBrowserLine(0) && clients.ClickBrowserCallControl(kHoldButton);
         },
         {{"outlook", std::string(kDialled) + " [On Hold]"},
          {"browser", std::string(kDialled) + " [On Hold]"},
          {"firefox", "event UpdateCall call-1"}}},
        {"end the dialled call from the browser's call-control toolbar",
         [](Clients &clients, Telephony &) {
             return clients.PickBrowserLine(0) && clients.ClickBrowserCallControl(kEndButton);
         },
         {{"outlook", std::string("list [") + kCallerName + " [Incoming]]"},
          {"browser", std::string("lines box enabled [") + kCallerName + " [Incoming]]"},
          {"firefox", "event RemoveCall call-1"}}},
        {"toggle do-not-disturb through the Firefox library's ToggleService",
         [](Clients &clients, Telephony &telephony) {
             // The library's call only asks for the change; the telephony side then reports
             // do-not-disturb as on, and it does so only if the call succeeded.
             return clients.CallFirefox("ToggleService", keSPMSDND) && telephony.ReportDoNotDisturb(true);
         },
         {{"outlook", "kiRo Services: DND: enabled, pressed"},
          {"browser", "services toolbar: button 2008 enabled checked"},
          {"firefox", "event ServicesDND checked"}}},
        {"log out from the Outlook services bar",
         [](Clients &clients, Telephony &) { return clients.ClickOutlook(kLogIn); },
         {{"outlook", std::string(kLogIn) + ": enabled, face " + kLoggedOutFace},
          {"outlook", std::string(kPhoneBox) + ": disabled"},
          {"browser", "call-control toolbar: dial box disabled"},
          {"firefox", "event Login NotLoggedIn"}}},
    };
}

} // namespace desktop_session
