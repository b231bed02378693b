/*
 * Moves one ring-list number between its stored and its edited values and sets the flags that tell
 * the save what to send. Edits raise flags; DiscardChanges and CommitChanges both lower them, the
 * first falling back to the stored number, the second adopting the current one.
 */
#include "core/SimRingPhoneNumber.h"

#include <stdexcept>

void SSimRingPhoneNumber::SetInitialPhoneNumber(const std::string &number)
{
    if (!storedPhoneNumber.empty() || !previousPhoneNumber.empty())
        throw std::runtime_error("Phone number already set");
    previousPhoneNumber.clear();
    storedPhoneNumber = number;
    phoneNumber = number;
    phoneNumberChanged = false;
    pending = false;
}

void SSimRingPhoneNumber::SetPhoneNumber(const std::string &number)
{
    phoneNumber = number;
    phoneNumberChanged = true;
}

// With "100" stored, an edit to "200" raises both flags: "200" is to be added and "100" deleted.
void SSimRingPhoneNumber::EditPhoneNumber(const std::string &number)
{
    previousPhoneNumber = phoneNumber;
    phoneNumber = number;
    phoneNumberChanged = true;
    // Only a number the server holds has to be deleted; an addition not yet sent has nothing
    // there, and taking its number as the stored one would send it after all.
    if (!storedPhoneNumber.empty())
        pending = true;
}

void SSimRingPhoneNumber::MarkDeleted()
{
    if (storedPhoneNumber.empty())
        return;
    // Drops the addition half of an earlier edit, leaving only the deletion.
    phoneNumberChanged = false;
    pending = true;
}

void SSimRingPhoneNumber::SetCheckState(int state)
{
    if (state == -1)
        throw std::runtime_error("Invalid Check State");
    // Measured against the stored state, not the previous one: first 1, then 0 raises the flag,
    // and 1 again lowers it.
    checkStateChanged = storedCheckState != -1 && storedCheckState != state;
    if (storedCheckState == -1)
        storedCheckState = state;
    previousCheckState = checkState;
    checkState = state;
}

void SSimRingPhoneNumber::DiscardChanges()
{
    phoneNumber = storedPhoneNumber;
    previousPhoneNumber.clear();
    checkStateChanged = false;
    phoneNumberChanged = false;
    pending = false;
}

void SSimRingPhoneNumber::CommitChanges()
{
    storedCheckState = checkState;
    previousCheckState = -1;
    storedPhoneNumber = phoneNumber;
    previousPhoneNumber.clear();
    checkStateChanged = false;
    phoneNumberChanged = false;
    pending = false;
}
