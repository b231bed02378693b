/*
 * Builds, parses and replaces libxml2 documents behind handles that share one state object. The
 * parse and load calls all end by swapping a new document into that state and recording the parse
 * error, so a failed load leaves an empty document rather than the previous one. Replaced
 * documents that held nodes are kept until the state is destroyed, because handles may still point
 * into them. Created nodes start outside the tree and are tracked, so the destructor can free
 * those that were never attached. The XPath context is cached for one document and dropped when
 * that document is freed or the prefixes change.
 */
#include "platform/xml/XmlDocumentState.h"

#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cctype>

namespace {

// libxml2's validators return 0 for a valid name, and the 0 argument refuses surrounding blanks.
// With `qualified` set, one prefix and colon are accepted, as in "a:b".
void CheckName(const std::string &name, bool qualified)
{
    bool valid =
        !name.empty() && (qualified ? xmlValidateQName(X(name), 0) : xmlValidateName(X(name), 0)) == 0;
    if (!valid)
        throw XmlError(E_FAIL, "Invalid name: \"" + name + "\"");
}

xmlNodePtr Created(xmlNodePtr node)
{
    if (node == nullptr)
        throw XmlError(E_OUTOFMEMORY, "Out of memory.");
    return node;
}

// Reads the declarations of a "SelectionNamespaces" text.
std::vector<std::pair<std::string, std::string>> ParseDeclarations(const std::string &text)
{
    std::vector<std::pair<std::string, std::string>> result;
    auto fail = [&]() { return XmlError(E_FAIL, "Invalid namespace declarations: " + text); };
    std::size_t pos = 0;
    // Each turn reads one declaration. For "xmlns:a='urn:x'", the "=" is at 7, so the prefix is
    // the one character at 6; the quote is at 8 and its partner at 14, which gives the five
    // characters "urn:x".
    while ((pos = text.find_first_not_of(" \t\r\n", pos)) != std::string::npos) {
        if (text.compare(pos, 5, "xmlns") != 0)
            throw fail();
        pos += 5;
        std::string prefix;
        if (pos < text.size() && text[pos] == ':') {
            std::size_t end = text.find('=', pos);
            if (end == std::string::npos)
                throw fail();
            prefix = text.substr(pos + 1, end - pos - 1);
            if (prefix.empty() || xmlValidateNCName(X(prefix), 0) != 0)
                throw fail();
            pos = end;
        }
        // Also guarantees that a character follows the "=", so reading the quote below stays
        // inside the text.
        if (pos >= text.size() || text[pos] != '=' || pos + 1 >= text.size())
            throw fail();
        char quote = text[pos + 1];
        std::size_t end = text.find(quote, pos + 2);
        if ((quote != '\'' && quote != '"') || end == std::string::npos)
            throw fail();
        // A default declaration (no prefix) is checked but not kept: in XPath 1.0 an unprefixed
        // name means no namespace, so it could not take effect.
        if (!prefix.empty())
            result.emplace_back(prefix, text.substr(pos + 2, end - pos - 2));
        pos = end + 1;
        // Declarations must be separated by white space: "xmlns:a='x'xmlns:b='y'" is refused.
        if (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])))
            throw fail();
    }
    return result;
}

} // namespace

XmlDocumentState::XmlDocumentState() : doc(xmlNewDoc(BAD_CAST "1.0"))
{
    if (doc == nullptr)
        throw XmlError(E_OUTOFMEMORY, "Out of memory.");
}

XmlDocumentState::~XmlDocumentState()
{
    // Free unattached subtrees first: their names may live in their document's dictionary.
    std::sort(detached.begin(), detached.end());
    // A node listed twice would otherwise be freed twice.
    detached.erase(std::unique(detached.begin(), detached.end()), detached.end());
    std::vector<xmlNodePtr> roots;
    // Nodes with a parent are freed along with their tree. The roots are picked before anything is
    // freed, since reading `parent` afterwards could touch released memory.
    std::copy_if(detached.begin(), detached.end(), std::back_inserter(roots),
                 [](xmlNodePtr node) { return node->parent == nullptr; });
    for (xmlNodePtr node : roots)
        xmlFreeNode(node);
    ResetXPath();
    for (xmlDocPtr old : retired)
        xmlFreeDoc(old);
    xmlFreeDoc(doc);
}

xmlXPathContextPtr XmlDocumentState::XPathContext(xmlDocPtr document)
{
    // A cached context keeps the prefixes registered when it was made, so changing them requires
    // ResetXPath first.
    if (xpath != nullptr && xpath->doc == document)
        return xpath;
    ResetXPath();
    xpath = xmlXPathNewContext(document);
    if (xpath == nullptr)
        throw XmlError(E_OUTOFMEMORY, "Out of memory.");
    if (selectionNamespaces)
        for (const auto &[prefix, uri] : *selectionNamespaces)
            xmlXPathRegisterNs(xpath, BAD_CAST prefix.c_str(), BAD_CAST uri.c_str());
    return xpath;
}

void XmlDocumentState::ResetXPath()
{
    if (xpath != nullptr)
        xmlXPathFreeContext(xpath);
    xpath = nullptr;
}

void XmlDocumentState::Replace(xmlDocPtr document)
{
    // A document that never held a node (a new one about to be loaded, as every received message
    // is) has nothing a handle could point into: it goes at once.
    if (doc != nullptr && doc->children == nullptr && detached.empty()) {
        // The context must not outlive its document: a later document allocated at the same
        // address would match the pointer test in XPathContext.
        if (xpath != nullptr && xpath->doc == doc)
            ResetXPath();
        xmlFreeDoc(doc);
    } else {
        retired.push_back(doc);
    }
    doc = document;
}

XmlDocument::XmlDocument(std::shared_ptr<XmlDocumentState> state) : XmlNode(std::move(state), nullptr, true)
{
}

XmlDocument XmlDocument::Create()
{
    // Must come before the state is made, whose constructor already calls libxml2.
    InitXmlLibraries();
    return XmlDocument(std::make_shared<XmlDocumentState>());
}

bool XmlDocument::parse(const std::string &bytes, const std::string &url, const char *encoding)
{
    checked();
    XmlParseError error;
    return adoptParsed(ParseXmlSafely(bytes, url, encoding, error), error);
}

bool XmlDocument::adoptParsed(_xmlDoc *parsed, const XmlParseError &error)
{
    m_state->Replace(parsed != nullptr ? parsed : xmlNewDoc(BAD_CAST "1.0"));
    m_state->parseError = error;
    // Null here means that even the empty substitute could not be allocated.
    if (m_state->doc == nullptr)
        throw XmlError(E_OUTOFMEMORY, "Out of memory.");
    return parsed != nullptr;
}

bool XmlDocument::load(const std::string &path)
{
    checked();
    std::string bytes;
    if (!ReadLocalFile(path, bytes)) {
        m_state->Replace(xmlNewDoc(BAD_CAST "1.0"));
        // ERROR_FILE_NOT_FOUND is 2, so the code stored is the HRESULT 0x80070002, a negative
        // number.
        m_state->parseError = {static_cast<long>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)),
                               "The system cannot locate the object specified: " + path, 0, 0};
        return false;
    }
    return parse(bytes, DocumentAddressOf(path), nullptr);
}

bool XmlDocument::loadXML(const std::string &text) { return parse(text, "", "UTF-8"); }

bool XmlDocument::loadXML(std::span<const std::string_view> pieces)
{
    checked();
    XmlParseError error;
    return adoptParsed(ParsePiecesSafely(pieces, error), error);
}

bool XmlDocument::loadBytes(const std::string &bytes, const std::string &path)
{
    return parse(bytes, DocumentAddressOf(path), nullptr);
}

XmlParseError XmlDocument::parseError() const
{
    checked();
    return m_state->parseError;
}

XmlNode XmlDocument::documentElement() const
{
    return wrap(xmlDocGetRootElement(m_state ? m_state->doc : nullptr));
}

XmlNode XmlDocument::adopt(_xmlNode *node)
{
    // Created throws on null before Track sees the node, so a failed allocation is never listed.
    m_state->Track(Created(node));
    return wrap(node);
}

XmlNode XmlDocument::createElement(const std::string &name)
{
    checked();
    CheckName(name, true);
    return adopt(xmlNewDocNode(m_state->doc, nullptr, X(name), nullptr));
}

XmlNode XmlDocument::createAttribute(const std::string &name)
{
    checked();
    CheckName(name, true);
    // The cast works because libxml2 gives attributes and nodes the same leading fields;
    // xmlFreeNode recognises an attribute by its type.
    return adopt(reinterpret_cast<xmlNodePtr>(xmlNewDocProp(m_state->doc, X(name), nullptr)));
}

XmlNode XmlDocument::createTextNode(const std::string &text)
{
    checked();
    return adopt(xmlNewDocText(m_state->doc, X(text)));
}

XmlNode XmlDocument::createProcessingInstruction(const std::string &target, const std::string &data)
{
    checked();
    CheckName(target, false);
    // "?>" would end the instruction early once the document is written out.
    if (data.find("?>") != std::string::npos)
        throw XmlError(E_FAIL, "A processing instruction cannot contain \"?>\".");
    return adopt(xmlNewDocPI(m_state->doc, X(target), X(data)));
}

void XmlDocument::setSelectionNamespaces(const std::string &declarations)
{
    checked();
    // Every received message sets the same text: it is read once per thread.
    thread_local std::string lastText;
    thread_local std::shared_ptr<const XmlDocumentState::Namespaces> lastParsed;
    // The null test matters on a thread's first call, when an empty text would equal the empty
    // `lastText`. If parsing throws, both the cache and the document keep their earlier
    // declarations.
    if (!lastParsed || declarations != lastText) {
        lastParsed = std::make_shared<const XmlDocumentState::Namespaces>(ParseDeclarations(declarations));
        lastText = declarations;
    }
    m_state->selectionNamespaces = lastParsed;
    std::lock_guard lock(m_state->xpathLock);
    // Forces the next query to build a context with the new prefixes.
    m_state->ResetXPath();
}
