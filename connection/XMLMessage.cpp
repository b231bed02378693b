/*
 * Supplies what the message objects share: choosing a build or parse method by server version,
 * running it through a stored member pointer, and reading or writing the message's DOM document.
 * The ForVersion functions only pick a variant; CreateXML and ReadXML run whatever has been stored
 * with the setters, so the variant must be set first. Field reads pass from FindElement through
 * SelectNode to SelectFirst, starting at m_document. SerialiseDocument runs CreateXML before it
 * takes the document's text.
 */
#include "connection/XMLMessage.h"

#include "core/Logger.h"

#include <cctype>

namespace {

constexpr const char *kDeclaration = "version='1.0' encoding='ISO-8859-1'";

int MajorVersion(const std::string &version)
{
    int major = 0;
    for (char c : version) {
        // The bound is tested before the multiplication: at most 100000 still takes one more
        // digit, so the result stays within 1000009 and a long run of digits cannot overflow the
        // int.
        if (!std::isdigit(static_cast<unsigned char>(c)) || major > 100000)
            break;
        major = major * 10 + (c - '0');
    }
    return major;
}

template <typename Variant>
Variant VariantForVersion(const std::string &version, Variant v11_0, Variant v11_1, Variant v12,
                          Variant plain)
{
    if (version == "11.0")
        return v11_0;
    if (version == "11.1")
        return v11_1;
    // "11.2" and "11.0.1" match neither string above and have major number 11, so they take the
    // plain variant; "12.5" gives 12 and takes v12, and a text without leading digits gives 0.
    return MajorVersion(version) >= 12 ? v12 : plain;
}

// "//" and the name: the first element of that name anywhere in the document. Made in this
// thread's own buffer (valid until its next call), as a message reads every field this way.
const char *DescendantPath(const char *name)
{
    thread_local std::string path;
    path.assign("//").append(name);
    return path.c_str();
}

} // namespace

// A call through a member pointer to a virtual method is still dispatched virtually, so a pointer
// to CXMLMessage::BuildXML12 reaches the derived class's override.
bool CXMLMessage::CreateXML() { return m_buildVariant != nullptr && (this->*m_buildVariant)(); }

bool CXMLMessage::ReadXML() { return m_parseVariant != nullptr && (this->*m_parseVariant)(); }

void CXMLMessage::ToString(std::string &) {}

// The versioned defaults forward to the virtual BuildXML, so a message with one layout for all
// servers overrides that alone. The parse methods below follow the same pattern.
bool CXMLMessage::BuildXML11_0() { return BuildXML(); }
bool CXMLMessage::BuildXML11_1() { return BuildXML(); }
bool CXMLMessage::BuildXML12() { return BuildXML(); }
bool CXMLMessage::BuildXML() { return true; }
bool CXMLMessage::ParseXML11_0() { return ParseXML(); }
bool CXMLMessage::ParseXML11_1() { return ParseXML(); }
bool CXMLMessage::ParseXML12() { return ParseXML(); }
bool CXMLMessage::ParseXML() { return true; }

CXMLMessage::BuildVariant CXMLMessage::BuildVariantForVersion(const std::string &version)
{
    return VariantForVersion<BuildVariant>(version, &CXMLMessage::BuildXML11_0, &CXMLMessage::BuildXML11_1,
                                           &CXMLMessage::BuildXML12, &CXMLMessage::BuildXML);
}

CXMLMessage::ParseVariant CXMLMessage::ParseVariantForVersion(const std::string &version)
{
    return VariantForVersion<ParseVariant>(version, &CXMLMessage::ParseXML11_0, &CXMLMessage::ParseXML11_1,
                                           &CXMLMessage::ParseXML12, &CXMLMessage::ParseXML);
}

bool CXMLMessage::AddAttribute(const XmlNode &element, const std::string &name, const std::string &value)
{
    if (!element || name.empty())
        return false;
    XmlNode attribute = element.ownerDocument().createAttribute(name);
    attribute.setText(value);
    // The parameter is const, so the attribute is set through a temporary copy; this relies on a
    // copied XmlNode naming the same DOM node.
    XmlNode(element).setAttributeNode(attribute);
    return true;
}

XmlNode CXMLMessage::CreateChildElement(const XmlNode &parent, const std::string &name,
                                        const std::string &text, const std::string &attributeName,
                                        const std::string &attributeValue)
{
    if (!parent || name.empty())
        return XmlNode();
    XmlNode element;
    // Only the creation is guarded: an invalid name gives a null node, while an error from the
    // later steps goes on to the caller.
    try {
        element = parent.ownerDocument().createElement(name);
    } catch (const XmlError &) {
        return XmlNode();
    }
    if (!text.empty())
        element.setText(text);
    if (!attributeName.empty())
        AddAttribute(element, attributeName, attributeValue);
    // Attached last, so an error raised while the element is being filled leaves the parent
    // unchanged.
    XmlNode(parent).appendChild(element);
    return element;
}

bool CXMLMessage::AddChildElement(const XmlNode &parent, const std::string &name, const std::string &text,
                                  const std::string &attributeName, const std::string &attributeValue)
{
    CreateChildElement(parent, name, text, attributeName, attributeValue);
    return true;
}

bool CXMLMessage::IsTextTrue(const XmlNode &node)
{
    if (!node)
        return false;
    std::string text = node.text();
    // The cast matters for ISO-8859-1 letters above 127, since std::tolower is undefined for
    // negative values. Blanks are not trimmed: "TRUE" passes, " true" and "1" do not.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text == "true";
}

bool CXMLMessage::GetAttributeText(const XmlNode &element, const std::string &name, std::string &text)
{
    text = "";
    if (!element)
        return false;
    std::optional<std::string> value = element.getAttribute(name);
    if (!value)
        return false;
    text = *value;
    return true;
}

bool CXMLMessage::SelectText(const XmlNode &node, const std::string &path, std::string &text)
{
    if (path.empty() || !node)
        return false;
    // Cleared after the argument check, so an empty path or a null node leaves the caller's text
    // as it was, while a path without a match leaves "".
    text = "";
    XmlNode found = node.selectSingleNode(path);
    if (!found)
        return false;
    text = found.text();
    return true;
}

XmlNode CXMLMessage::SelectFirst(const XmlNode &node, const char *path, const char *attributeName,
                                 std::string *attributeValue, bool *found)
{
    if (path == nullptr || !node)
        return XmlNode();
    if (found != nullptr)
        *found = false;
    XmlNode selected = node.selectSingleNode(path);
    // A path can also select a text or attribute node; it is returned all the same, without an
    // attribute lookup.
    if (!selected || attributeName == nullptr || selected.nodeType() != XmlNodeType::Element)
        return selected;
    if (std::optional<std::string> value = selected.getAttribute(attributeName)) {
        if (found != nullptr)
            *found = true;
        if (attributeValue != nullptr)
            *attributeValue = *value;
    }
    return selected;
}

bool CXMLMessage::SelectNodeWide(const XmlNode &node, const char *path, std::u16string *text,
                                 const char *attributeName, std::string *attributeValue, bool *found)
{
    XmlNode selected = SelectFirst(node, path, attributeName, attributeValue, found);
    // Written only on a match, so a caller can preset a default for a missing element.
    if (selected && text != nullptr)
        *text = selected.textWide();
    return static_cast<bool>(selected);
}

bool CXMLMessage::SelectNode(const XmlNode &node, const char *path, std::string *text,
                             const char *attributeName, std::string *attributeValue, bool *found)
{
    XmlNode selected = SelectFirst(node, path, attributeName, attributeValue, found);
    if (selected && text != nullptr)
        *text = selected.text();
    return static_cast<bool>(selected);
}

bool CXMLMessage::FindElementWide(const char *name, std::u16string *text, const char *attributeName,
                                  std::string *attributeValue, bool *found)
{
    if (name == nullptr)
        return false;
    return SelectNodeWide(m_document, DescendantPath(name), text, attributeName, attributeValue, found);
}

bool CXMLMessage::FindElement(const char *name, std::string *text, const char *attributeName,
                              std::string *attributeValue, bool *found)
{
    if (name == nullptr)
        return false;
    return SelectNode(m_document, DescendantPath(name), text, attributeName, attributeValue, found);
}

bool CXMLMessage::CreateDocument(const char *className)
{
    // Both members are dropped first, so a failed creation leaves them null instead of pointing
    // into the previous document.
    m_document = XmlDocument();
    m_documentElement = XmlNode();
    try {
        m_document = XmlDocument::Create();
    } catch (const std::exception &) {
        LogEntry(LOG_ERROR, className, "CreateCommandHeaders", "Failed to CreateInstance on an XML DOM");
        return false;
    }
    m_document.appendChild(m_document.createProcessingInstruction("xml", kDeclaration));
    m_documentElement = m_document.createElement("QuorvelDocument");
    return true;
}

void CXMLMessage::SerialiseDocument(const char *className, std::string &text)
{
    try {
        // The result is not tested; what counts is whether m_document holds a document afterwards,
        // so an attached document is serialised even when no build variant is set.
        CreateXML();
        if (!m_document) {
            LogEntry(LOG_ERROR, className, "ToString", "Could not create XML Dom. Return.");
            return;
        }
        text = m_document.xml();
    } catch (const std::exception &) {
        LogEntry(LOG_ERROR, className, "ToString", "There was an exception. Could not create XML");
    }
}
