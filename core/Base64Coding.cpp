/*
 * Converts bytes to Base64 text and back. Both encoders clear their output and run the same
 * template, which differs only in container and line breaks. Both decoders share one routine that
 * reads four significant characters at a time and turns them into up to three bytes. The lookup
 * table is per object and is filled on the first decode; encoding does not use it.
 */
#include "core/Base64Coding.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 72;

// Appends the Base64 form of `bytes` to `out`, with CR LF after every 72 characters when
// `breakLines`; ends with "=" after a complete last group.
template <class Out> void EncodeInto(const std::vector<BYTE> &bytes, bool breakLines, Out &out)
{
    std::size_t onLine = 0;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned group = (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            out.push_back(kAlphabet[(group >> shift) & 0x3F]);
        onLine += 4;
        // The count grows by 4 and 72 is a multiple of 4, so a break never splits a group. With 54
        // bytes the break follows the last group and the closing "=" stands alone on the next
        // line.
        if (breakLines && onLine >= kLineLength) {
            out.push_back('\r');
            out.push_back('\n');
            onLine = 0;
        }
    }
    // The loop leaves 0, 1 or 2 bytes. Empty input also arrives here with 0 and becomes just "=".
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) {
        out.push_back('=');
        return;
    }
    // Missing bytes count as zero bits: the single byte 0x4D gives the values 19 and 16, so
    // "TQ==".
    const unsigned group = (unsigned(bytes[i]) << 16) | (rest == 2 ? unsigned(bytes[i + 1]) << 8 : 0u);
    out.push_back(kAlphabet[(group >> 18) & 0x3F]);
    out.push_back(kAlphabet[(group >> 12) & 0x3F]);
    out.push_back(rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
    out.push_back('=');
}

} // namespace

void CBase64Coding::BuildDecodeTable()
{
    // Must come first, since the later loops overwrite entries. "=" stays kInvalid, so the decoder
    // has to test for it before the lookup.
    for (auto &entry : m_decodeTable)
        entry = kInvalid;
    for (BYTE value = 0; value < 64; ++value)
        m_decodeTable[static_cast<unsigned char>(kAlphabet[value])] = value;
    for (unsigned char blank : {'\t', '\n', '\r', ' '})
        m_decodeTable[blank] = kBlank;
    m_tableBuilt = true;
}

bool CBase64Coding::Encode(const std::vector<BYTE> &bytes, std::string &text)
{
    text.clear();
    EncodeInto(bytes, true, text);
    return true;
}

bool CBase64Coding::EncodeBytes(const std::vector<BYTE> &bytes, std::vector<BYTE> &text)
{
    text.clear();
    EncodeInto(bytes, false, text);
    return true;
}

bool CBase64Coding::Decode(const std::string &text, std::vector<BYTE> &bytes)
{
    return DecodeText(text, bytes);
}

bool CBase64Coding::DecodeBytes(const std::vector<BYTE> &text, std::vector<BYTE> &bytes)
{
    return DecodeText(text, bytes);
}

template <class Text> bool CBase64Coding::DecodeText(const Text &text, std::vector<BYTE> &bytes)
{
    if (!m_tableBuilt)
        BuildDecodeTable();
    // Empties the output before any text is read, so DecodeBytes needs two distinct vectors.
    bytes.clear();
    bytes.reserve(text.size() * 3 / 4 + 1);

    constexpr int kEnd = -1;
    constexpr int kPad = -2;
    std::size_t position = 0;
    // The next significant character: its value, kPad for "=", kEnd when the text is used up,
    // kInvalid for anything else.
    auto next = [&]() -> int {
        while (position < text.size()) {
            const auto c = static_cast<unsigned char>(text[position++]);
            if (c == '=')
                return kPad;
            if (m_decodeTable[c] != kBlank)
                return m_decodeTable[c];
        }
        return kEnd;
    };
    auto fail = [&bytes] {
        bytes.clear();
        return false;
    };

    while (position < text.size()) {
        int group[4];
        group[0] = next();
        // An "=" in first place closes the text after a complete group; "=" alone succeeds with no
        // bytes.
        if (group[0] == kPad)
            return true;
        if (group[0] == kEnd || group[0] == kInvalid)
            return fail();
        bool padded = false;
        for (int k = 1; k < 4; ++k) {
            group[k] = padded ? kPad : next(); // after an "=" the rest of the group counts as "="
            if (group[k] == kEnd || group[k] == kInvalid)
                return fail();
            padded = group[k] == kPad;
        }
        auto bits = [&group](int k) { return unsigned(group[k] == kPad ? 0 : group[k]); };
        // For "TQ==" this gives (19 << 2) | (16 >> 4) = 77, and the two padded places add nothing.
        if (group[1] != kPad)
            bytes.push_back(static_cast<BYTE>((bits(0) << 2) | (bits(1) >> 4)));
        if (group[2] != kPad)
            bytes.push_back(static_cast<BYTE>(((bits(1) & 0x0F) << 4) | (bits(2) >> 2)));
        if (group[3] != kPad)
            bytes.push_back(static_cast<BYTE>(((bits(2) & 0x03) << 6) | bits(3)));
        // Whatever follows the first "=" is never read, so "TQ=" decodes like "TQ==".
        if (padded)
            return true;
    }
    return false; // used up after a complete group without the closing "="
}
