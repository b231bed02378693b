#pragma once
// Small file functions and the writer of the HTML pages that clients show for directory and
// call-log results. No state; every function may run on any thread. Log entries use the class
// name "CFileUtils".
//
// A page is the result document transformed with an XSL template of the installation adapted to
// the user: in the template's own text (its literal text and the attributes of the elements it
// writes as they stand) "utf-8" becomes the page's encoding label and the words "Unavailable"
// and "Private" their texts in the user's language, and with right-to-left support on and the
// language "ar_custom" its html element reads right to left and its left and right alignments
// swap. The data the page shows is never adapted: a contact named "Private Equity Desk" is shown
// so in every language. A page declares the encoding its bytes are in. Pages are per-user files:
// each is written as a new 0600 file in place of whatever was at its path, never through a link,
// and put there whole with one rename (platform::CPrivateFileWriter), so no reader sees half a
// page. The templates, in the installation's conf folder (copied there from server_process/conf/),
// are compiled once and kept while their files are unchanged (platform/xml/XslTemplate.h).
//
// A page of a large directory is made without a whole copy of its text: the wide data is parsed
// in pieces, and the UTF-8 page streams from the serialiser into its file.
// The documents live in the page heap (platform/xml/XmlPageHeap.h), which the next page reuses;
// its memory, and the C heap's, goes back to the system only once the process is idle.
//
// The result documents carry outside data (names, numbers from the server or an LDAP server).
// The data's character references are decoded once before the transformation and the result is
// never un-escaped afterwards, so data reaches the page as text, never as markup; the templates
// put data into no script, style, event handler or address.

#include "platform/win/Bstr.h"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

class CFileUtils {
public:
    // Renders `xmlData` (UTF-8) with the template at `xslPath` into `htmlPath`, in the code page
    // that `encoding` names ("windows-1252", "gb2312", "windows-1255"; characters outside it as
    // character references; a label iconv does not know gives a UTF-8 page). True when a page
    // was produced; false when an error page was written in its place (the reason, for the user,
    // and one ERROR log entry).
    static bool FormHTMLPage(const std::string &xmlData, const std::string &xslPath, const std::string &htmlPath,
                             const std::string &encoding);
    // The same from wide data; the page is UTF-8 with a byte-order mark, and says so: every
    // character of every language is kept as itself, and the page's mark and its declaration
    // agree.
    static bool FormHTMLPage(BSTR xmlData, const std::string &xslPath, const std::string &htmlPath);
    // The same (a UTF-8 page) from UTF-8 data held in pieces, whose concatenation is the data;
    // the data is read whatever its declaration says, and never copied whole.
    static bool FormPiecesHTMLPage(std::span<const std::string_view> xmlData, const std::string &xslPath,
                                   const std::string &htmlPath);

    // fopen(); null on failure.
    static std::FILE *OpenFile(const std::string &path, const std::string &mode);
    static bool CloseFile(std::FILE *file);
    // Writes the text unchanged; false for a null file.
    static bool WriteText(std::FILE *file, const std::string &text);
    // Writes the byte-order mark EF BB BF and the text in UTF-8; false for a null file.
    static bool WriteUtf8Text(std::FILE *file, BSTR text);
    static bool FlushFile(std::FILE *file);
    static bool FileExists(const std::string &path);

    // Writes the text as the whole content of a new per-user file at `path`; silent on failure.
    static void WriteTextFile(const std::string &path, const std::string &text);
    // As WriteTextFile, reporting whether the whole text was written.
    static bool SaveTextFile(const std::string &path, const std::string &text);
    // Empties the file at `path` and deletes it; logs a WARNING when the deletion fails.
    static void ClobberFile(const std::string &path);

    // Replaces every occurrence of `oldText` by `newText` from left to right, never searching
    // the inserted text again. Nothing changes when the two are equal.
    static void ReplaceAllWide(std::u16string &text, const std::u16string &oldText, const std::u16string &newText);
};
