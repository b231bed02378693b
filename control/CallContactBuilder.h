#pragma once
// Who is calling: builds the caller's contact for the call reports from the Outlook contacts,
// and opens (or creates) the caller's Outlook contact from the popup.
//
// The contact's name is its full-name field; the attributes it may carry are "FullName",
// "DefaultPhone" (the call's number) and "CallCategory" (which of the Outlook contact's numbers
// called: "Home", "Business" or "Mobile"). Calls are looked up in the call controller at each
// step, so a call the server removed meanwhile ends the build.
//
// Runs on the thread that reports the call (the reader thread) or, for the popup, on the
// user-interface thread; it keeps no state of its own.

#include "core/QXContact.h"

#include <optional>
#include <string>
#include <vector>

class CCallController;
class CContactController;
class COptionsOLConfig;

class CCallContactBuilder {
public:
    CCallContactBuilder(CContactController &contacts, const CCallController &calls);

    // The Outlook contacts whose numbers end like the call's: none unless Outlook integration
    // and caller look-up are on, the call is known and its number is not shorter than an
    // extension (vCardExtnLength). A number found nowhere is tried again as "+" country code
    // and number.
    std::vector<CQXContact> LookUpCallContact(const std::string &callId, const COptionsOLConfig &outlook) const;

    // The caller's contact for a reported call; nothing when the call went away during the
    // look-up (the report is then dropped). A withheld number gives the name "Number Withheld";
    // calls of personality 1 and 2 are looked up in Outlook; the number stands in for an empty
    // name.
    std::optional<CQXContact> BuildCallContact(const std::string &callId, const std::u16string &remoteName,
                                               const std::string &remoteNumber, int personality,
                                               const COptionsOLConfig &outlook) const;

    // The popup's contact button: with a country code the contact's "DefaultPhone" becomes
    // "+<code> <number>"; a contact from Outlook ("EntryID" and "StoreEntryID") is opened there,
    // and any other (or one Outlook cannot open) becomes a new Outlook contact from its name and
    // "DefaultPhone".
    void OpenContactForNumber(const std::string &countryCode, CQXContact &contact) const;

private:
    CContactController &m_contacts;
    const CCallController &m_calls;
};
