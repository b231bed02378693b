#pragma once
// The user's profile as the server sends it in profileUpdate. Every part of the system that keeps
// the profile keeps a copy of this record.

#include <string>

struct SUserProfile {
    std::string firstName;
    std::string lastName;
    std::string phone;
    std::string extension;
    std::string email;
    std::string groupName;
    std::string serviceProviderName;
    std::string nationalPrefix;

    std::string GetFirstName() const { return firstName; }
    std::string GetLastName() const { return lastName; }
    std::string GetPhone() const { return phone; }
    std::string GetEmail() const { return email; }
    std::string GetGroupName() const { return groupName; }
    std::string GetServiceProviderName() const { return serviceProviderName; }
};
