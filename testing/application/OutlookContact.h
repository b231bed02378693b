#pragma once
// An Outlook contact as the contact controller's look-up hands it back: its full name and phone
// numbers ("HomePhone", "BusinessPhone", "MobilePhone", ...).

#include "core/QXContact.h"

#include <map>
#include <string>

namespace testing_application {

inline CQXContact OutlookContact(const std::u16string &name, const std::map<std::string, std::string> &phones)
{
    CQXContact contact;
    contact.SetFullName(name);
    contact.SetAttributeBstr("FullName", name);
    for (const auto &[attribute, number] : phones)
        contact.SetAttribute(attribute, number);
    return contact;
}

} // namespace testing_application
