#pragma once
// Through which the contact controller hands directory results and directory events to the
// application controller (which implements it). Called on the search thread and on the socket
// reader thread.

#include "directories/QXXMLFormatter.h"
#include "platform/win/TextConversion.h"

#include <span>
#include <string>
#include <string_view>

class IContactNotificationSink {
public:
    // The XML document of a directory's results (kind: the directory number), as wide text.
    virtual void OnDirectoryResultUtf8(int kind, const std::u16string &xml) = 0;
    // The same document in UTF-8 held in pieces, whose concatenation is the document (a large
    // directory's entries are not copied into one text); by default joined for
    // OnDirectoryResultUtf8.
    virtual void OnDirectoryResultPieces(int kind, std::span<const std::string_view> xml)
    {
        OnDirectoryResultUtf8(kind, Utf8ToUtf16(CXmlPieces::JoinPieces(xml)));
    }
    // The same document as narrow text.
    virtual void OnDirectoryResult(int kind, const std::string &xml) = 0;
    // Both speed-dial lists were refused by the server.
    virtual void OnSpeedDialsUnavailable() = 0;
    // The server refused the user-level group directory request; the next one goes without it.
    virtual void OnGroupDirectoryChanged() = 0;

protected:
    ~IContactNotificationSink() = default; // never deleted through this interface
};
