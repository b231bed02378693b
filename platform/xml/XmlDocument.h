#pragma once
// An XML document over libxml2 and libxslt, shaped like the MSXML DOM document the system calls:
// create nodes, load a file or a string, select with XPath and registered prefixes, serialise,
// and transform with an XSL stylesheet. A document is a node (XmlNode.h): a cheap handle that is
// null until `Create`, `load` or `loadXML` gives it content.
//
// Parsing (load, loadXML, and every document an XSL transformation reads):
//  - synchronous and never validating;
//  - never touches the network, never loads a DTD or an external entity (parameter or general),
//    never substitutes an entity beyond the predefined ones and character references; a
//    DOCTYPE is accepted and ignored, entity references stay unexpanded nodes;
//  - white space is always kept;
//  - a leading XML declaration becomes the processing instruction "xml" whose data is the
//    declaration's text as written (for example "version='1.0' encoding='ISO-8859-1'"), the
//    first child of the document, as a built document holds it.
//
// Serialisation (`xml`), exactly:
//  - The document: its children in order, one line feed between two written children, nothing
//    after the last one (so the text ends with the document element's end tag).
//  - Element: "<" name, then each namespace declaration of a parsed element as ` xmlns="uri"` or
//    ` xmlns:p="uri"`, then each attribute in the order added as ` name="value"`; then "/>" when
//    the element has no child nodes, else ">" children "</" name ">". No white space is added.
//  - Attribute values: & < > " tab LF CR as "&amp;" "&lt;" "&gt;" "&quot;" "&#9;" "&#10;" "&#13;".
//  - Text: & < > as "&amp;" "&lt;" "&gt;", CR as "&#13;"; other characters as they are.
//  - CDATA: "<![CDATA[" text "]]>"; comment "<!--" text "-->"; processing instruction
//    "<?" target " " data "?>" ("<?" target "?>" with empty data).
//  - DOCTYPE and entity-reference nodes are not written.
//  - The encoding is the `encoding` of an "xml" processing instruction that is the document's first
//    child. When that names anything but UTF-8 (ISO-8859-1 in this system), every character outside
//    ASCII in text, CDATA and attribute values is written as a decimal character reference ("é" as
//    "&#233;", "中" as "&#20013;"; in CDATA the section is closed around it), so the text is plain
//    ASCII: valid in the declared encoding and valid UTF-8 at once, and nothing is lost. Names,
//    comments and processing instructions that hold characters outside ASCII cannot be written so
//    and raise XmlError. Without such a declaration, or with UTF-8, the text is UTF-8 as it is.
//  - Bytes that are not UTF-8 and characters that XML 1.0 does not allow are written as U+FFFD.

#include "platform/xml/XmlNode.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

class XslTemplate;
struct _xmlDoc;

// What the last load or loadXML reported; errorCode 0 when it succeeded.
struct XmlParseError {
    long errorCode = 0;
    std::string reason;
    long line = 0;
    long linepos = 0;
};

class XmlDocument : public XmlNode {
public:
    XmlDocument() = default;
    // A new, empty document.
    static XmlDocument Create();

    // Replaces the content with the file's; the encoding is the one the file declares (UTF-8 when
    // none). Only local paths are read. False, with `parseError` set, when it does not load; the
    // content is then empty.
    bool load(const std::string &path);
    // Replaces the content with the parsed text, which is UTF-8 whatever its declaration says.
    bool loadXML(const std::string &text);
    // The same for text held in pieces, whose concatenation is the text: parsed a batch at a time,
    // never copied whole, with the content and the errors that loadXML of the whole text gives.
    bool loadXML(std::span<const std::string_view> pieces);
    // As `load` with the file's bytes already in memory (the declared encoding counts); `path`
    // names the file they are the contents of.
    bool loadBytes(const std::string &bytes, const std::string &path);
    XmlParseError parseError() const;

    XmlNode documentElement() const;
    XmlNode createElement(const std::string &name);
    XmlNode createAttribute(const std::string &name);
    XmlNode createTextNode(const std::string &text);
    XmlNode createProcessingInstruction(const std::string &target, const std::string &data);

    // The prefixes that XPath queries on this document may use, as MSXML's "SelectionNamespaces"
    // text: declarations such as "xmlns:QRVL='C' xmlns:xsi='http://...'" separated by white space,
    // values in single or double quotes. A default declaration ("xmlns='...'") is accepted and
    // unused (XPath 1.0 has no default namespace). Malformed text raises and keeps the old prefixes.
    void setSelectionNamespaces(const std::string &declarations);

    // Transforms this document with an XSL stylesheet document and returns the result as UTF-8
    // text, serialised by the stylesheet's xsl:output (method, indentation; the declaration or
    // the HTML meta element names its encoding as written, the bytes are UTF-8). The
    // transformation may read local files (xsl:include, xsl:import, document()) but never writes
    // a file, creates a folder or uses the network. A stylesheet that does not compile or a
    // transformation that fails raises XmlError with libxslt's reason.
    std::string transformNode(const XmlDocument &stylesheet) const;
    // The same without copying this document first, for a document that only the caller uses and
    // needs no more: its content is taken for the transformation and it is left empty (handles
    // into the old content stay valid until the document goes).
    std::string transformAndDiscard(const XmlDocument &stylesheet);
    // The same with a compiled stylesheet (XslTemplate.h).
    std::string transformAndDiscard(XslTemplate &stylesheet);
    // The same, handing the result's text to `write` in pieces as it is serialised, never whole.
    // Nothing is written when the transformation fails (XmlError). False when `write` returned
    // false, which ends the serialisation.
    bool transformAndDiscard(XslTemplate &stylesheet, const std::function<bool(std::string_view)> &write);

private:
    explicit XmlDocument(std::shared_ptr<XmlDocumentState> state);
    bool parse(const std::string &bytes, const std::string &url, const char *encoding);
    // Takes what a parse gave (null: nothing, the content then empty) with its errors.
    bool adoptParsed(_xmlDoc *parsed, const XmlParseError &error);
    XmlNode adopt(_xmlNode *node);
    // Takes the content out for a transformation (see transformAndDiscard).
    _xmlDoc *takeForTransform();

    friend class XmlNode;
};
