// XSL transformations with libxslt: documents read through the safe parser, no writes, no network.

#include "platform/xml/XmlDocumentState.h"

#include <libxml/xmlIO.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace {

thread_local std::string *t_transformError = nullptr;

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
xmlDocPtr LoadSafely(const xmlChar *uri, xmlDictPtr dict, int, void *, xsltLoadType)
{
    std::string bytes;
    std::string url = reinterpret_cast<const char *>(uri);
    if (!ReadLocalFile(url, bytes))
        return nullptr;
    XmlParseError error;
    return ParseXmlSafely(bytes, url, nullptr, error, dict);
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

int AppendToText(void *text, const char *bytes, int length)
{
    static_cast<std::string *>(text)->append(bytes, static_cast<std::size_t>(length));
    return length;
}

// Transforms `input` with a stylesheet compiled from a copy of `styleSource`. libxslt marks the
// elements of `input` with their document order (in their unused content field), so `input` is
// a document that no query uses afterwards.
std::string Transform(xmlDocPtr input, xmlDocPtr styleSource)
{
    std::string reason;
    ErrorCapture capture(reason);

    xmlDocPtr styleDoc = CopyForTransform(styleSource);
    xsltStylesheetPtr style = xsltParseStylesheetDoc(styleDoc);
    if (style == nullptr) {
        xmlFreeDoc(styleDoc);
        throw XmlError(E_FAIL, reason.empty() ? "The stylesheet is not valid." : reason);
    }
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
    // Serialised straight into the text: no growing buffer copied afterwards.
    std::string text;
    if (result != nullptr) {
        xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(AppendToText, nullptr, &text, nullptr);
        const int saved = buffer != nullptr ? xsltSaveResultTo(buffer, result, style) : -1;
        if (buffer != nullptr)
            xmlOutputBufferClose(buffer); // writes what it still holds
        if (saved < 0)
            text.clear();
    }
    const bool failed = result == nullptr;
    if (result != nullptr)
        xmlFreeDoc(result);
    if (context != nullptr)
        xsltFreeTransformContext(context);
    xsltFreeStylesheet(style);
    if (failed)
        throw XmlError(E_FAIL, reason.empty() ? "The transformation failed." : reason);
    return text;
}

} // namespace

void InstallXsltDefaults()
{
    xsltInit();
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

std::string XmlDocument::transformAndDiscard(const XmlDocument &stylesheet)
{
    checked();
    stylesheet.checked();
    InitXmlLibraries();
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
    return Transform(input, stylesheet.m_state->doc);
}
