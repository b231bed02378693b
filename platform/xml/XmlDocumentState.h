#pragma once
// Internal to platform/xml: the state that every handle of one document shares, and the parser,
// writer and text helpers behind XmlNode and XmlDocument.

#include "platform/xml/XmlDocument.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A narrow string as the unsigned text that libxml2 takes.
inline const xmlChar *X(const std::string &text) { return reinterpret_cast<const xmlChar *>(text.c_str()); }

struct XmlDocumentState {
    XmlDocumentState();
    ~XmlDocumentState();
    XmlDocumentState(const XmlDocumentState &) = delete;
    XmlDocumentState &operator=(const XmlDocumentState &) = delete;

    // Replaces the libxml2 document; the old one lives on for handles that still point into it.
    void Replace(xmlDocPtr document);
    // Remembers a node that is, or may become, unattached, so that it is freed with the document.
    void Track(xmlNodePtr node) { detached.push_back(node); }
    // The XPath context for queries on `document` (this state's document or a retired one) with
    // the selection namespaces: made once and kept, as making one costs more than most queries.
    // Use it with `xpathLock` held.
    xmlXPathContextPtr XPathContext(xmlDocPtr document);
    // The selection namespaces changed: the next query makes a new context.
    void ResetXPath();

    xmlDocPtr doc = nullptr;
    std::vector<xmlDocPtr> retired;
    std::vector<xmlNodePtr> detached;
    // Shared by the documents that set the same text (every received message does).
    using Namespaces = std::vector<std::pair<std::string, std::string>>;
    std::shared_ptr<const Namespaces> selectionNamespaces;
    XmlParseError parseError;
    std::mutex xpathLock;
    xmlXPathContextPtr xpath = nullptr;
};

// Initialises libxml2 and libxslt once per process and installs the loaders that keep parsing
// off the network and away from external entities, and libxml2's allocation functions
// (XmlPageHeap.h).
void InitXmlLibraries();
// Makes libxml2 allocate through XmlPageHeap (XmlPageHeap.cpp); first in InitXmlLibraries.
void InstallXmlPageHeap();
// Whether this thread's libxml2 allocations go to the page heap now (an open scope, not suspended).
bool AllocatesFromPageHeap();

// Parses bytes by the rules of XmlDocument.h. `encoding` overrides the declared one when given.
// `dict` (from libxslt) becomes the document's dictionary when given. Null on failure, with the
// first error in `error`.
xmlDocPtr ParseXmlSafely(const std::string &bytes, const std::string &url, const char *encoding,
                         XmlParseError &error, xmlDictPtr dict = nullptr);

// The same for UTF-8 text in pieces (the text is their concatenation), whatever its declaration
// says, handed to the parser a batch at a time (no copy of the whole text): the document that
// ParseXmlSafely(text, "", "UTF-8") gives.
xmlDocPtr ParsePiecesSafely(std::span<const std::string_view> pieces, XmlParseError &error);

// The path of a local file given as a path or a "file:" address (platform/files/FileAddress.h);
// std::nullopt for an address of anything else.
std::optional<std::string> LocalPathOf(const std::string &pathOrUrl);
// The address a document read from `pathOrUrl` has, against which libxml2 and libxslt resolve
// its relative references (xsl:include, document()): a path as its "file:" address, so that the
// addresses they build from it are addresses too, whatever the folders' names hold.
std::string DocumentAddressOf(const std::string &pathOrUrl);
// Reads a local file (a path or a "file:" URL) whole; false when it is not local or unreadable.
bool ReadLocalFile(const std::string &pathOrUrl, std::string &bytes);

// The serialisation of XmlDocument.h.
std::string WriteXml(xmlNodePtr node);

// The text of a node as XmlNode::text gives it.
std::string NodeText(xmlNodePtr node);

// The qualified name of an element or attribute.
std::string QualifiedName(xmlNodePtr node);
