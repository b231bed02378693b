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

// The page's text adapted to the user (FileUtils.h) as it streams by: each replacement in turn,
// exactly as ReplaceAll would make it over the whole text (left to right, what was put in never
// searched again), each holding back no more than the end of a piece that may begin a match.
class CPageAdapter {
public:
    CPageAdapter(const std::string &encoding, PageSink out) : m_out(std::move(out))
    {
        Add("utf-8", encoding);
        Add("Unavailable", ResourceLoader::GetString(kUnavailableId));
        Add("Private", ResourceLoader::GetString(kPrivateId));
        if (GetLanguageCode() != "ar_custom" || IsRtlSupported() != 1)
            return;
        // Left and right swap through a placeholder, so that each alignment changes once.
        Add("<html", "<html dir=\"rtl\"");
        Add("align=\"left", "align=\"fix");
        Add("align=\"right", "align=\"left");
        Add("align=\"fix", "align=\"right");
    }

    bool Write(std::string_view piece) { return Pass(0, piece); }
    // The end of the text: what every step still holds.
    bool Finish()
    {
        for (std::size_t step = 0; step < m_steps.size(); ++step) {
            const std::string held = std::move(m_steps[step].held);
            m_steps[step].held.clear();
            if (!Pass(step + 1, held))
                return false;
        }
        return true;
    }

private:
    struct SStep {
        std::string from, to;
        std::string held; // the text not yet searched through: a piece, or the end of the last one
    };

    void Add(std::string from, std::string to)
    {
        if (!from.empty() && from != to)
            m_steps.push_back({std::move(from), std::move(to), {}});
    }

    // Hands `piece` to the step `index`, or to the file after the last step.
    bool Pass(std::size_t index, std::string_view piece)
    {
        if (index == m_steps.size())
            return piece.empty() || m_out(piece);
        SStep &step = m_steps[index];
        step.held.append(piece);
        const std::string_view text = step.held;
        std::size_t done = 0;
        for (std::size_t at = text.find(step.from); at != std::string_view::npos;
             at = text.find(step.from, done)) {
            if (!Pass(index + 1, text.substr(done, at - done)) || !Pass(index + 1, step.to))
                return false;
            done = at + step.from.size();
        }
        // A match may begin in the last bytes and end in the next piece.
        const std::size_t kept = std::min(step.from.size() - 1, text.size() - done);
        if (!Pass(index + 1, text.substr(done, text.size() - done - kept)))
            return false;
        step.held.erase(0, text.size() - kept);
        return true;
    }

    PageSink m_out;
    std::vector<SStep> m_steps;
};

// Transforms the data (parsed already) with the template at `xslPath` and hands the page's text,
// adapted to the user, to `out`. False, after writing the error page, when no page was produced;
// a refused piece (the file could not be written) still counts as produced.
bool TransformData(XmlDocument &data, const std::string &xslPath, const std::string &htmlPath,
                   const std::string &encoding, const PageSink &out)
{
    if (!CFileUtils::FileExists(xslPath)) {
        WriteErrorPage(kTemplateMissing, xslPath + " does not exist.", htmlPath);
        return false;
    }
    try {
        XmlParseError loadError;
        const std::shared_ptr<XslTemplate> stylesheet = XslTemplate::FromFile(xslPath, loadError);
        if (!stylesheet) {
            WriteErrorPage(kTemplateNotLoaded, loadError.reason, htmlPath);
            return false;
        }
        DecodeDataReferences(data);
        // The data document is this function's own: transformed without a copy.
        CPageAdapter adapter(encoding, out);
        if (data.transformAndDiscard(*stylesheet,
                                     [&adapter](std::string_view piece) { return adapter.Write(piece); }))
            adapter.Finish();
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
    std::string page;
    if (!TransformData(data, xslPath, htmlPath, encoding, [&page](std::string_view piece) {
            page.append(piece);
            return true;
        }))
        return false;
    // A label iconv does not know (or "utf-8") leaves the page in UTF-8.
    const std::optional<std::string> encoded =
        Utf8ToCodePage(page, encoding, EUnmappable::CharacterReference);
    platform::WritePrivateFile(htmlPath, {encoded ? *encoded : page});
    return true;
}

bool CFileUtils::FormHTMLPage(BSTR xmlData, const std::string &xslPath, const std::string &htmlPath,
                              const std::string &encoding)
{
    const std::string text = BstrToUtf8(xmlData);
    const std::string_view data = text;
    return FormPiecesHTMLPage(std::span(&data, 1), xslPath, htmlPath, encoding);
}

bool CFileUtils::FormPiecesHTMLPage(std::span<const std::string_view> xmlData, const std::string &xslPath,
                                    const std::string &htmlPath, const std::string &encoding)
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
    if (!TransformData(data, xslPath, htmlPath, encoding,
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
