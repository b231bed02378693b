#pragma once
// Wide text as a reader sees it, on ICU. A character to a reader may take several UTF-16 units: a
// surrogate pair, a letter with its combining accents, a flag, an emoji joined of several. And
// one accented letter may be written two ways: composed (one code point, as keyboards type it) or
// decomposed (the letter, then each accent, as some address books export it).

#include <cstddef>
#include <string>
#include <string_view>

// The longest start of `text` of at most `limit` UTF-16 units that ends between two characters
// as a reader sees them, so no character is cut in half. A single character longer than the whole
// limit (a letter under dozens of marks) is cut between its code points instead, so a text never
// comes back empty for that alone.
std::u16string CutAtCharacterBoundary(std::u16string text, std::size_t limit);

// The text in Unicode normalization form C, composed, as two texts must both be before they are
// compared. An unpaired surrogate stays as it is.
std::u16string ComposedForm(std::u16string_view text);
// True when the text is in that form already (no copy is needed to compare it).
bool IsComposedForm(std::u16string_view text);
