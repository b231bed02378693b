#pragma once
// Lists every field of a record as "name=value", in record order, so that tests can show that
// a copy equals its source field by field and that a filled record differs from a new one in
// every field.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace record_fields {

class CFieldList {
public:
    template <typename T> CFieldList &Add(const std::string &name, const T &value)
    {
        m_fields.push_back(name + "=" + ToText(value));
        return *this;
    }
    const std::vector<std::string> &Fields() const { return m_fields; }

private:
    static std::string ToText(const std::string &value) { return "'" + value + "'"; }
    static std::string ToText(char value) { return std::to_string(static_cast<int>(value)); }
    static std::string ToText(bool value) { return value ? "true" : "false"; }
    static std::string ToText(int value) { return std::to_string(value); }

    std::vector<std::string> m_fields;
};

// Checks that the filled record sets every field to a value other than the default one, and
// that a copy and an assignment of it hold the same values.
template <typename Record, typename FieldsOf>
void ExpectCopiesEveryField(const Record &filled, FieldsOf fieldsOf)
{
    const auto defaults = fieldsOf(Record());
    const auto values = fieldsOf(filled);
    ASSERT_EQ(defaults.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NE(values[i], defaults[i]) << "the test leaves this field at its default";

    const Record copy(filled);
    EXPECT_EQ(fieldsOf(copy), values);
    Record assigned;
    assigned = filled;
    EXPECT_EQ(fieldsOf(assigned), values);
}

} // namespace record_fields
