#pragma once
// One number of the simultaneous ring list. It keeps what the server last confirmed (the stored
// number and check state) beside what the user changed since, so that the next save can send
// the change as an add, a delete (of the stored number) or a check-state modify. The check state
// is the number's answer-confirmation setting: -1 unset, 0 off, 1 on.
//
// Derived states read by the save:
//   to add                 IsPhoneNumberChanged()   (the current number)
//   to delete              IsPending()              (the stored number; an edit is both)
//   check state only       IsOnlyCheckStateChanged()

#include <string>

struct SSimRingPhoneNumber {
    // For a number that comes from the server. Throws std::runtime_error "Phone number already
    // set" when the entry already has a stored or previous number.
    void SetInitialPhoneNumber(const std::string &number);
    // For a number entered on the client.
    void SetPhoneNumber(const std::string &number);
    // Replaces the current number. A number the server holds stays stored and is marked to go;
    // a number not yet sent is simply replaced and stays an addition.
    void EditPhoneNumber(const std::string &number);
    // Marks the stored number to be deleted; an entry without a stored number is left alone.
    void MarkDeleted();
    // Throws std::runtime_error "Invalid Check State" for -1. The first state an entry receives
    // becomes its stored one as well.
    void SetCheckState(int state);
    // Current number back to the stored one, change flags clear; the check states stay.
    void DiscardChanges();
    // After a save: the current number and check state become the stored ones.
    void CommitChanges();

    const std::string &GetStoredPhoneNumber() const { return storedPhoneNumber; }
    const std::string &GetPhoneNumber() const { return phoneNumber; }
    int GetCheckState() const { return checkState; }
    bool IsPhoneNumberChanged() const { return phoneNumberChanged; }
    bool IsPending() const { return pending; }
    bool IsOnlyCheckStateChanged() const { return !phoneNumberChanged && !pending && checkStateChanged; }
    // True for an entry added on the client that the server does not hold yet.
    bool IsUnsentAddition() const { return storedPhoneNumber.empty() && phoneNumberChanged; }

    int storedCheckState = -1;
    int checkState = -1;
    int previousCheckState = -1;
    std::string storedPhoneNumber;
    std::string phoneNumber;
    std::string previousPhoneNumber;
    bool checkStateChanged = false;
    bool phoneNumberChanged = false;
    bool pending = false;
};
