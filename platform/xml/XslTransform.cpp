// XSL transformations with libxslt: documents read through the safe parser, no writes, no network.

#include "platform/xml/XmlDocumentState.h"
#include "platform/xml/XmlPageHeap.h"
#include "platform/xml/XslTemplate.h"

#include <libxml/xmlIO.h>
#include <libxslt/documents.h>
#include <libxslt/extensions.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include <sys/stat.h>

namespace {

thread_local std::string *t_transformError = nullptr;

// A stylesheet being compiled on this thread from its file: the files it includes or imports, as
// they are read, and the edit each of them gets before it is compiled (none when null), which
// raises nothing into libxslt: what it raised waits in `failure`.
struct SCompilation {
    std::vector<std::string> includedFiles;
    const std::function<void(xmlDocPtr)> *edit = nullptr;
    std::exception_ptr failure;
};
thread_local SCompilation *t_compilation = nullptr;

void CollectTransformError(void *, const char *format, ...)
{
    if (t_transformError == nullptr || !t_transformError->empty())
        return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    *t_transformError = buffer;
    while (!t_transformError->empty() && t_transformError->back() == '\n')
        t_transformError->pop_back();
}

void CollectStructuredError(void *, xmlErrorPtr error)
{
    if (error != nullptr && error->message != nullptr && error->level >= XML_ERR_ERROR)
        CollectTransformError(nullptr, "%s", error->message);
}

// Stylesheets that xsl:include or xsl:import name and documents that document() reads.
xmlDocPtr LoadSafely(const xmlChar *uri, xmlDictPtr dict, int, void *, xsltLoadType type)
{
    std::string bytes;
    std::string url = reinterpret_cast<const char *>(uri);
    if (t_compilation != nullptr)
        t_compilation->includedFiles.push_back(url);
    if (!ReadLocalFile(url, bytes))
        return nullptr;
    XmlParseError error;
    xmlDocPtr doc = ParseXmlSafely(bytes, url, nullptr, error, dict);
    if (doc != nullptr && type == XSLT_LOAD_STYLESHEET && t_compilation != nullptr &&
        t_compilation->edit != nullptr) {
        (*t_compilation->edit)(doc);
        if (t_compilation->failure) {
            xmlFreeDoc(doc);
            return nullptr;
        }
    }
    return doc;
}

xsltSecurityPrefsPtr NoWritesNoNetwork()
{
    static xsltSecurityPrefsPtr prefs = [] {
        xsltSecurityPrefsPtr made = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(made, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(made, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(made, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(made, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        return made;
    }();
    return prefs;
}

// A copy of a document for libxslt, without the declaration node the DOM keeps.
xmlDocPtr CopyForTransform(xmlDocPtr doc)
{
    xmlDocPtr copy = xmlCopyDoc(doc, 1);
    if (copy == nullptr)
        throw XmlError(E_OUTOFMEMORY, "Out of memory.");
    xmlNodePtr first = copy->children;
    if (first != nullptr && first->type == XML_PI_NODE && xmlStrEqual(first->name, BAD_CAST "xml")) {
        xmlUnlinkNode(first);
        xmlFreeNode(first);
    }
    return copy;
}

// Routes this thread's libxml2 and libxslt errors into `reason` while alive.
class ErrorCapture {
public:
    explicit ErrorCapture(std::string &reason) : m_outer(t_transformError)
    {
        t_transformError = &reason;
        xmlSetStructuredErrorFunc(nullptr, CollectStructuredError);
    }
    ~ErrorCapture()
    {
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        t_transformError = m_outer;
    }

private:
    std::string *m_outer;
};

using TextSink = std::function<bool(std::string_view)>;

// A sink that appends every piece to `text`.
TextSink AppendingTo(std::string &text)
{
    return [&text](std::string_view piece) {
        text.append(piece);
        return true;
    };
}

int WriteToSink(void *sink, const char *bytes, int length)
{
    return (*static_cast<const TextSink *>(sink))(std::string_view(bytes, static_cast<std::size_t>(length)))
               ? length
               : -1;
}

// Compiles a stylesheet from a copy of `styleSource`; raises XmlError when it does not compile.
// Run with an ErrorCapture in place.
xsltStylesheetPtr Compile(xmlDocPtr styleSource, const std::string &reason)
{
    xmlDocPtr styleDoc = CopyForTransform(styleSource);
    xsltStylesheetPtr style = xsltParseStylesheetDoc(styleDoc);
    if (style == nullptr) {
        xmlFreeDoc(styleDoc);
        throw XmlError(E_FAIL, reason.empty() ? "The stylesheet is not valid." : reason);
    }
    return style;
}

// Transforms `input` with a compiled stylesheet and hands the result's text to `write` in the
// pieces the serialiser flushes; false when `write` refused one. libxslt marks the elements of
// `input` with their document order (in their unused content field), so `input` is a document
// that no query uses afterwards.
bool Apply(xmlDocPtr input, xsltStylesheetPtr style, const std::string &reason, const TextSink &write)
{
    xsltTransformContextPtr context = xsltNewTransformContext(style, input);
    xmlDocPtr result = nullptr;
    if (context != nullptr) {
        xsltSetCtxtSecurityPrefs(NoWritesNoNetwork(), context);
        xsltSetTransformErrorFunc(context, nullptr, CollectTransformError);
        result = xsltApplyStylesheetUser(style, input, nullptr, nullptr, nullptr, context);
        if (context->state != XSLT_STATE_OK && result != nullptr) {
            xmlFreeDoc(result);
            result = nullptr;
        }
    }
    bool written = false;
    if (result != nullptr) {
        xmlOutputBufferPtr buffer =
            xmlOutputBufferCreateIO(WriteToSink, nullptr, const_cast<TextSink *>(&write), nullptr);
        const int saved = buffer != nullptr ? xsltSaveResultTo(buffer, result, style) : -1;
        // Closing writes what the buffer still holds.
        const int closed = buffer != nullptr ? xmlOutputBufferClose(buffer) : -1;
        written = saved >= 0 && closed >= 0;
    }
    const bool failed = result == nullptr;
    if (result != nullptr)
        xmlFreeDoc(result);
    if (context != nullptr)
        xsltFreeTransformContext(context);
    if (failed)
        throw XmlError(E_FAIL, reason.empty() ? "The transformation failed." : reason);
    return written;
}

// The same into a text of its own.
std::string ApplyToText(xmlDocPtr input, xsltStylesheetPtr style, const std::string &reason)
{
    std::string text;
    if (!Apply(input, style, reason, AppendingTo(text)))
        text.clear();
    return text;
}

// Transforms `input` with a stylesheet compiled from a copy of `styleSource` for this once.
std::string Transform(xmlDocPtr input, xmlDocPtr styleSource)
{
    std::string reason;
    ErrorCapture capture(reason);
    const std::unique_ptr<xsltStylesheet, decltype(&xsltFreeStylesheet)> style(Compile(styleSource, reason),
                                                                             &xsltFreeStylesheet);
    return ApplyToText(input, style.get(), reason);
}

} // namespace

void InstallXsltDefaults()
{
    xsltInit();
    xsltInitGlobals(); // before any page: what it makes lasts for the process
    xsltSetLoaderFunc(LoadSafely);
    xsltSetDefaultSecurityPrefs(NoWritesNoNetwork());
    xsltSetGenericErrorFunc(nullptr, CollectTransformError);
}

std::string XmlDocument::transformNode(const XmlDocument &stylesheet) const
{
    checked();
    stylesheet.checked();
    InitXmlLibraries();
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> input(CopyForTransform(m_state->doc), &xmlFreeDoc);
    return Transform(input.get(), stylesheet.m_state->doc);
}

_xmlDoc *XmlDocument::takeForTransform()
{
    // The content leaves this document, retired so that handles into it stay valid; the
    // declaration node, which the transformation must not see, is kept apart the same way.
    xmlDocPtr input = m_state->doc;
    xmlDocPtr empty = xmlNewDoc(BAD_CAST "1.0");
    if (empty == nullptr)
        throw XmlError(E_OUTOFMEMORY, "Out of memory.");
    m_state->Replace(empty);
    xmlNodePtr first = input->children;
    if (first != nullptr && first->type == XML_PI_NODE && xmlStrEqual(first->name, BAD_CAST "xml")) {
        xmlUnlinkNode(first);
        m_state->Track(first);
    }
    return input;
}

std::string XmlDocument::transformAndDiscard(const XmlDocument &stylesheet)
{
    checked();
    stylesheet.checked();
    InitXmlLibraries();
    return Transform(takeForTransform(), stylesheet.m_state->doc);
}

std::string XmlDocument::transformAndDiscard(XslTemplate &stylesheet)
{
    std::string text;
    if (!transformAndDiscard(stylesheet, AppendingTo(text)))
        text.clear();
    return text;
}

bool XmlDocument::transformAndDiscard(XslTemplate &stylesheet,
                                      const std::function<bool(std::string_view)> &write)
{
    checked();
    InitXmlLibraries();
    xmlDocPtr input = takeForTransform();
    std::string reason;
    ErrorCapture capture(reason);
    std::lock_guard lock(stylesheet.m_lock);
    return Apply(input, stylesheet.m_style, reason, write);
}

// ---- compiled templates --------------------------------------------------------------------

namespace {

struct STemplateCache {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<XslTemplate>> templates;
};

STemplateCache &TemplateCache()
{
    static STemplateCache cache;
    return cache;
}

} // namespace

XslTemplate::XslTemplate(_xsltStylesheet *style, std::vector<SFileStamp> files)
    : m_style(style), m_files(std::move(files))
{
}

XslTemplate::~XslTemplate() { xsltFreeStylesheet(m_style); }

bool XslTemplate::Stamp(const std::string &path, SFileStamp &stamp)
{
    const std::optional<std::string> local = LocalPathOf(path);
    struct stat status {};
    if (!local || ::stat(local->c_str(), &status) != 0)
        return false;
    stamp = {path, status.st_mtim, static_cast<long long>(status.st_size)};
    return true;
}

bool XslTemplate::Unchanged() const
{
    return std::all_of(m_files.begin(), m_files.end(), [](const SFileStamp &file) {
        SFileStamp now;
        return Stamp(file.path, now) && now.size == file.size && now.modified.tv_sec == file.modified.tv_sec &&
               now.modified.tv_nsec == file.modified.tv_nsec;
    });
}

std::shared_ptr<XslTemplate> XslTemplate::FromFile(const std::string &path, XmlParseError &error,
                                                   const SXslAdaptation &adaptation)
{
    // A compiled template outlives the page that may be asking for it.
    const XmlPageHeap::Suspension kept;
    STemplateCache &cache = TemplateCache();
    std::lock_guard lock(cache.lock);
    const std::string key = path + '\n' + adaptation.name + '\n' + adaptation.declaredEncoding;
    const auto found = cache.templates.find(key);
    if (found != cache.templates.end() && found->second->Unchanged())
        return found->second;
    if (found != cache.templates.end())
        cache.templates.erase(found);

    std::vector<SFileStamp> files(1);
    const bool stamped = Stamp(path, files[0]); // before reading: a change while compiling shows next time
    XmlDocument source = XmlDocument::Create();
    if (!source.load(path)) {
        error = source.parseError();
        return nullptr;
    }
    if (adaptation.edit && source.documentElement())
        adaptation.edit(source.documentElement());
    SCompilation compilation;
    // An included stylesheet's document is libxslt's: it is edited through a state of its own
    // that lets it go again.
    const std::function<void(xmlDocPtr)> editIncluded = [&adaptation, &compilation](xmlDocPtr doc) {
        const auto state = std::make_shared<XmlDocumentState>();
        state->Replace(doc);
        try {
            if (xmlNodePtr root = xmlDocGetRootElement(doc))
                adaptation.edit(XmlNode(state, root));
        } catch (...) {
            compilation.failure = std::current_exception();
        }
        state->doc = nullptr;
    };
    compilation.edit = adaptation.edit ? &editIncluded : nullptr;
    std::string reason;
    xsltStylesheetPtr style = nullptr;
    {
        ErrorCapture capture(reason);
        t_compilation = &compilation;
        try {
            style = Compile(source.m_state->doc, reason);
        } catch (...) {
            t_compilation = nullptr;
            if (compilation.failure)
                std::rethrow_exception(compilation.failure);
            throw;
        }
        t_compilation = nullptr;
    }
    if (compilation.failure) {
        xsltFreeStylesheet(style);
        std::rethrow_exception(compilation.failure);
    }
    if (!adaptation.declaredEncoding.empty()) {
        xmlFree(style->encoding);
        style->encoding = xmlStrdup(X(adaptation.declaredEncoding));
    }
    std::shared_ptr<XslTemplate> compiled(new XslTemplate(style, {}));
    // A template whose files cannot all be stamped is used once and compiled again next time.
    bool complete = stamped;
    compiled->m_files = std::move(files);
    for (const std::string &file : compilation.includedFiles) {
        SFileStamp stamp;
        complete = complete && Stamp(file, stamp);
        compiled->m_files.push_back(std::move(stamp));
    }
    if (complete)
        cache.templates[key] = compiled;
    return compiled;
}
