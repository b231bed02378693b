/*
 * Works on libxml2 trees through shared handles: reads and replaces text, manages attributes,
 * moves nodes, and runs XPath queries. A handle is first resolved to a libxml2 pointer by `raw`,
 * `checked` or `checkedElement`, and nodes found from there go back out through `wrap`, which
 * passes on the same document state. Children removed by `setText` and attributes displaced by
 * `setAttributeNode` are handed to that state's `Track` instead of being freed, because other
 * handles may still point at them. Queries share one XPath context per state under `xpathLock`,
 * while compiled expressions are kept per thread. A plain "//name" asked of `selectSingleNode`
 * skips XPath and walks the tree.
 */
#include "platform/xml/XmlDocumentState.h"

#include "platform/win/TextConversion.h"
#include "platform/xml/XmlPageHeap.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Attributes are left out although libxml2 gives them children too (the text nodes of the value),
// so `firstChild`, `childNodes` and `appendChild` do not treat them as parents.
bool IsContainer(xmlNodePtr node)
{
    return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE;
}

// Recurses once per level of element nesting. Comments, processing instructions and entity
// references add nothing; an entity reference's `children` points at the entity's declaration, so
// it must not be entered. For example `<a>x<b>y</b><!--c-->z</a>` gives "xyz".
void AppendText(xmlNodePtr node, std::string &out)
{
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if (child->content != nullptr)
                out += reinterpret_cast<const char *>(child->content);
        } else if (child->type == XML_ELEMENT_NODE) {
            AppendText(child, out);
        }
    }
}

// Appends `child` (unattached) as the last child of `parent`, without merging text nodes.
void LinkLast(xmlNodePtr parent, xmlNodePtr child)
{
    // Linked by hand because xmlAddChild may merge a text node into its neighbour and free it,
    // which would leave handles to it dangling. The child's old links are overwritten unread, so a
    // node that has a parent must be unlinked first.
    child->parent = parent;
    child->prev = parent->last;
    child->next = nullptr;
    if (parent->last != nullptr)
        parent->last->next = child;
    else
        parent->children = child;
    parent->last = child;
}

// The view borrows the node's own memory, so it holds only while that string is neither changed
// nor freed. Null reads as empty text.
std::string_view View(const xmlChar *text)
{
    return text != nullptr ? std::string_view(reinterpret_cast<const char *>(text)) : std::string_view();
}

bool SameText(std::string_view a, std::string_view b) { return a == b; }

// Equal but for the case of ASCII letters (names are compared so; other bytes must be equal).
bool SameTextNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61). The same bit also separates
        // characters that are not letters, such as '[' (0x5B) and '{' (0x7B), so a differing pair
        // counts as equal only when the result lies between 'a' and 'z'.
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        const unsigned char lower = x | 0x20;
        if (x != y && ((y | 0x20) != lower || lower < 'a' || lower > 'z'))
            return false;
    }
    return true;
}

// The qualified name of an element or attribute ("prefix:name" or "name") equals `name`, the texts
// compared by `same`; no copy of the name is made (a table's every cell is asked).
bool QualifiedNameIs(xmlNodePtr node, std::string_view name, bool (*same)(std::string_view, std::string_view))
{
    const std::string_view local = View(node->name);
    // A default namespace has a node in `ns` but no prefix, so the qualified name is then the
    // local name alone.
    if (node->ns == nullptr || node->ns->prefix == nullptr)
        return same(name, local);
    const std::string_view prefix = View(node->ns->prefix);
    // The length is tested first, which keeps the index of the colon in range. For "xsi:type" it
    // is 3 + 1 + 4 = 8, with the colon at index 3.
    return name.size() == prefix.size() + 1 + local.size() && name[prefix.size()] == ':' &&
           same(name.substr(0, prefix.size()), prefix) && same(name.substr(prefix.size() + 1), local);
}

// Compares the prefix as written, not the namespace address. Namespace declarations are kept in
// `nsDef` and not in `properties`, so "xmlns" is not found here; `getAttribute` looks for those
// itself.
xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string &name)
{
    for (xmlAttrPtr attr = element->properties; attr != nullptr; attr = attr->next)
        if (QualifiedNameIs(reinterpret_cast<xmlNodePtr>(attr), name, SameText))
            return attr;
    return nullptr;
}

// Replaces an attribute's value by one literal text (no entity parsing).
void SetAttributeValue(xmlAttrPtr attr, const std::string &value)
{
    // The old value's nodes are freed at once and not tracked, since `firstChild` and `childNodes`
    // hand out no handles to them. A view of the old value ends here.
    if (attr->children != nullptr)
        xmlFreeNodeList(attr->children);
    // Cleared before the allocation, so that a failure leaves an attribute without a value and not
    // one pointing at freed nodes.
    attr->children = attr->last = nullptr;
    xmlNodePtr text = xmlNewDocText(attr->doc, X(value));
    if (text == nullptr)
        throw XmlError(E_OUTOFMEMORY, "Out of memory.");
    // The cast works because xmlAttr begins with the same fields as xmlNode, including the links
    // that `LinkLast` sets.
    LinkLast(reinterpret_cast<xmlNodePtr>(attr), text);
}

// `data` is the `reason` string of the running `selectNodes`. Only the first message is kept, and
// its trailing line feeds are cut because the path is appended after it.
void CollectXPathError(void *data, xmlErrorPtr error)
{
    auto *reason = static_cast<std::string *>(data);
    if (reason->empty() && error != nullptr && error->message != nullptr) {
        *reason = error->message;
        while (!reason->empty() && reason->back() == '\n')
            reason->pop_back();
    }
}

// The compiled expressions this thread has used, by their text. Queries come from a small set of
// fixed texts, so they are compiled once; the set is emptied should it ever grow large.
class CCompiledXPaths {
public:
    // Runs when the thread ends, as the one instance is `thread_local`.
    ~CCompiledXPaths() { Clear(); }
    // The cache keeps ownership: the caller must not free the expression, and may use it only
    // until the next call, which can empty the cache. The path's text alone is a sufficient key,
    // because prefixes are resolved against the context at evaluation, not at compilation.
    xmlXPathCompExprPtr Get(xmlXPathContextPtr context, const std::string &path)
    {
        const auto found = m_compiled.find(path);
        if (found != m_compiled.end())
            return found->second;
        xmlXPathCompExprPtr compiled = xmlXPathCtxtCompile(context, X(path));
        // Failures are not stored, so an invalid path is compiled again, and its error reported
        // again, each time it is used.
        if (compiled == nullptr)
            return nullptr;
        // Emptied before the new entry goes in, so the expression about to be returned survives.
        // With 1024 entries held, the next new path leaves a set of one.
        if (m_compiled.size() >= kMaximum)
            Clear();
        m_compiled.emplace(path, compiled);
        return compiled;
    }

private:
    static constexpr std::size_t kMaximum = 1024;
    void Clear()
    {
        for (const auto &entry : m_compiled)
            xmlXPathFreeCompExpr(entry.second);
        m_compiled.clear();
    }
    std::unordered_map<std::string, xmlXPathCompExprPtr> m_compiled;
};

xmlXPathCompExprPtr CompiledXPath(xmlXPathContextPtr context, const std::string &path)
{
    // One set per thread needs no lock. `xpathLock` would not protect a common one, as it belongs
    // to a single document and threads may query different documents together.
    thread_local CCompiledXPaths compiled;
    return compiled.Get(context, path);
}

} // namespace

std::string NodeText(xmlNodePtr node)
{
    std::string out;
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
        AppendText(node, out);
        break;
    // A parsed value can be several nodes, with entity references between pieces of text; the
    // pieces are joined and the references skipped.
    case XML_ATTRIBUTE_NODE:
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
            if (child->type == XML_TEXT_NODE && child->content != nullptr)
                out += reinterpret_cast<const char *>(child->content);
        break;
    default:
        if (node->content != nullptr)
            out = reinterpret_cast<const char *>(node->content);
    }
    return out;
}

_xmlNode *XmlNode::raw() const
{
    if (!m_state)
        return nullptr;
    // A document handle stores no pointer and reads `doc` each time, so it follows a later load to
    // the new content. Other handles keep pointing at their own node, even in a replaced document.
    return m_isDocument ? reinterpret_cast<xmlNodePtr>(m_state->doc) : m_node;
}

// Raises for a default-constructed handle and also for a document that has no content yet, since
// `raw` gives null for both.
_xmlNode *XmlNode::checked() const
{
    xmlNodePtr node = raw();
    if (node == nullptr)
        throw XmlError(E_POINTER, "The node is null.");
    return node;
}

_xmlNode *XmlNode::checkedElement() const
{
    // The null test comes first, so a null handle raises E_POINTER and only an existing node of
    // another type raises E_NOINTERFACE.
    xmlNodePtr node = checked();
    if (node->type != XML_ELEMENT_NODE)
        throw XmlError(E_NOINTERFACE, "The node is not an element.");
    return node;
}

XmlNode XmlNode::wrap(_xmlNode *node) const
{
    if (node == nullptr)
        return XmlNode();
    // A document node becomes a document handle, which leaves `m_node` null because `raw` takes
    // the pointer from the state.
    if (node->type == XML_DOCUMENT_NODE)
        return XmlNode(m_state, nullptr, true);
    return XmlNode(m_state, node);
}

XmlNodeType XmlNode::nodeType() const
{
    switch (checked()->type) {
    case XML_ELEMENT_NODE:
        return XmlNodeType::Element;
    case XML_ATTRIBUTE_NODE:
        return XmlNodeType::Attribute;
    case XML_TEXT_NODE:
        return XmlNodeType::Text;
    case XML_CDATA_SECTION_NODE:
        return XmlNodeType::CDataSection;
    case XML_ENTITY_REF_NODE:
        return XmlNodeType::EntityReference;
    case XML_PI_NODE:
        return XmlNodeType::ProcessingInstruction;
    case XML_COMMENT_NODE:
        return XmlNodeType::Comment;
    case XML_DOCUMENT_NODE:
        return XmlNodeType::Document;
    // libxml2 gives a DOCTYPE its own type, XML_DTD_NODE, numbered differently from the DOM's 10,
    // so the types are mapped by name and not cast.
    case XML_DTD_NODE:
        return XmlNodeType::DocumentType;
    default:
        return XmlNodeType::Other;
    }
}

std::string XmlNode::nodeName() const
{
    xmlNodePtr node = checked();
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        return QualifiedName(node);
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    case XML_DOCUMENT_NODE:
        return "#document";
    default:
        return node->name != nullptr ? reinterpret_cast<const char *>(node->name) : "";
    }
}

bool XmlNode::nameEqualsNoCase(std::string_view name) const
{
    xmlNodePtr node = checked();
    return (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) &&
           QualifiedNameIs(node, name, SameTextNoCase);
}

std::string XmlNode::text() const { return NodeText(checked()); }

std::u16string XmlNode::textWide() const
{
    // Most elements hold one text node: its content is converted as it stands, without a copy.
    const xmlNodePtr node = checked();
    // Restricted to elements; attributes and the document take the general way through `text`, as
    // does an element with several children or none.
    const xmlNodePtr child = node->type == XML_ELEMENT_NODE ? node->children : nullptr;
    if (child != nullptr && child->next == nullptr && child->type == XML_TEXT_NODE && child->content != nullptr)
        return Utf8ToUtf16(reinterpret_cast<const char *>(child->content));
    return Utf8ToUtf16(text());
}

void XmlNode::setText(const std::string &text)
{
    xmlNodePtr node = checked();
    switch (node->type) {
    case XML_ELEMENT_NODE: {
        // Unlinking moves `node->children` on to the next child, which is what ends the loop. Each
        // child is tracked because handles to it may exist.
        while (xmlNodePtr child = node->children) {
            xmlUnlinkNode(child);
            m_state->Track(child);
        }
        // With empty text the element stays without children, so it is written as "/>".
        if (!text.empty()) {
            xmlNodePtr textNode = xmlNewDocText(node->doc, X(text));
            if (textNode == nullptr)
                throw XmlError(E_OUTOFMEMORY, "Out of memory.");
            LinkLast(node, textNode);
        }
        break;
    }
    case XML_ATTRIBUTE_NODE:
        SetAttributeValue(reinterpret_cast<xmlAttrPtr>(node), text);
        break;
    case XML_DOCUMENT_NODE:
        throw XmlError(E_FAIL, "The text of a document cannot be set.");
    default:
        // xmlNodeSetContent parses entity references only for elements and attributes, both
        // handled above, so here "&amp;" stays five literal characters.
        xmlNodeSetContent(node, X(text));
    }
}

void XmlNode::replaceTexts(const std::function<bool(std::string_view, std::string &)> &replace)
{
    xmlNodePtr top = checked();
    const auto content = [](xmlNodePtr node) {
        return node->content != nullptr ? std::string_view(reinterpret_cast<const char *>(node->content))
                                        : std::string_view();
    };
    std::string replacement;
    std::string joined;
    // Starts at the children, so the attributes of the top node itself are not visited, and a top
    // node that is neither an element nor a document has nothing to visit.
    for (xmlNodePtr node = IsContainer(top) ? top->children : nullptr; node != nullptr;) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            // Emptied before each call, so a callback that returns true without writing anything
            // sets an empty value.
            replacement.clear();
            if (replace(content(node), replacement))
                xmlNodeSetContent(node, X(replacement));
        } else if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
                xmlNodePtr only = attr->children;
                // A lone text node is shown to the callback directly. A value with no node, or
                // with entity references among its text, is first joined in `joined`.
                const bool single = only != nullptr && only->next == nullptr && only->type == XML_TEXT_NODE;
                if (!single)
                    joined = NodeText(reinterpret_cast<xmlNodePtr>(attr));
                replacement.clear();
                // The view passed to the callback is valid only during the call, as
                // SetAttributeValue then frees the node it points into. The attribute itself stays
                // in place, so the loop can still follow `attr->next`.
                if (replace(single ? content(only) : std::string_view(joined), replacement))
                    SetAttributeValue(attr, replacement);
            }
        }
        // On in document order: into an element, else to the next node up the tree.
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            node = node->children;
            continue;
        }
        // Climbs until a node has a following sibling, and stops at `top` so that the walk never
        // reaches that node's own siblings. In `<r><a><b/></a><c/></r>` with r as top, b climbs to
        // a and goes on to c; c climbs to r and the walk ends.
        while (node != top && node->next == nullptr)
            node = node->parent;
        node = node != top ? node->next : nullptr;
    }
}

std::string XmlNode::xml() const { return WriteXml(checked()); }

XmlNode XmlNode::parentNode() const
{
    xmlNodePtr node = checked();
    // libxml2 stores the owning element as an attribute's parent, but in the DOM an attribute has
    // no parent node.
    return node->type == XML_ATTRIBUTE_NODE ? XmlNode() : wrap(node->parent);
}

XmlNode XmlNode::firstChild() const
{
    xmlNodePtr node = checked();
    return IsContainer(node) ? wrap(node->children) : XmlNode();
}

XmlNode XmlNode::nextSibling() const
{
    xmlNodePtr node = checked();
    // An attribute's `next` is the element's next attribute, which is not a sibling in the DOM.
    return node->type == XML_ATTRIBUTE_NODE ? XmlNode() : wrap(node->next);
}

void XmlNode::toNextSibling()
{
    xmlNodePtr node = checked();
    // A document handle must become null here: `raw` ignores `m_node` for it, so changing that
    // pointer would leave the handle where it was and a loop would not end.
    xmlNodePtr next =
        node->type == XML_ATTRIBUTE_NODE || node->type == XML_DOCUMENT_NODE ? nullptr : node->next;
    if (next == nullptr) {
        *this = XmlNode();
        return;
    }
    // Only the pointer changes. The shared state is kept, so no reference count is touched.
    m_node = next;
}

XmlNodeList XmlNode::childNodes() const
{
    xmlNodePtr node = checked();
    std::vector<XmlNode> nodes;
    if (IsContainer(node))
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
            nodes.push_back(wrap(child));
    return XmlNodeList(std::move(nodes));
}

XmlNode XmlNode::appendChild(const XmlNode &child)
{
    xmlNodePtr parent = checked();
    xmlNodePtr node = child.checked();
    // The same state is not enough: after a reload a handle may still point into the replaced
    // document, which has the same state but another `doc`.
    if (child.m_state != m_state || node->doc != parent->doc)
        throw XmlError(E_INVALIDARG, "The node belongs to another document.");
    if (!IsContainer(parent) || node->type == XML_ATTRIBUTE_NODE || node->type == XML_DOCUMENT_NODE)
        throw XmlError(E_FAIL, "This node cannot take that child.");
    // Starts at the parent itself, so appending a node to itself is refused along with appending
    // it below one of its descendants.
    for (xmlNodePtr up = parent; up != nullptr; up = up->parent)
        if (up == node)
            throw XmlError(E_FAIL, "A node cannot become its own descendant.");
    if (parent->type == XML_DOCUMENT_NODE) {
        // `root != node` lets the existing root element be appended again, which moves it behind
        // the document's other children. Comments and processing instructions may be added freely.
        xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE ||
            (node->type == XML_ELEMENT_NODE && root != nullptr && root != node))
            throw XmlError(E_FAIL, "A document takes one element and no text.");
    }
    // Repairs the links of the old parent and siblings, which `LinkLast` would otherwise leave
    // pointing at the moved node.
    if (node->parent != nullptr)
        xmlUnlinkNode(node);
    LinkLast(parent, node);
    return child;
}

std::optional<std::string> XmlNode::getAttribute(const std::string &name) const
{
    xmlNodePtr element = checkedElement();
    if (xmlAttrPtr attr = FindAttribute(element, name))
        return NodeText(reinterpret_cast<xmlNodePtr>(attr));
    // Only declarations on this element count, not inherited ones. `<a xmlns:p="u">` answers
    // "xmlns:p" with "u".
    for (xmlNsPtr ns = element->nsDef; ns != nullptr; ns = ns->next) {
        std::string declared = ns->prefix != nullptr
                                   ? "xmlns:" + std::string(reinterpret_cast<const char *>(ns->prefix))
                                   : "xmlns";
        if (declared == name)
            return ns->href != nullptr ? reinterpret_cast<const char *>(ns->href) : "";
    }
    // Lets a caller tell a missing attribute from one whose value is "".
    return std::nullopt;
}

XmlNode XmlNode::getAttributeNode(const std::string &name) const
{
    return wrap(reinterpret_cast<xmlNodePtr>(FindAttribute(checkedElement(), name)));
}

void XmlNode::setAttribute(const std::string &name, const std::string &value)
{
    xmlNodePtr element = checkedElement();
    if (xmlAttrPtr attr = FindAttribute(element, name)) {
        // An existing attribute keeps its node and its place in the order; only its value changes.
        SetAttributeValue(attr, value);
        return;
    }
    setAttributeNode(ownerDocument().createAttribute(name));
    // Looked up again because the handle from `createAttribute` was passed straight on; by now the
    // new node is on the element.
    SetAttributeValue(FindAttribute(element, name), value);
}

void XmlNode::setAttributeNode(const XmlNode &attribute)
{
    xmlNodePtr element = checkedElement();
    xmlNodePtr attr = attribute.checked();
    if (attribute.m_state != m_state || attr->doc != element->doc || attr->type != XML_ATTRIBUTE_NODE)
        throw XmlError(E_INVALIDARG, "The node is not an attribute of this document.");
    // Must come before the two tests below: an attribute already in place would be refused as
    // belonging to an element, or be found as its own predecessor and unlinked.
    if (attr->parent == element)
        return;
    if (attr->parent != nullptr)
        throw XmlError(E_FAIL, "The attribute belongs to another element.");
    // The displaced attribute is tracked for handles that still refer to it. Its replacement goes
    // to the end of the list, not to the old position.
    if (xmlAttrPtr old = FindAttribute(element, QualifiedName(attr))) {
        xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(old));
        m_state->Track(reinterpret_cast<xmlNodePtr>(old));
    }
    auto *added = reinterpret_cast<xmlAttrPtr>(attr);
    added->parent = element;
    added->next = nullptr;
    added->prev = nullptr;
    if (element->properties == nullptr) {
        element->properties = added;
        return;
    }
    // libxml2 keeps no pointer to an element's last attribute, so the end is found by walking.
    xmlAttrPtr last = element->properties;
    while (last->next != nullptr)
        last = last->next;
    last->next = added;
    added->prev = last;
}

XmlNodeList XmlNode::attributes() const
{
    xmlNodePtr node = checked();
    std::vector<XmlNode> nodes;
    // Nodes other than elements give an empty list and do not raise.
    if (node->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next)
            nodes.push_back(wrap(reinterpret_cast<xmlNodePtr>(attr)));
    return XmlNodeList(std::move(nodes));
}

XmlNodeList XmlNode::selectNodes(const std::string &path) const
{
    xmlNodePtr node = checked();
    InitXmlLibraries();
    // The compiled expression, the document's context and the objects its cache keeps outlive a
    // page that may be asking (XmlPageHeap.h).
    const XmlPageHeap::Suspension kept;
    std::string reason;
    xmlXPathObjectPtr result = nullptr;
    {
        // The context is shared by every handle of the document, and the fields set below belong
        // to this one query, so the lock covers the evaluation as well.
        std::lock_guard lock(m_state->xpathLock);
        xmlXPathContextPtr context = m_state->XPathContext(node->doc);
        // Relative paths such as "item" or "../item" start from this node.
        context->node = node;
        // Puts back the values of a fresh context, as an earlier query may have left its own size
        // and position in the reused one.
        context->contextSize = -1;
        context->proximityPosition = -1;
        context->error = CollectXPathError;
        context->userData = &reason;
        if (xmlXPathCompExprPtr compiled = CompiledXPath(context, path))
            result = xmlXPathCompiledEval(compiled, context);
        // `reason` is a local variable, so the context that outlives this call must not keep its
        // address.
        context->userData = nullptr;
    }
    // Reached when the path does not compile and when evaluation fails, for instance on a prefix
    // that is not registered.
    if (result == nullptr)
        throw XmlError(E_FAIL, reason.empty() ? "Invalid XPath expression: " + path : reason + ": " + path);
    // An expression such as "count(//a)" is valid but yields a number; the result is freed before
    // raising.
    if (result->type != XPATH_NODESET) {
        xmlXPathFreeObject(result);
        throw XmlError(E_FAIL, "The expression does not select nodes: " + path);
    }
    std::vector<XmlNode> nodes;
    if (xmlNodeSetPtr set = result->nodesetval) {
        // Evaluation does not promise document order, and `selectSingleNode` relies on the first
        // item being the first in the document.
        xmlXPathNodeSetSort(set);
        for (int i = 0; i < set->nodeNr; ++i)
            if (set->nodeTab[i]->type != XML_NAMESPACE_DECL)
                nodes.push_back(wrap(set->nodeTab[i]));
    }
    // Frees the result and its set, while the selected nodes remain in their document.
    xmlXPathFreeObject(result);
    return XmlNodeList(std::move(nodes));
}

namespace {

// The name of a path "//name" with a plain ASCII name (no prefix, no step or predicate after it);
// null for any other path.
std::string_view PlainDescendantName(std::string_view path)
{
    if (path.size() < 3 || path[0] != '/' || path[1] != '/')
        return {};
    const auto isStart = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    if (!isStart(path[2]))
        return {};
    for (std::size_t i = 3; i < path.size(); ++i) {
        const char c = path[i];
        if (!isStart(c) && !std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '.')
            return {};
    }
    return path.substr(2);
}

// The name (interned in the document's dictionary or not) equals `wanted`.
bool NameEquals(const xmlChar *name, std::string_view wanted)
{
    // The first letters differ for most elements a walk passes: no call is made for them.
    return name != nullptr && !wanted.empty() && name[0] == static_cast<xmlChar>(wanted[0]) &&
           std::strncmp(reinterpret_cast<const char *>(name), wanted.data(), wanted.size()) == 0 &&
           name[wanted.size()] == 0;
}

// The first element of `name` in no namespace under `root`, in document order: what XPath's
// "//name" selects first. Entity references and the DTD are not entered, as XPath does not.
xmlNodePtr FirstElementNamed(xmlNodePtr root, std::string_view name)
{
    xmlNodePtr node = root->children;
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            // An unprefixed name in XPath 1.0 means no namespace, so an element under a default
            // declaration such as `<a xmlns="u">` must not match.
            if (node->ns == nullptr && NameEquals(node->name, name))
                return node;
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        // With no child to enter and no sibling left, climbs to the nearest ancestor that has a
        // following sibling. Coming back to `root` means the whole tree has been passed.
        while (node != nullptr && node->next == nullptr) {
            node = node->parent;
            if (node == root)
                return nullptr;
        }
        if (node != nullptr)
            node = node->next;
    }
    return nullptr;
}

} // namespace

XmlNode XmlNode::selectSingleNode(std::string_view path) const
{
    // The messages look up their fields by "//name" in every received document: walking to the
    // first match costs a fraction of evaluating the whole node set and sorting it.
    if (const std::string_view name = PlainDescendantName(path); !name.empty()) {
        xmlNodePtr node = checked();
        // A path that begins with "//" starts at the document whichever node it is asked of, so
        // the walk begins there and not at `node`.
        if (node->doc != nullptr)
            return wrap(FirstElementNamed(reinterpret_cast<xmlNodePtr>(node->doc), name));
    }
    // An empty result becomes a null handle through `item`.
    return selectNodes(std::string(path)).item(0);
}

XmlDocument XmlNode::ownerDocument() const
{
    // Called only to raise on a null handle; the document handle returned needs just the state.
    checked();
    return XmlDocument(m_state);
}

XmlNode XmlNodeList::item(long index) const
{
    // The range is tested on the signed index before the cast, so -1 gives a null handle and not a
    // huge position.
    return index >= 0 && index < length() ? m_nodes[static_cast<std::size_t>(index)] : XmlNode();
}
