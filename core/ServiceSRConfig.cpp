/*
 * Applies server numbers and user edits to the simultaneous ring list. SetPhoneNumberEntry turns
 * one pair of old and new numbers into an append, a check box change, a number edit or a deletion,
 * and FindEntry picks the entries that the last three work on. A deleted entry that the server
 * holds stays in the list as a pending change until CommitRingListChanges drops it, so that call
 * belongs after the changes were sent.
 */
#include "core/ServiceSRConfig.h"

#include <algorithm>

void CServiceSRConfig::Reset()
{
    ResetBase();
    incomingCalls = false;
}

bool CServiceSRConfig::IsEqual(const CServiceSRConfig &other) const
{
    // Lists of different length or order are unequal. The stored number takes no part, only the
    // current one.
    return IsActive() == other.IsActive() && incomingCalls == other.incomingCalls &&
           std::ranges::equal(simRingPhoneNumberList, other.simRingPhoneNumberList,
                              [](const SSimRingPhoneNumber &a, const SSimRingPhoneNumber &b) {
                                  return a.phoneNumber == b.phoneNumber && a.checkState == b.checkState &&
                                         a.pending == b.pending;
                              });
}

void CServiceSRConfig::SetPhoneNumberEntry(const std::string &oldNumber, const std::string &newNumber,
                                           bool confirmation, bool edit, EEntry kind)
{
    const int checkState = confirmation ? 1 : 0;
    // Whatever is not an edit is appended without looking at the old number or at the list, so a
    // number already listed gets a second entry.
    if (!edit || oldNumber.empty()) {
        SSimRingPhoneNumber entry;
        if (edit) {
            entry.SetPhoneNumber(newNumber);
            entry.SetCheckState(checkState);
        } else {
            entry.SetCheckState(checkState);
            entry.SetInitialPhoneNumber(newNumber);
        }
        simRingPhoneNumberList.push_back(entry);
    } else if (newNumber.empty()) {
        DeleteEntry(oldNumber, kind);
    } else if (oldNumber == newNumber) {
        const auto entry = FindEntry(oldNumber, kind, simRingPhoneNumberList.begin());
        if (entry != simRingPhoneNumberList.end())
            entry->SetCheckState(checkState);
    } else {
        EditEntries(oldNumber, kind, newNumber, checkState);
    }
}

CServiceSRConfig::PhoneNumberList::iterator
CServiceSRConfig::FindEntry(const std::string &number, EEntry kind, PhoneNumberList::iterator from)
{
    return std::find_if(from, simRingPhoneNumberList.end(), [&](const SSimRingPhoneNumber &entry) {
        // A deletion has no row left to edit it.
        if (entry.IsPending() && !entry.IsPhoneNumberChanged())
            return false;
        const bool added = entry.IsUnsentAddition();
        if ((kind == EEntry::Stored && added) || (kind == EEntry::Added && !added))
            return false;
        // With stored number 100 and current number 200, an entry the server holds is found by
        // 100, an unsent addition by 200.
        return added ? entry.phoneNumber == number : entry.storedPhoneNumber == number;
    });
}

void CServiceSRConfig::EditEntries(const std::string &oldNumber, EEntry kind, const std::string &newNumber,
                                   int checkState)
{
    // The search resumes one past the entry just edited, so an entry that still matches the old
    // number, as by its stored number, is not found again and the loop ends.
    for (auto entry = FindEntry(oldNumber, kind, simRingPhoneNumberList.begin());
         entry != simRingPhoneNumberList.end(); entry = FindEntry(oldNumber, kind, entry + 1)) {
        entry->EditPhoneNumber(newNumber);
        entry->SetCheckState(checkState);
    }
}

void CServiceSRConfig::DeleteEntry(const std::string &number, EEntry kind)
{
    const auto entry = FindEntry(number, kind, simRingPhoneNumberList.begin());
    if (entry == simRingPhoneNumberList.end())
        return;
    // A number the server does not hold yet has nothing to delete there: it just goes.
    if (entry->IsUnsentAddition())
        simRingPhoneNumberList.erase(entry);
    else
        entry->MarkDeleted();
}

void CServiceSRConfig::CommitRingListChanges()
{
    std::erase_if(simRingPhoneNumberList, [](const SSimRingPhoneNumber &entry) {
        // Pending without a changed number marks a deletion, the same test as in FindEntry. These
        // entries go first, so that the loop below commits only those that stay.
        return entry.pending && !entry.phoneNumberChanged;
    });
    for (auto &entry : simRingPhoneNumberList)
        entry.CommitChanges();
}
