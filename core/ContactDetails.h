#pragma once
// One entry of a server-hosted list (a group directory row, a personal list entry or a speed-dial
// entry), as the data protocol's answers fill it; the directories turn it into a CQXContact.

#include <string>

class CContactDetails {
public:
    CContactDetails() = default;
    CContactDetails(const CContactDetails &) = default;
    CContactDetails &operator=(const CContactDetails &) = default;
    virtual ~CContactDetails() = default;

    // A new record, owned by the caller, copied field by field from this one.
    CContactDetails *Clone() const { return new CContactDetails(*this); }

    // No answer of this system fills the first and last names, the business and home phones;
    // the directories map them all the same.
    void SetFirstName(const std::u16string &name) { m_firstName = name; }
    void SetLastName(const std::u16string &name) { m_lastName = name; }
    void SetBusinessPhone(const std::string &number) { m_businessPhone = number; }
    void SetHomePhone(const std::string &number) { m_homePhone = number; }
    void SetName(const std::u16string &name) { m_name = name; }
    void SetExtension(const std::string &extension) { m_extension = extension; }
    void SetMobile(const std::string &mobile) { m_mobile = mobile; }
    void SetEmailAddress(const std::string &address) { m_emailAddress = address; }
    void SetDepartment(const std::u16string &department) { m_department = department; }
    void SetDescription(const std::u16string &description) { m_description = description; }
    void SetPhoneNumber(const std::string &number) { m_phoneNumber = number; }
    void SetSpeedCode(const std::string &code) { m_speedCode = code; }
    void SetPrefix(const std::string &prefix) { m_prefix = prefix; }
    // 0 for the 8-entry list, 1 for the 100-entry list; -1 for entries of other lists.
    void SetSpeedDialKind(int kind) { m_speedDialKind = kind; }

    const std::u16string &GetFirstName() const { return m_firstName; }
    const std::u16string &GetLastName() const { return m_lastName; }
    const std::string &GetBusinessPhone() const { return m_businessPhone; }
    const std::string &GetHomePhone() const { return m_homePhone; }
    const std::u16string &GetName() const { return m_name; }
    const std::string &GetExtension() const { return m_extension; }
    const std::string &GetMobile() const { return m_mobile; }
    const std::string &GetEmailAddress() const { return m_emailAddress; }
    const std::u16string &GetDepartment() const { return m_department; }
    const std::u16string &GetDescription() const { return m_description; }
    const std::string &GetPhoneNumber() const { return m_phoneNumber; }
    const std::string &GetSpeedCode() const { return m_speedCode; }
    const std::string &GetPrefix() const { return m_prefix; }
    int GetSpeedDialKind() const { return m_speedDialKind; }

private:
    std::string m_spare; // never filled; carried along by copies
    std::u16string m_firstName;
    std::u16string m_lastName;
    std::u16string m_name;
    std::string m_extension;
    std::string m_businessPhone;
    std::string m_mobile;
    std::string m_homePhone;
    std::string m_emailAddress;
    std::u16string m_department;
    std::u16string m_description;
    std::string m_phoneNumber;
    std::string m_speedCode;
    std::string m_prefix;
    int m_speedDialKind = -1;
};
