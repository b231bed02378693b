#pragma once
// COutlookProxyCore: the client core (clients/QXSPClientCore.h) under the Outlook add-in's
// contract: connected once the server object is created, whatever the cookie call and the advise
// answer; a Disconnect always drops the connection, and a failed unadvise is only logged; the
// conference queries answer S_OK once the list was read; the event sink answers no type
// information or names.

#include "clients/QXSPClientCore.h"

class COutlookProxyCore final : public CQXSPClientCore {
public:
    COutlookProxyCore();

private:
    void OnUnadvised(HRESULT result) override;
};
