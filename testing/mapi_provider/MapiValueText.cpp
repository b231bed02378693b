/*
 * Turns one property value into text by the type held in its tag, which also tells which union
 * member may be read; a type without a case here gives "-".
 */
#include "testing/mapi_provider/MapiValueText.h"

#include "platform/win/TextConversion.h"

namespace testing_mapi {

std::string ValueText(const SPropValue &value)
{
    switch (PROP_TYPE(value.ulPropTag)) {
    case PT_UNICODE:
        return Utf16ToUtf8(value.Value.lpszW);
    case PT_STRING8:
        return value.Value.lpszA;
    case PT_BOOLEAN:
        return value.Value.b ? "true" : "false";
    case PT_BINARY: {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string text;
        for (ULONG at = 0; at < value.Value.bin.cb; ++at) {
            // The high four bits come first, so 0x0A becomes "0A".
            text += kDigits[value.Value.bin.lpb[at] >> 4];
            text += kDigits[value.Value.bin.lpb[at] & 0x0F];
        }
        return text;
    }
    default:
        return "-";
    }
}

} // namespace testing_mapi
