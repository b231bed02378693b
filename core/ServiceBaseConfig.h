#pragma once
// Base of every service settings record. Each record carries two letters:
//   availability  'H' until the service is declared available to the account, then 'E';
//   state         what is known of the settings: 'H' nothing read yet, 'E' read from the
//                 server, 'D' not available (the page shows disabled).
// Most records also carry the service's on/off flag (`isActive`; Anywhere keeps its alert flag
// there); the express profiles and greeting only have none and leave it false.
// Records are plain values: copies take every field, both letters included, unless a record
// says otherwise.

#include <string>

class CServiceBaseConfig {
public:
    virtual ~CServiceBaseConfig() = default;

    // Whether the record may be sent.
    virtual bool IsValid() const { return true; }

    char GetAvailability() const { return availability; }
    void SetAvailability(char letter) { availability = letter; }
    bool IsActive() const { return isActive; }
    void SetActive(bool active) { isActive = active; }
    char GetState() const { return state; }
    void SetState(char letter) { state = letter; }

protected:
    explicit CServiceBaseConfig(char initialState = 'H') : state(initialState) {}
    CServiceBaseConfig(const CServiceBaseConfig &) = default;
    CServiceBaseConfig &operator=(const CServiceBaseConfig &) = default;

    // The common part of a reset: the flag off and the given state letter; availability stays.
    void ResetBase(char resetState = 'D')
    {
        isActive = false;
        state = resetState;
    }
    // True when the flag is on or there is a number to switch it on with.
    bool CanToggleWith(const std::string &number) const { return isActive || !number.empty(); }

    // Case-insensitive (ASCII letters) comparison of two texts.
    static bool TextEqualsNoCase(const std::string &left, const std::string &right);

private:
    char availability = 'H';
    bool isActive = false;
    char state;
};

// A record whose only setting is the on/off flag: the six on/off services.
template <class Record> class TServiceSwitchConfig : public CServiceBaseConfig {
public:
    void Reset() { ResetBase(); }
    bool IsEqual(const Record &other) const { return IsActive() == other.IsActive(); }
};
