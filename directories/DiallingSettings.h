#pragma once
// The dialling settings the call history needs to show placed calls without the prefixes the
// user dials (the application controller implements it from the options and the user profile).

#include <string>

class IDiallingSettings {
public:
    virtual std::string GetNationalPrefix() = 0;
    virtual std::string GetDialOutPrefix() = 0;
    // Numbers of this many characters or fewer are extensions, dialled without a prefix.
    virtual int GetVCardExtnLength() = 0;

protected:
    ~IDiallingSettings() = default; // never deleted through this interface
};
