#pragma once
// Walking libldap's result messages for the winldap layer (platform/ldap/Winldap.h), which
// cannot see libldap's own declarations: their names clash with the Windows ones it offers.

#include <string>
#include <vector>

struct ldap;
struct ldapmsg;
struct berelement;

namespace platform::ldap {

int CountEntries(::ldap *session, ::ldapmsg *result);
::ldapmsg *FirstEntry(::ldap *session, ::ldapmsg *result);
::ldapmsg *NextEntry(::ldap *session, ::ldapmsg *entry);
// Attribute names are libldap's allocations, released with FreeMemory.
char *FirstAttribute(::ldap *session, ::ldapmsg *entry, ::berelement **iteration);
char *NextAttribute(::ldap *session, ::ldapmsg *entry, ::berelement *iteration);
// Every value of the attribute, in the server's order; false when the entry has none.
bool Values(::ldap *session, ::ldapmsg *entry, const char *attribute, std::vector<std::string> &values);
void FreeMessage(::ldapmsg *message);
void FreeMemory(void *memory);
// A copy of the text that FreeMemory releases.
char *CopyText(const std::string &text);
void FreeIteration(::berelement *iteration, int freeBuffer);

} // namespace platform::ldap
