#pragma once
// Renders a list of contacts as the directory's XML document.

#include "core/QXContact.h"

#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A document held as the pieces it is made of, in order: views into texts that live elsewhere (the
// contacts' cached entry XML, valid while the contacts live) and into texts kept here.
class CXmlPieces {
public:
    void Add(std::u16string_view piece) { m_pieces.push_back(piece); }
    void AddKept(std::u16string text) { m_pieces.push_back(m_kept.emplace_back(std::move(text))); }
    std::span<const std::u16string_view> Pieces() const { return m_pieces; }
    // The document as one text.
    std::u16string Joined() const;

private:
    std::deque<std::u16string> m_kept; // a deque: its texts never move
    std::vector<std::u16string_view> m_pieces;
};

inline std::u16string CXmlPieces::Joined() const
{
    std::size_t size = 0;
    for (const std::u16string_view piece : m_pieces)
        size += piece.size();
    std::u16string text;
    text.reserve(size);
    for (const std::u16string_view piece : m_pieces)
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
