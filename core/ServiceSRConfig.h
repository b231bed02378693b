#pragma once
// Settings of simultaneous ring: the on/off flag, how incoming calls are handled while the user
// is on a call, and the list of numbers that ring together with the user's line. The list keeps
// the user's edits as pending changes (SSimRingPhoneNumber) until the next save commits them.

#include "core/ServiceBaseConfig.h"
#include "core/SimRingPhoneNumber.h"

#include <string>
#include <vector>

class CServiceSRConfig final : public CServiceBaseConfig {
public:
    using PhoneNumberList = std::vector<SSimRingPhoneNumber>;

    // True when the list holds a number.
    bool IsValid() const override { return !simRingPhoneNumberList.empty(); }

    // true = "Ring for all Incoming Calls", false = "Do not Ring if on a Call".
    bool GetIncomingCallsMode() const { return incomingCalls; }
    void SetIncomingCallsMode(bool ringForAll) { incomingCalls = ringForAll; }
    PhoneNumberList GetPhoneNumberList() const { return simRingPhoneNumberList; }

    // Settings back to their defaults, state 'D'; the list stays.
    void Reset();
    // Compares the flags and, pairwise in order, each entry's number, check state and pending mark.
    bool IsEqual(const CServiceSRConfig &other) const;

    // Which entry an edit's old number names.
    enum class EEntry {
        Any,    // an entry the server holds by its stored number, or an addition not sent yet
                // by its current number, whichever comes first
        Stored, // only an entry the server holds, by its stored number
        Added,  // only an addition not sent yet, by its current number
    };

    // Applies one number: from the server (not an edit), or an edit by the user: an empty old
    // number adds the new one, equal numbers change only the check box, different numbers edit
    // the number, an empty new number deletes it. The confirmation flag is check state 1 or 0.
    // An edit finds its entry by `entry`; an entry marked for deletion is never found again (a
    // new number equal to a deleted one stays an addition), and a number no entry holds is
    // ignored.
    void SetPhoneNumberEntry(const std::string &oldNumber, const std::string &newNumber, bool confirmation,
                             bool edit, EEntry entry = EEntry::Any);
    // After the changes were sent: deleted numbers leave the list, every other entry commits.
    void CommitRingListChanges();

private:
    PhoneNumberList::iterator FindEntry(const std::string &number, EEntry kind,
                                        PhoneNumberList::iterator from);
    void EditEntries(const std::string &oldNumber, EEntry kind, const std::string &newNumber, int checkState);
    void DeleteEntry(const std::string &number, EEntry kind);

    bool incomingCalls = false;
    PhoneNumberList simRingPhoneNumberList;
};
