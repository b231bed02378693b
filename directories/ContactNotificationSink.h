#pragma once
// Through which the contact controller hands directory results and directory events to the
// application controller (which implements it). Called on the search thread and on the socket
// reader thread. `requester` is what the request was started with (the number of the client that
// asked, kNoRequester for none): a result goes back with the requester of the search that
// produced it.

#include "directories/QXXMLFormatter.h"
#include "platform/win/TextConversion.h"
#include "platform/win/Types.h"

#include <span>
#include <string>
#include <string_view>

// The requester of a search no client asked for (the log-in's own).
inline constexpr LONG kNoRequester = 0;

class IContactNotificationSink {
public:
    // The XML document of a directory's results (kind: the directory number), as wide text.
    virtual void OnDirectoryResultUtf8(int kind, const std::u16string &xml, LONG requester) = 0;
    // The same document in UTF-8 held in pieces, whose concatenation is the document (a large
    // directory's entries are not copied into one text); by default joined for
    // OnDirectoryResultUtf8.
    virtual void OnDirectoryResultPieces(int kind, std::span<const std::string_view> xml, LONG requester)
    {
        OnDirectoryResultUtf8(kind, Utf8ToUtf16(CXmlPieces::JoinPieces(xml)), requester);
    }
    // The same document as narrow text.
    virtual void OnDirectoryResult(int kind, const std::string &xml, LONG requester) = 0;
    // Both speed-dial lists were refused by the server.
    virtual void OnSpeedDialsUnavailable() = 0;

protected:
    ~IContactNotificationSink() = default; // never deleted through this interface
};
