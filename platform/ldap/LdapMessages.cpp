/*
 * Thin wrappers that pass calls to libldap through plain declarations, so that callers need not
 * include its header. Values is the exception: it copies libldap's list into strings and frees the
 * list itself.
 */
#include "platform/ldap/LdapMessages.h"

#include <ldap.h>

namespace platform::ldap {

int CountEntries(::ldap *session, ::ldapmsg *result) { return ldap_count_entries(session, result); }

::ldapmsg *FirstEntry(::ldap *session, ::ldapmsg *result) { return ldap_first_entry(session, result); }

::ldapmsg *NextEntry(::ldap *session, ::ldapmsg *entry) { return ldap_next_entry(session, entry); }

char *FirstAttribute(::ldap *session, ::ldapmsg *entry, ::berelement **iteration)
{
    return ldap_first_attribute(session, entry, iteration);
}

char *NextAttribute(::ldap *session, ::ldapmsg *entry, ::berelement *iteration)
{
    return ldap_next_attribute(session, entry, iteration);
}

bool Values(::ldap *session, ::ldapmsg *entry, const char *attribute, std::vector<std::string> &values)
{
    berval **list = ldap_get_values_len(session, entry, attribute);
    if (!list)
        return false;
    // The list ends with a null pointer. Each value is copied by its length, so binary values with
    // zero bytes stay whole; they are appended to what `values` already holds.
    for (berval **value = list; *value; ++value)
        values.emplace_back((*value)->bv_val, (*value)->bv_len);
    ldap_value_free_len(list);
    return true;
}

void FreeMessage(::ldapmsg *message)
{
    if (message)
        ldap_msgfree(message);
}

void FreeMemory(void *memory) { ldap_memfree(memory); }

// Allocated by liblber, so it must be released with FreeMemory and not with free or delete.
char *CopyText(const std::string &text) { return ber_strdup(text.c_str()); }

void FreeIteration(::berelement *iteration, int freeBuffer)
{
    if (iteration)
        ber_free(iteration, freeBuffer);
}

} // namespace platform::ldap
