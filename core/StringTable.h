#pragma once
// One string table: the texts of a deliverable by integer id, in one language. The built-in
// English table of each deliverable is compiled in; every other language is a language file in
// the bin folder of the installation.
//
// Language file format (UTF-8 text, optionally with a byte-order mark):
//   # a comment line                      (ignored, as are empty lines)
//   10100=CalVora Vistrel - Enterprise    one string: decimal id, "=", the text to the line end
//   666999=20.0.29                        the table's own version text
// The text is taken as written (blanks included) except for the escapes "\n", "\r", "\t" and
// "\\". A line that is not of this form, an unknown escape or an id given twice makes the whole
// table invalid. Lines may end in "\r\n".

#include "platform/resources/Resources.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// A table is also a module of strings (platform/resources): Handle gives it a module handle of
// its own, so LoadString and a tooltip's string id with that handle read it, as they read a
// language library loaded as a module.
class CStringTable : public IModuleStrings {
public:
    CStringTable() = default;
    CStringTable(const CStringTable &) = delete;
    CStringTable &operator=(const CStringTable &) = delete;

    // Fills the table from its text; false (and the reason in `error`) when the text is not a
    // valid table, which then stays empty.
    bool Parse(std::string_view text, std::string *error = nullptr);
    // Parses the file at `path`; false when it cannot be read or is not a valid table.
    bool LoadFile(const std::string &path, std::string *error = nullptr);

    // The text of the id, or null when the table has none.
    const std::string *Find(int id) const;
    std::size_t Size() const { return m_strings.size(); }

    const std::string *FindString(UINT id) const override { return Find(static_cast<int>(id)); }
    // The table's module handle, made on first use; it goes with the table.
    HINSTANCE Handle() const;

private:
    std::map<int, std::string> m_strings;
    mutable std::once_flag m_registered;
    mutable std::unique_ptr<CResourceModuleRegistration> m_registration;
};
