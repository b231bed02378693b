// Safe parsing: no network, no DTD, no external entity, no entity substitution, errors
// collected instead of printed.

#include "platform/xml/XmlDocumentState.h"

#include "platform/files/FileAddress.h"

#include <libxml/parser.h>
#include <libxml/dict.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

void InstallXsltDefaults(); // XslTransform.cpp

namespace {

thread_local XmlParseError *t_parseError = nullptr;

// Every external entity, DTD or resource that libxml2 would fetch ends here, refused.
xmlParserInputPtr RefuseExternalEntity(const char *, const char *, xmlParserCtxtPtr) { return nullptr; }

void CollectParseError(void *, xmlErrorPtr error)
{
    if (t_parseError == nullptr || error == nullptr || error->level < XML_ERR_ERROR ||
        t_parseError->errorCode != 0)
        return;
    t_parseError->errorCode = error->code != 0 ? error->code : -1;
    std::string reason = error->message != nullptr ? error->message : "XML parse error";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    t_parseError->reason = reason;
    t_parseError->line = error->line;
    t_parseError->linepos = error->int2;
}

// The text of a leading XML declaration ("version='1.0' encoding='ISO-8859-1'"), a view into
// `bytes`, or nothing.
std::optional<std::string_view> FindDeclaration(std::string_view bytes)
{
    const std::size_t start = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    if (bytes.compare(start, 5, "<?xml") != 0 || bytes.size() <= start + 5)
        return std::nullopt;
    const char next = bytes[start + 5];
    if (next != ' ' && next != '\t' && next != '\r' && next != '\n')
        return std::nullopt;
    const std::size_t end = bytes.find("?>", start + 5);
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::size_t first = bytes.find_first_not_of(" \t\r\n", start + 5);
    const std::size_t last = bytes.find_last_not_of(" \t\r\n", end - 1);
    return first < end ? bytes.substr(first, last + 1 - first) : std::string_view();
}

} // namespace

void InitXmlLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        InstallXmlPageHeap();
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
        InstallXsltDefaults();
    });
}

namespace {

// A parser context with the safe options' error collection, or null (with `error` set).
xmlParserCtxtPtr NewSafeContext(xmlParserCtxtPtr context, XmlParseError &error)
{
    error = XmlParseError();
    if (context == nullptr) {
        error = {-1, "The parser could not be created.", 0, 0};
        return nullptr;
    }
    context->sax->serror = CollectParseError;
    return context;
}

// The document the context parsed, or null (freeing it, `error` set) when it is not well-formed.
// With the text of a leading XML declaration, its node goes first.
xmlDocPtr TakeSafeResult(bool wellFormed, xmlDocPtr doc, XmlParseError &error,
                         std::optional<std::string_view> declaration)
{
    if (doc == nullptr || !wellFormed) {
        if (doc != nullptr)
            xmlFreeDoc(doc);
        if (error.errorCode == 0)
            error = {-1, "The document could not be parsed.", 0, 0};
        return nullptr;
    }
    if (declaration && doc->children != nullptr) {
        xmlNodePtr pi = xmlNewDocPI(doc, BAD_CAST "xml", nullptr);
        if (pi != nullptr) {
            pi->content = xmlStrndup(reinterpret_cast<const xmlChar *>(declaration->data()),
                                     static_cast<int>(declaration->size()));
            xmlAddPrevSibling(doc->children, pi);
        }
    }
    return doc;
}

struct SFreeContext {
    void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};
using ContextPtr = std::unique_ptr<xmlParserCtxt, SFreeContext>;

// The context this thread parses whole texts in, between its parses: reset, without dictionary.
thread_local ContextPtr t_keptContext;

// The parser context of one parse of a whole text. A thread parses each text in the same context,
// reset between them, as making one (its tables, its handler, its dictionary) costs as much as
// parsing a short message: the parse takes the thread's kept context and gives it back. A new one,
// freed after the parse, serves where the kept one cannot: while the thread's allocations go to
// the page heap (what the context grew into would be the page's, and reused by the next page);
// for a parse begun within another; and after a parse that failed, whose context is not kept (the
// reset of some libxml2 releases leaves the namespaces of an element the parser did not finish).
// Each document gets a dictionary of its own, as from a new context: a document outlives its parse
// and may be changed on another thread, and a dictionary is not to be shared between threads.
class CWholeTextContext {
public:
    // With `dict` (from libxslt), which becomes the document's dictionary; null with `error` set.
    CWholeTextContext(XmlParseError &error, xmlDictPtr dict)
    {
        error = XmlParseError();
        const bool kept = !AllocatesFromPageHeap() && t_keptContext;
        ContextPtr context(kept ? t_keptContext.release() : NewSafeContext(xmlNewParserCtxt(), error));
        if (!context)
            return;
        m_keep = !AllocatesFromPageHeap();
        if (dict != nullptr) {
            xmlDictReference(dict);
        } else if (kept) {
            dict = xmlDictCreate();
            if (dict == nullptr) {
                error = {-1, "The parser could not be created.", 0, 0};
                return;
            }
            xmlDictSetLimit(dict, XML_MAX_DICTIONARY_LIMIT);
        }
        if (dict != nullptr) {
            xmlDictFree(context->dict);
            context->dict = dict;
        }
        m_context = std::move(context);
    }
    ~CWholeTextContext()
    {
        if (!m_context || !m_keep || t_keptContext)
            return;
        // Reset with the document's dictionary still in place (the reset tells its strings from
        // the parser's own by it), then let the dictionary go: it is the document's alone.
        xmlCtxtReset(m_context.get());
        xmlDictFree(m_context->dict);
        m_context->dict = nullptr;
        t_keptContext = std::move(m_context);
    }
    CWholeTextContext(const CWholeTextContext &) = delete;
    CWholeTextContext &operator=(const CWholeTextContext &) = delete;

    xmlParserCtxtPtr Get() const { return m_context.get(); }
    // The parse failed: the context is not kept.
    void Failed() { m_keep = false; }

private:
    ContextPtr m_context;
    bool m_keep = false;
};

// Routes this thread's parse errors into `error` while alive.
class ParseErrorCapture {
public:
    explicit ParseErrorCapture(XmlParseError &error) : m_outer(t_parseError) { t_parseError = &error; }
    ~ParseErrorCapture() { t_parseError = m_outer; }

private:
    XmlParseError *m_outer;
};

// Text in pieces goes to the parser in batches of about this many bytes.
constexpr std::size_t kParsedBatch = 32768;

} // namespace

xmlDocPtr ParseXmlSafely(const std::string &bytes, const std::string &url, const char *encoding,
                         XmlParseError &error, xmlDictPtr dict)
{
    InitXmlLibraries();
    CWholeTextContext context(error, dict);
    if (context.Get() == nullptr)
        return nullptr;
    xmlDocPtr doc = nullptr;
    {
        ParseErrorCapture capture(error);
        // No XML_PARSE_NOENT, DTDLOAD, DTDATTR or DTDVALID: entities stay references, no DTD is read.
        doc = xmlCtxtReadMemory(context.Get(), bytes.data(), static_cast<int>(bytes.size()),
                                url.empty() ? nullptr : url.c_str(), encoding, XML_PARSE_NONET);
    }
    const bool wellFormed = context.Get()->wellFormed != 0;
    if (doc == nullptr || !wellFormed)
        context.Failed();
    return TakeSafeResult(wellFormed, doc, error, FindDeclaration(bytes));
}

xmlDocPtr ParsePiecesSafely(std::span<const std::string_view> pieces, XmlParseError &error)
{
    InitXmlLibraries();
    xmlParserCtxtPtr context = NewSafeContext(xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr), error);
    if (context == nullptr)
        return nullptr;
    // The first bytes of the text, enough to find a leading declaration: up to its first "?>" when
    // it begins as one, else a few.
    std::string head;
    const auto enough = [&head] {
        const bool declared = head.starts_with("<?xml") || head.starts_with("\xEF\xBB\xBF<?xml");
        return declared ? head.find("?>") != std::string::npos : head.size() >= 9;
    };
    for (std::size_t at = 0; at < pieces.size() && !enough(); ++at)
        for (std::string_view piece = pieces[at]; !piece.empty() && !enough();
             piece.remove_prefix(std::min<std::size_t>(piece.size(), 256)))
            head.append(piece.substr(0, 256));
    {
        ParseErrorCapture capture(error);
        // As ParseXmlSafely reads the bytes: UTF-8 whatever their declaration says.
        xmlCtxtResetPush(context, nullptr, 0, nullptr, "UTF-8");
        xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
        // The pieces go to the parser a batch at a time, each batch whole characters; a leading
        // byte-order mark is left out, as the whole text's parser skips it.
        std::string batch;
        bool first = true;
        bool fatal = false;
        const auto push = [&](bool last) {
            if (first && batch.starts_with("\xEF\xBB\xBF"))
                batch.erase(0, 3);
            first = false;
            // A character begun at the end of the batch goes with the next one.
            std::size_t end = batch.size();
            if (!last) {
                std::size_t lead = end;
                while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(batch[lead - 1]) & 0xC0) == 0x80)
                    --lead;
                if (lead > 0 && static_cast<unsigned char>(batch[lead - 1]) >= 0xC0)
                    end = lead - 1;
            }
            if (xmlParseChunk(context, batch.data(), static_cast<int>(end), 0) != 0 && context->disableSAX != 0)
                fatal = true; // the rest is not read
            batch.erase(0, end);
        };
        // A large piece goes a batch at a time too: never copied whole.
        for (std::string_view piece : pieces)
            while (!piece.empty() && !fatal) {
                const std::string_view part = piece.substr(0, kParsedBatch);
                piece.remove_prefix(part.size());
                batch.append(part);
                if (batch.size() >= kParsedBatch)
                    push(false);
            }
        if (!fatal)
            push(true);
        xmlParseChunk(context, nullptr, 0, 1);
    }
    const std::size_t close = head.find("?>");
    const std::optional<std::string_view> declaration =
        close != std::string::npos ? FindDeclaration(std::string_view(head).substr(0, close + 2)) : std::nullopt;
    xmlDocPtr doc = context->myDoc;
    context->myDoc = nullptr;
    const bool wellFormed = context->wellFormed != 0;
    xmlFreeParserCtxt(context);
    if (xmlDocPtr parsed = TakeSafeResult(wellFormed, doc, error, declaration))
        return parsed;
    // Where the text is not well-formed, a parser fed in pieces reports its end otherwise than one
    // given the whole: the error comes from the whole text, as loadXML reports it.
    std::string whole;
    for (const std::string_view piece : pieces)
        whole.append(piece);
    return ParseXmlSafely(whole, "", "UTF-8", error);
}

std::optional<std::string> LocalPathOf(const std::string &pathOrUrl)
{
    if (!platform::HasAddressScheme(pathOrUrl))
        return pathOrUrl;
    return platform::FilePathOf(pathOrUrl);
}

std::string DocumentAddressOf(const std::string &pathOrUrl)
{
    if (pathOrUrl.empty() || platform::HasAddressScheme(pathOrUrl))
        return pathOrUrl;
    return platform::FileAddressOf(pathOrUrl);
}

bool ReadLocalFile(const std::string &pathOrUrl, std::string &bytes)
{
    const std::optional<std::string> path = LocalPathOf(pathOrUrl);
    if (!path)
        return false;
    std::ifstream file(*path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}
