#pragma once
// Base64 with the standard alphabet and a convention of its own at the end of the text: the
// encoder always ends with "=", also after a complete last group (so three bytes give four
// characters and "="), and the decoder reports success only when it meets an "=".
// Encode breaks lines (CR LF) every 72 characters; EncodeBytes writes one line.

#include "platform/win/Types.h"

#include <string>
#include <vector>

class CBase64Coding {
public:
    CBase64Coding() = default;
    virtual void BuildDecodeTable();
    virtual ~CBase64Coding() = default;

    // Text to bytes. True when an "=" ended the text. False with the bytes decoded so far when
    // the text ends right after a complete group; false with no bytes for a character outside
    // the alphabet, the blanks (tab, CR, LF, space) and "=", or a text that ends inside a group.
    virtual bool Decode(const std::string &text, std::vector<BYTE> &bytes);
    virtual bool DecodeBytes(const std::vector<BYTE> &text, std::vector<BYTE> &bytes);
    // Bytes to text; always true.
    virtual bool Encode(const std::vector<BYTE> &bytes, std::string &text);
    virtual bool EncodeBytes(const std::vector<BYTE> &bytes, std::vector<BYTE> &text);

private:
    template <class Text> bool DecodeText(const Text &text, std::vector<BYTE> &bytes);

    static constexpr BYTE kBlank = 254;
    static constexpr BYTE kInvalid = 255;
    BYTE m_decodeTable[256] = {};
    bool m_tableBuilt = false;
};
