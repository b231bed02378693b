#pragma once
// Renders a list of contacts as the directory's XML document.

#include "core/QXContact.h"

#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A UTF-8 document held as the pieces it is made of, in order: views into texts that live
// elsewhere (the contacts' cached entry XML, valid while the contacts live) and into texts kept
// here.
class CXmlPieces {
public:
    void Add(std::string_view piece) { m_pieces.push_back(piece); }
    void AddKept(std::string text) { m_pieces.push_back(m_kept.emplace_back(std::move(text))); }
    std::span<const std::string_view> Pieces() const { return m_pieces; }
    // The document as one text.
    std::string Joined() const { return JoinPieces(m_pieces); }
    static std::string JoinPieces(std::span<const std::string_view> pieces);

private:
    std::deque<std::string> m_kept; // a deque: its texts never move
    std::vector<std::string_view> m_pieces;
};

inline std::string CXmlPieces::JoinPieces(std::span<const std::string_view> pieces)
{
    std::size_t size = 0;
    for (const std::string_view piece : pieces)
        size += piece.size();
    std::string text;
    text.reserve(size);
    for (const std::string_view piece : pieces)
        text.append(piece);
    return text;
}

class IQXXMLFormatter {
public:
    // The contacts' cached entry XML is built on the way, hence not const.
    virtual std::u16string WriteXml(std::vector<CQXContact> &contacts) = 0;
    // The same document without a copy of the entries: valid while `contacts` lives unchanged.
    virtual CXmlPieces WriteXmlPieces(std::vector<CQXContact> &contacts) = 0;

protected:
    ~IQXXMLFormatter() = default; // never deleted through this interface
};
