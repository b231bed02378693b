#pragma once
// CCall: one current call of the user's line as the Outlook add-in lists it on its call-control
// bar: the server's id, the call's state and remote party, what the server allows to do with it,
// and whether it is one of the server's conference calls. Ids and numbers are kept as narrow
// (UTF-8) text, the name as the server gave it.

#include "server_process/contract/QXSPTypes.h"

#include <string>

class CCall {
public:
    // A call the server announces: answering not yet allowed, holding and taking off hold allowed.
    CCall(BSTR callId, ESPCallState state, BSTR name, BSTR number);
    // A call of the server's current calls, with its permissions (any non-zero flag allows).
    CCall(BSTR callId, ESPCallState state, BSTR name, BSTR number, VARIANT_BOOL canAnswer, VARIANT_BOOL canHold,
          VARIANT_BOOL canUnhold);
    virtual ~CCall() = default;

    // The name, else the number, else the id.
    std::u16string GetDisplayName() const;

    bool m_bCanAnswer = false;
    bool m_bCanHold = true;
    bool m_bCanUnhold = true;
    bool m_bInConference = false;
    std::string m_strCallId;
    ESPCallState m_eState;
    std::u16string m_strName;
    std::string m_strNumber;
};
