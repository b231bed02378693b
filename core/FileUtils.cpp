#include "core/FileUtils.h"

#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "core/Utils.h"
#include "platform/files/PrivateFile.h"
#include "platform/files/PrivateFileWriter.h"
#include "platform/win/TextConversion.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlPageHeap.h"
#include "platform/xml/XslTemplate.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kClass = "CFileUtils";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char *kUtf8 = "utf-8";

// What went wrong on the way to a page: the message shown in the error page and the end of
// the ERROR log entry. (Creating an empty DOM document cannot fail here, so the two failures
// of that step have no entry.)
struct PageFailure {
    int messageId;
    const char *logSuffix;
};
constexpr PageFailure kDataNotLoaded{215, ". Load XML data failed."};
constexpr PageFailure kTemplateMissing{217, ". XSL file not found."};
constexpr PageFailure kTemplateNotLoaded{219, ". XSL file could not be loaded."};
constexpr PageFailure kTransformFailed{151, ". XSL transformation failed."};

constexpr int kReasonLabelId = 213;
constexpr int kContactProviderId = 10106;
constexpr int kUnavailableId = 10078;
constexpr int kPrivateId = 10133;

void WriteErrorPage(const PageFailure &failure, const std::string &reason, const std::string &htmlPath)
{
    const std::string page = ResourceLoader::GetString(failure.messageId) + "\n<br>\n" +
                             ResourceLoader::GetString(kReasonLabelId) + ": " + reason + "\n<br>\n" +
                             ResourceLoader::GetString(kContactProviderId);
    CFileUtils::WriteTextFile(htmlPath, page);
    LogEntry(LOG_ERROR, kClass, "FormHTMLPage", "Could not form HTML file for: " + htmlPath + failure.logSuffix);
}

// Appends the character that a reference names, when it names one XML allows.
bool AppendReferencedCharacter(std::string &out, std::string_view reference)
{
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto &[name, character] : kEntities) {
        if (reference == name) {
            out += character;
            return true;
        }
    }
    if (reference.size() < 2 || reference[0] != '#')
        return false;
    const bool hex = reference[1] == 'x' || reference[1] == 'X';
    const std::string_view digits = reference.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
        return false;
    std::uint32_t code = 0;
    for (const char c : digits) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : hex && std::isxdigit(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : -1;
        if (digit < 0)
            return false;
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code < 0xD800) ||
                         (code >= 0xE000 && code <= 0x10FFFF && code != 0xFFFE && code != 0xFFFF);
    if (!allowed)
        return false;
    AppendUtf8(out, static_cast<char32_t>(code));
    return true;
}

// The text with its character references and predefined entities decoded, in one pass: what a
// decoded reference gives is never decoded again. Nothing for a text without references.
std::optional<std::string> DecodeReferencesOnce(std::string_view text)
{
    if (text.find('&') == std::string_view::npos)
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text[at] == '&' ? text.find(';', at) : std::string_view::npos;
        if (end != std::string_view::npos && end - at <= 12 &&
            AppendReferencedCharacter(out, text.substr(at + 1, end - at - 1))) {
            at = end + 1;
            continue;
        }
        out += text[at++];
    }
    return out;
}

// Names in the server's data may arrive holding character references; they show as the
// characters they stand for, and the page's serialiser escapes them again.
void DecodeDataReferences(XmlDocument &data)
{
    data.replaceTexts([](std::string_view value, std::string &decoded) {
        std::optional<std::string> once = DecodeReferencesOnce(value);
        if (!once)
            return false;
        decoded = std::move(*once);
        return true;
    });
}

using PageSink = std::function<bool(std::string_view)>;

constexpr const char *kXslNamespace = "http://www.w3.org/1999/XSL/Transform";

// The page's adaptation to the user (FileUtils.h), made in the text of its template's files
// before they are compiled: only the template's own words and layout change, never the data the
// page shows. `declared` is the encoding the page's bytes are in.
SXslAdaptation AdaptationFor(const std::string &declared)
{
    // Each word in turn, as ReplaceAll makes it (left to right, what was put in never searched
    // again).
    const std::vector<std::pair<std::string, std::string>> words = {
        {"utf-8", declared},
        {"Unavailable", ResourceLoader::GetString(kUnavailableId)},
        {"Private", ResourceLoader::GetString(kPrivateId)},
    };
    const bool rightToLeft = GetLanguageCode() == "ar_custom" && IsRtlSupported() == 1;
    std::string name = rightToLeft ? "rtl" : "ltr";
    for (const auto &[from, to] : words)
        name += '\n' + from + '=' + to;
    const std::string xsl = std::string("'") + kXslNamespace + "'";
    // The template's own text: every text, and every attribute of an element it writes as it
    // stands (not one of the XSL instructions, whose attributes are expressions and names) unless
    // the value holds an expression.
    const std::string ownText = "//text() | //*[namespace-uri() != " + xsl +
                                "]/@*[namespace-uri() != " + xsl + " and not(contains(., '{'))]";
    const std::string writtenHtml = "//*[namespace-uri() != " + xsl + " and local-name() = 'html']";
    const std::string alignments = "//*[namespace-uri() != " + xsl + "]/@align[. = 'left' or . = 'right']";
    return {name,
            [=](XmlNode stylesheet) {
                for (XmlNode text : stylesheet.selectNodes(ownText)) {
                    std::string value = text.text();
                    for (const auto &[from, to] : words)
                        ReplaceAll(value, from, to);
                    text.setText(value);
                }
                if (!rightToLeft)
                    return;
                for (XmlNode html : stylesheet.selectNodes(writtenHtml))
                    html.setAttribute("dir", "rtl");
                for (XmlNode align : stylesheet.selectNodes(alignments))
                    align.setText(align.text() == "left" ? "right" : "left");
            },
            declared};
}

// Transforms the data (parsed already) with the template at `xslPath`, adapted to the user, and
// hands the page's text, which declares `declared` as its encoding, to `out`. False, after
// writing the error page, when no page was produced; a refused piece (the file could not be
// written) still counts as produced.
bool TransformData(XmlDocument &data, const std::string &xslPath, const std::string &htmlPath,
                   const std::string &declared, const PageSink &out)
{
    if (!CFileUtils::FileExists(xslPath)) {
        WriteErrorPage(kTemplateMissing, xslPath + " does not exist.", htmlPath);
        return false;
    }
    try {
        XmlParseError loadError;
        const std::shared_ptr<XslTemplate> stylesheet =
            XslTemplate::FromFile(xslPath, loadError, AdaptationFor(declared));
        if (!stylesheet) {
            WriteErrorPage(kTemplateNotLoaded, loadError.reason, htmlPath);
            return false;
        }
        DecodeDataReferences(data);
        // The data document is this function's own: transformed without a copy.
        data.transformAndDiscard(*stylesheet, out);
        return true;
    } catch (const XmlError &error) {
        // The template does not compile, or the transformation failed.
        WriteErrorPage(kTransformFailed, error.what(), htmlPath);
        return false;
    }
}

} // namespace

bool CFileUtils::FormHTMLPage(const std::string &xmlData, const std::string &xslPath, const std::string &htmlPath,
                              const std::string &encoding)
{
    const XmlPageHeap::Scope pageHeap; // before the documents, which it outlives
    XmlDocument data = XmlDocument::Create();
    if (!data.loadXML(xmlData)) {
        WriteErrorPage(kDataNotLoaded, data.parseError().reason, htmlPath);
        return false;
    }
    // A label iconv does not know leaves the page in UTF-8, and the page says so.
    const bool known = Utf8ToCodePage("", encoding).has_value();
    std::string page;
    if (!TransformData(data, xslPath, htmlPath, known ? encoding : kUtf8, [&page](std::string_view piece) {
            page.append(piece);
            return true;
        }))
        return false;
    const std::optional<std::string> encoded =
        known ? Utf8ToCodePage(page, encoding, EUnmappable::CharacterReference) : std::nullopt;
    platform::WritePrivateFile(htmlPath, {encoded ? *encoded : page});
    return true;
}

bool CFileUtils::FormHTMLPage(BSTR xmlData, const std::string &xslPath, const std::string &htmlPath)
{
    const std::string text = BstrToUtf8(xmlData);
    const std::string_view data = text;
    return FormPiecesHTMLPage(std::span(&data, 1), xslPath, htmlPath);
}

bool CFileUtils::FormPiecesHTMLPage(std::span<const std::string_view> xmlData, const std::string &xslPath,
                                    const std::string &htmlPath)
{
    const XmlPageHeap::Scope pageHeap; // before the documents, which it outlives
    XmlDocument data = XmlDocument::Create();
    if (!data.loadXML(xmlData)) {
        WriteErrorPage(kDataNotLoaded, data.parseError().reason, htmlPath);
        return false;
    }
    // The page streams from the serialiser through the adaptation into its file, after the
    // byte-order mark; the file is made with the first piece, so a failed transformation leaves
    // only its error page.
    std::optional<platform::CPrivateFileWriter> file;
    const auto opened = [&]() -> platform::CPrivateFileWriter & {
        if (!file) {
            file.emplace(htmlPath);
            file->Write(kByteOrderMark);
        }
        return *file;
    };
    if (!TransformData(data, xslPath, htmlPath, kUtf8,
                       [&](std::string_view piece) { return opened().Write(piece); }))
        return false;
    opened().Commit();
    return true;
}

std::FILE *CFileUtils::OpenFile(const std::string &path, const std::string &mode)
{
    return std::fopen(path.c_str(), mode.c_str());
}

bool CFileUtils::CloseFile(std::FILE *file) { return file != nullptr && std::fclose(file) == 0; }

bool CFileUtils::WriteText(std::FILE *file, const std::string &text)
{
    return file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool CFileUtils::WriteUtf8Text(std::FILE *file, BSTR text)
{
    if (file == nullptr)
        return false;
    const std::string utf8 = BstrToUtf8(text);
    return std::fwrite(kByteOrderMark.data(), 1, kByteOrderMark.size(), file) == kByteOrderMark.size() &&
           std::fwrite(utf8.data(), 1, utf8.size(), file) == utf8.size();
}

bool CFileUtils::FlushFile(std::FILE *file) { return file != nullptr && std::fflush(file) == 0; }

bool CFileUtils::FileExists(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

void CFileUtils::WriteTextFile(const std::string &path, const std::string &text) { SaveTextFile(path, text); }

bool CFileUtils::SaveTextFile(const std::string &path, const std::string &text)
{
    std::FILE *file = platform::ReplacePrivateFile(path);
    if (file == nullptr)
        return false;
    const bool written = WriteText(file, text) && FlushFile(file);
    return CloseFile(file) && written;
}

void CFileUtils::ClobberFile(const std::string &path)
{
    // A new empty file replaces the old one (never truncating through a link), then goes.
    std::FILE *file = platform::ReplacePrivateFile(path);
    if (file == nullptr)
        return;
    CloseFile(file);
    if (::unlink(path.c_str()) != 0) {
        LogEntry(LOG_WARNING, kClass, "ClobberFile",
                 "Could not clear out " + path + ", reason: " + std::to_string(errno));
    }
}

void CFileUtils::ReplaceAllWide(std::u16string &text, const std::u16string &oldText, const std::u16string &newText)
{
    ReplaceAll(text, oldText, newText);
}
