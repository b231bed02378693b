#pragma once
// Through which a server-hosted directory asks the server for its data (the contact controller
// implements it). The answers come back later as responses offered to every directory.

#include <string>

class IQXServerMsgSender {
public:
    virtual ~IQXServerMsgSender() = default;
    // No directory calls it; kept so that the operations below keep their places.
    virtual void Reserved(int value) = 0;
    virtual void RequestPersonalDirectory() = 0;
    virtual void RequestGroupDirectory() = 0;
    virtual void RequestSpeedDials() = 0;
    // True: the enhanced call log request; false: the basic one.
    virtual void RequestEnhancedCallHistory(bool enhanced) = 0;
    // One page of the server's LDAP directory search (page 0: the first, unnumbered).
    virtual void RequestLDAPDirectory(const std::string &searchText, int pageNumber, bool lastPage) = 0;
};
