#pragma once
// CLineEntry: one call of the line as the lines box keeps it (the item data of its item).

#include "server_process/contract/QXSPTypes.h"

#include <string>

class CLineEntry {
public:
    // The name when there is one, else the number, else the call id.
    std::string GetDisplayName() const;

    bool m_bCanAnswer = false;
    bool m_bCanHold = true;
    bool m_bCanUnhold = true;
    bool m_bInConference = false;
    std::string m_callId; // the key of every look-up, compared case-sensitively
    ESPCallState m_state = keSPCSIdle;
    std::u16string m_name;
    std::string m_number;
};
