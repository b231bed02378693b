#pragma once
// The HTML pages of directory results: each directory kind has its template in the
// installation's conf folder and its pages in the user's profile conf folder, named after the
// directory ("GroupDirectory.xsl" renders "GroupDirectory.html"); a missing profile folder is
// made as the clients make it (a user's first log-in). A page of a wide result, or of one in
// pieces, is UTF-8 in every language; a narrow result's page is in windows-1252, or in the code
// page the user-interface language asks for. Runs on the contact search thread.
//
// A page a client asked for is a file of that client's own, named after this program and its
// requester (the process id and the client's display cookie: "SearchResults-4711-3.html"), so
// that neither another client's search of the same kind nor a search of another program of the
// user (a second desktop session's, whose clients are numbered from 1 as well) can replace it
// before its client has read it; a page no client asked for (requester 0) has the kind's own
// name. Every page is made beside its path and takes its place in one rename: a client that
// opens it meanwhile finds the earlier page whole, never none. A kind keeps the pages of the last
// kRequestersKept requesters this program wrote, in the order it wrote them: writing a newer
// requester's page removes the oldest, and the pages that ended programs left, so the folder does
// not grow with the clients and programs that come and go.

#include "platform/win/Types.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

class CDirectoryPages {
public:
    static constexpr std::size_t kRequestersKept = 8;

    // Renders a wide result into a UTF-8 page. Returns the page's path, or "" when the kind has
    // no page (the Outlook contacts, unknown kinds) or the profile gives no path; then nothing
    // is written. A result that cannot be rendered leaves an error page at the path returned.
    // A page that could not be written at all gives "" too (logged), never the path of an
    // earlier page.
    static std::string Render(int kind, const std::string &profile, LONG requester,
                              const std::u16string &xml);
    // The same from a UTF-8 result held in pieces (the result is their concatenation).
    static std::string Render(int kind, const std::string &profile, LONG requester,
                              std::span<const std::string_view> xml);
    // The same from a narrow result, into a page in windows-1252 or the language's code page.
    static std::string Render(int kind, const std::string &profile, LONG requester, const std::string &xml);

    // A narrow page's code page: `label` unless the language asks for its own ("gb2312" for
    // "zh_CN", "windows-1255" for right-to-left "ar_custom").
    static std::string EncodingFor(const std::string &label);
};
