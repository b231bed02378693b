#pragma once
// Two contacts whose names hold the same accented letters encoded the two ways Unicode allows:
// composed (one character for the letter with its accents, as keyboards type it) and decomposed
// (the letter, then each accent as a character of its own, as some address books export it).
// Each directory that filters what it holds is searched with both forms and in both cases.

#include <string>
#include <vector>

namespace directories_tests {

// "Nguyễn An", composed; "Nguyễn Bình", decomposed (e, circumflex, tilde; i, grave accent).
inline const std::string kComposedContact = "Nguy\u1EC5n An";
inline const std::string kDecomposedContact = "Nguye\u0302\u0303n Bi\u0300nh";

struct SAccentFormCase {
    const char *typed; // what the user searches for, UTF-8
    std::vector<std::string> found;
};

inline const std::vector<SAccentFormCase> kAccentFormCases = {
    {"Nguy\u1EC5n", {kComposedContact, kDecomposedContact}},
    {"Nguye\u0302\u0303n", {kComposedContact, kDecomposedContact}},
    {"NGUY\u1EC4N", {kComposedContact, kDecomposedContact}},
    {"nguye\u0302\u0303n", {kComposedContact, kDecomposedContact}},
    {"b\u00ECnh", {kDecomposedContact}},
    {"BI\u0300NH", {kDecomposedContact}},
    // Accents still count: a letter without them is another letter.
    {"Nguyen", {}},
    {"Binh", {}},
};

} // namespace directories_tests
