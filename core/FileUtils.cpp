#include "core/FileUtils.h"

#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "core/Utils.h"
#include "platform/files/PrivateFile.h"
#include "platform/win/TextConversion.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XslTemplate.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kClass = "CFileUtils";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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
std::optional<std::string> DecodeReferencesOnce(const std::string &text)
{
    if (text.find('&') == std::string::npos)
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text[at] == '&' ? text.find(';', at) : std::string::npos;
        if (end != std::string::npos && end - at <= 12 &&
            AppendReferencedCharacter(out, std::string_view(text).substr(at + 1, end - at - 1))) {
            at = end + 1;
            continue;
        }
        out += text[at++];
    }
    return out;
}

// Names in the server's data may arrive holding character references; they show as the
// characters they stand for, and the page's serialiser escapes them again.
void DecodeDataReferences(const XmlNode &node)
{
    for (XmlNode child = node.firstChild(); child; child = child.nextSibling()) {
        switch (child.nodeType()) {
        case XmlNodeType::Text:
        case XmlNodeType::CDataSection:
            if (std::optional<std::string> decoded = DecodeReferencesOnce(child.text()))
                child.setText(*decoded);
            break;
        case XmlNodeType::Element:
            for (const XmlNode &attribute : child.attributes()) {
                if (std::optional<std::string> decoded = DecodeReferencesOnce(attribute.text()))
                    child.setAttribute(attribute.nodeName(), *decoded);
            }
            DecodeDataReferences(child);
            break;
        default:
            break;
        }
    }
}

// The transformation's result (UTF-8), or nothing after writing the error page.
std::optional<std::string> TransformData(const std::string &xmlData, const std::string &xslPath,
                                         const std::string &htmlPath)
{
    XmlDocument data = XmlDocument::Create();
    if (!data.loadXML(xmlData)) {
        WriteErrorPage(kDataNotLoaded, data.parseError().reason, htmlPath);
        return std::nullopt;
    }
    if (!CFileUtils::FileExists(xslPath)) {
        WriteErrorPage(kTemplateMissing, xslPath + " does not exist.", htmlPath);
        return std::nullopt;
    }
    try {
        XmlParseError loadError;
        const std::shared_ptr<XslTemplate> stylesheet = XslTemplate::FromFile(xslPath, loadError);
        if (!stylesheet) {
            WriteErrorPage(kTemplateNotLoaded, loadError.reason, htmlPath);
            return std::nullopt;
        }
        DecodeDataReferences(data);
        // The data document is this function's own: transformed without a copy.
        return data.transformAndDiscard(*stylesheet);
    } catch (const XmlError &error) {
        // The template does not compile, or the transformation failed.
        WriteErrorPage(kTransformFailed, error.what(), htmlPath);
        return std::nullopt;
    }
}

// The page adapted to the user, in place: encoding label, localized words, writing direction.
void AdaptPage(std::string &page, const std::string &encoding)
{
    ReplaceAll(page, std::string("utf-8"), encoding);
    ReplaceAll(page, std::string("Unavailable"), ResourceLoader::GetString(kUnavailableId));
    ReplaceAll(page, std::string("Private"), ResourceLoader::GetString(kPrivateId));
    if (IsRtlSupported() != 1 || GetLanguageCode() != "ar_custom")
        return;
    // Left and right swap through a placeholder, so that each alignment changes once.
    static constexpr std::pair<const char *, const char *> kRightToLeft[] = {
        {"<html", "<html dir=\"rtl\""},
        {"align=\"left", "align=\"fix"},
        {"align=\"right", "align=\"left"},
        {"align=\"fix", "align=\"right"},
    };
    for (const auto &[found, replacement] : kRightToLeft)
        ReplaceAll(page, std::string(found), std::string(replacement));
}

// Writes a page: a new per-user file in place of whatever was at the path, put there whole.
bool WritePage(const std::string &path, std::string_view prefix, const std::string &page)
{
    return platform::WritePrivateFile(path, {prefix, page});
}

// A page's transformation makes and frees many megabytes (documents, the result, its copies):
// what is free goes back to the system, so that the process is as small after a page as before.
void ReturnFreedMemory() { ::malloc_trim(0); }

} // namespace

bool CFileUtils::FormHTMLPage(const std::string &xmlData, const std::string &xslPath, const std::string &htmlPath,
                              const std::string &encoding)
{
    {
        std::optional<std::string> page = TransformData(xmlData, xslPath, htmlPath);
        if (!page)
            return false;
        AdaptPage(*page, encoding);
        // A label iconv does not know (or "utf-8") leaves the page in UTF-8.
        const std::optional<std::string> encoded = Utf8ToCodePage(*page, encoding, EUnmappable::CharacterReference);
        WritePage(htmlPath, {}, encoded ? *encoded : *page);
    }
    ReturnFreedMemory();
    return true;
}

bool CFileUtils::FormHTMLPage(BSTR xmlData, const std::string &xslPath, const std::string &htmlPath,
                              const std::string &encoding)
{
    return FormUtf8HTMLPage(BstrToUtf8(xmlData), xslPath, htmlPath, encoding);
}

bool CFileUtils::FormUtf8HTMLPage(const std::string &xmlData, const std::string &xslPath,
                                  const std::string &htmlPath, const std::string &encoding)
{
    {
        // One UTF-8 text from the transformation to the file: adapted in place, written after the
        // byte-order mark.
        std::optional<std::string> page = TransformData(xmlData, xslPath, htmlPath);
        if (!page)
            return false;
        AdaptPage(*page, encoding);
        WritePage(htmlPath, kByteOrderMark, *page);
    }
    ReturnFreedMemory();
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
