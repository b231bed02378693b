#include "platform/win/UnicodeText.h"

#include <unicode/ubrk.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

constexpr char16_t kFirstCombiningMark = 0x0300;

// ICU counts in int32_t: a longer text is seen up to that length (no text here comes near it).
int32_t IcuLength(std::u16string_view text)
{
    return text.size() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(text.size());
}

struct SBreakIteratorClose {
    void operator()(UBreakIterator *iterator) const { ubrk_close(iterator); }
};

// The last boundary between two characters at or before `limit` (below the text's length); 0
// when there is none but the start, or when ICU cannot say.
std::size_t CharacterBoundaryAtOrBefore(std::u16string_view text, std::size_t limit)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, SBreakIteratorClose> characters(
        ubrk_open(UBRK_CHARACTER, "", text.data(), IcuLength(text), &status));
    if (U_FAILURE(status))
        return 0;
    const int32_t boundary = ubrk_preceding(characters.get(), static_cast<int32_t>(limit) + 1);
    return boundary == UBRK_DONE ? 0 : static_cast<std::size_t>(boundary);
}

// The last boundary between two code points at or before `limit`: a surrogate pair stays whole.
std::size_t CodePointBoundaryAtOrBefore(std::u16string_view text, std::size_t limit)
{
    return limit > 0 && U16_IS_LEAD(text[limit - 1]) && U16_IS_TRAIL(text[limit]) ? limit - 1 : limit;
}

const UNormalizer2 *Composer()
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *composer = unorm2_getNFCInstance(&status);
    return U_SUCCESS(status) ? composer : nullptr;
}

} // namespace

std::u16string CutAtCharacterBoundary(std::u16string text, std::size_t limit)
{
    if (text.size() <= limit || limit >= INT32_MAX)
        return text;
    std::size_t end = CharacterBoundaryAtOrBefore(text, limit);
    if (end == 0)
        end = CodePointBoundaryAtOrBefore(text, limit);
    text.resize(end);
    return text;
}

bool IsComposedForm(std::u16string_view text)
{
    // Below U+0300 (the first combining accent) no character composes with another or changes:
    // most names are answered without asking ICU, which costs more than the loop on short texts.
    if (std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < kFirstCombiningMark; }))
        return true;
    const UNormalizer2 *composer = Composer();
    if (!composer)
        return true; // nothing to compose with: every text is compared as it is
    UErrorCode status = U_ZERO_ERROR;
    const UBool composed = unorm2_isNormalized(composer, text.data(), IcuLength(text), &status);
    return U_FAILURE(status) || composed;
}

std::u16string ComposedForm(std::u16string_view text)
{
    const UNormalizer2 *composer = Composer();
    if (!composer || IsComposedForm(text))
        return std::u16string(text);
    // Composing rarely lengthens a text; when it does, ICU says by how much and the second pass fits.
    std::u16string composed(text.size(), u'\0');
    for (int pass = 0; pass < 2; ++pass) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = unorm2_normalize(composer, text.data(), IcuLength(text), composed.data(),
                                                IcuLength(composed), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            composed.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status))
            break;
        composed.resize(static_cast<std::size_t>(length));
        return composed;
    }
    return std::u16string(text);
}
