#pragma once
// DOM nodes over libxml2, shaped like the MSXML node calls the system makes. Text handed in and
// out is UTF-8 (`textWide` gives UTF-16 where a caller wants wide text).
//
// An `XmlNode` is a cheap handle: copies refer to the same node, and every handle keeps its whole
// document alive, as a COM reference would. A default-constructed handle is null; calling a
// method on a null handle raises `XmlError` with E_POINTER, as a null smart pointer does.
// Nodes are never freed before their document: nodes that are replaced or left unattached stay
// valid until the last handle to the document goes.
//
// Entity references are never expanded: `text` skips entity-reference nodes, and the
// serialisation (see XmlDocument.h) does not write them.
//
// Errors (invalid names, invalid XPath, a misplaced node) raise `XmlError`.

#include "platform/win/Types.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;
struct XmlDocumentState;
class XmlDocument;
class XmlNodeList;

// An error raised by a DOM call, with its HRESULT.
class XmlError : public std::runtime_error {
public:
    XmlError(HRESULT result, const std::string &reason) : std::runtime_error(reason), m_result(result) {}
    HRESULT Result() const { return m_result; }

private:
    HRESULT m_result;
};

// Node types, numbered as in the DOM.
enum class XmlNodeType {
    Element = 1,
    Attribute = 2,
    Text = 3,
    CDataSection = 4,
    EntityReference = 5,
    ProcessingInstruction = 7,
    Comment = 8,
    Document = 9,
    DocumentType = 10,
    Other = 0,
};

class XmlNode {
public:
    XmlNode() = default;

    explicit operator bool() const { return m_state != nullptr; }
    bool operator==(const XmlNode &other) const { return raw() == other.raw(); }

    XmlNodeType nodeType() const;
    // The qualified name ("xsi:type", "command"); "#text", "#cdata-section", "#comment",
    // "#document"; the target of a processing instruction.
    std::string nodeName() const;
    // Elements and attributes: the qualified name equals `name` ignoring the case of ASCII
    // letters, compared in place. False for other nodes.
    bool nameEqualsNoCase(std::string_view name) const;

    // Elements and the document: the text of every text and CDATA descendant, in document order,
    // unchanged (white space is always kept). Attributes: the value. Other nodes: their content.
    std::string text() const;
    std::u16string textWide() const;
    // Elements: replaces every child by one text node (none for ""). Other nodes: the content.
    void setText(const std::string &text);
    // Visits the value of every text, CDATA section and element attribute below this node in
    // document order (an attribute's value as `text` gives it), without copying it: where
    // `replace` returns true, the value becomes what it left in `replacement`, as setText (and
    // setAttribute) would set it.
    void replaceTexts(const std::function<bool(std::string_view value, std::string &replacement)> &replace);

    // The node as markup, by the rules in XmlDocument.h.
    std::string xml() const;

    XmlNode parentNode() const;
    XmlNode firstChild() const;
    XmlNode nextSibling() const;
    // Moves this handle to the next sibling (null after the last), as `*this = nextSibling()`
    // would, but in place: a walk over hundreds of children makes no handle copies.
    void toNextSibling();
    // A snapshot of the children, in order.
    XmlNodeList childNodes() const;
    // Appends `child` as the last child, moving it from its earlier place; returns it. A child must
    // come from the same document; a document takes at most one element and no text.
    XmlNode appendChild(const XmlNode &child);

    // Attributes of an element, looked up by qualified name; namespace declarations read as the
    // attributes "xmlns" and "xmlns:prefix". Empty when there is no such attribute.
    std::optional<std::string> getAttribute(const std::string &name) const;
    XmlNode getAttributeNode(const std::string &name) const;
    // Sets the attribute named `name` (created when missing) to `value`.
    void setAttribute(const std::string &name, const std::string &value);
    // Puts an attribute node made by `XmlDocument::createAttribute` on the element, replacing an
    // attribute of the same qualified name; attributes keep the order in which they were added.
    void setAttributeNode(const XmlNode &attribute);
    // Attribute nodes of an element in order (namespace declarations of parsed documents excluded).
    XmlNodeList attributes() const;

    // XPath 1.0 from this node, with the prefixes of the document's selection namespaces
    // (`XmlDocument::setSelectionNamespaces`). An expression that is not a node set raises.
    XmlNode selectSingleNode(std::string_view path) const;
    XmlNodeList selectNodes(const std::string &path) const;

    XmlDocument ownerDocument() const;

protected:
    XmlNode(std::shared_ptr<XmlDocumentState> state, _xmlNode *node, bool isDocument = false)
        : m_state(std::move(state)), m_node(node), m_isDocument(isDocument)
    {
    }
    _xmlNode *raw() const;
    _xmlNode *checked() const;
    _xmlNode *checkedElement() const;
    XmlNode wrap(_xmlNode *node) const;

    std::shared_ptr<XmlDocumentState> m_state;
    _xmlNode *m_node = nullptr;
    bool m_isDocument = false;

    friend class XmlDocument;
    friend struct XmlDocumentState;
    friend class XslTemplate;
};

class XmlNodeList {
public:
    XmlNodeList() = default;
    explicit XmlNodeList(std::vector<XmlNode> nodes) : m_nodes(std::move(nodes)) {}

    long length() const { return static_cast<long>(m_nodes.size()); }
    // Null when the index is out of range.
    XmlNode item(long index) const;

    auto begin() const { return m_nodes.begin(); }
    auto end() const { return m_nodes.end(); }

private:
    std::vector<XmlNode> m_nodes;
};
