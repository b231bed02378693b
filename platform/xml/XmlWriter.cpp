// The serialisation documented in XmlDocument.h.

#include "platform/xml/XmlDocumentState.h"

#include "platform/win/TextConversion.h"

#include <cctype>

namespace {

// Stands in for a character XML cannot hold. It lies above 0x80 itself, so under a non-UTF-8
// declaration it becomes "&#65533;" in text and makes WriteMarkup throw.
constexpr char32_t kReplacement = 0xFFFD;

// The character ranges of XML 1.0: of the control characters below 0x20 only tab, line feed and
// carriage return pass, and surrogates, 0xFFFE and 0xFFFF do not.
bool AllowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::string Text(const xmlChar *text) { return text != nullptr ? reinterpret_cast<const char *>(text) : ""; }

bool IsUtf8Name(std::string encoding)
{
    // The argument is a copy, so it is lowered in place. The cast to unsigned char is needed
    // because tolower is undefined for negative values.
    for (char &c : encoding)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return encoding == "utf-8" || encoding == "utf8";
}

// The `encoding` pseudo-attribute of a declaration's data, or "".
std::string DeclaredEncoding(const std::string &data)
{
    std::size_t pos = data.find("encoding");
    if (pos == std::string::npos)
        return "";
    // 8 is the length of "encoding". In version="1.0" encoding="ISO-8859-1" the word is found at
    // 14, the equals sign at 22 and the opening quote at 23.
    pos = data.find_first_not_of(" \t\r\n", pos + 8);
    if (pos == std::string::npos || data[pos] != '=')
        return "";
    pos = data.find_first_not_of(" \t\r\n", pos + 1);
    if (pos == std::string::npos || (data[pos] != '\'' && data[pos] != '"'))
        return "";
    // The value ends at the same kind of quote that opened it. In the example above that is 34, so
    // 10 characters are taken from 24.
    std::size_t end = data.find(data[pos], pos + 1);
    return end == std::string::npos ? "" : data.substr(pos + 1, end - pos - 1);
}

// Serialises one node and what is below it into m_out. One instance serves one Write, which moves
// the text out.
class Writer {
public:
    explicit Writer(xmlDocPtr doc) : m_asciiOnly(!WritesUtf8(doc)) {}

    std::string Write(xmlNodePtr node)
    {
        WriteNode(node);
        return std::move(m_out);
    }

private:
    static bool WritesUtf8(xmlDocPtr doc)
    {
        xmlNodePtr first = doc != nullptr ? doc->children : nullptr;
        // The DOM keeps the declaration as a processing instruction named "xml" at the head of the
        // document. Without one, or without an encoding in it, the output is UTF-8.
        if (first == nullptr || first->type != XML_PI_NODE || Text(first->name) != "xml")
            return true;
        std::string encoding = DeclaredEncoding(Text(first->content));
        return encoding.empty() || IsUtf8Name(encoding);
    }

    // Character data of text (attribute false) or of an attribute value in double quotes.
    void WriteEscaped(const std::string &text, bool attribute)
    {
        // DecodeUtf8 advances pos, so the loop header has no increment. Each continue inside the
        // switch goes on with the next character and skips WriteCharacter.
        for (std::size_t pos = 0; pos < text.size();) {
            char32_t c = DecodeUtf8(text, pos);
            if (!AllowedInXml(c))
                c = kReplacement;
            switch (c) {
            case '&':
                m_out += "&amp;";
                continue;
            case '<':
                m_out += "&lt;";
                continue;
            // Escaping this too keeps "]]>" out of character data, where XML forbids it.
            case '>':
                m_out += "&gt;";
                continue;
            // A parser turns a literal carriage return into a line feed; only the reference
            // survives reading back.
            case '\r':
                m_out += "&#13;";
                continue;
            }
            // A quote would end the value, and a parser normalises literal tabs and line feeds in
            // attributes to spaces. In text all three stay as they are.
            if (attribute && (c == '"' || c == '\t' || c == '\n')) {
                m_out += c == '"' ? "&quot;" : c == '\t' ? "&#9;" : "&#10;";
                continue;
            }
            WriteCharacter(c);
        }
    }

    void WriteCharacter(char32_t c)
    {
        // U+00E9 becomes "&#233;" when only ASCII may be written, otherwise its UTF-8 bytes.
        if (m_asciiOnly && c >= 0x80)
            m_out += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
        else
            AppendUtf8(m_out, c);
    }

    void WriteCData(const std::string &text)
    {
        m_out += "<![CDATA[";
        for (std::size_t pos = 0; pos < text.size();) {
            char32_t c = DecodeUtf8(text, pos);
            if (!AllowedInXml(c))
                c = kReplacement;
            if (m_asciiOnly && c >= 0x80) {
                // References are not recognised inside CDATA, so the section is closed around each
                // one: a, U+00E9, b gives <![CDATA[a]]>&#233;<![CDATA[b]]>.
                m_out += "]]>&#" + std::to_string(static_cast<unsigned long>(c)) + ";<![CDATA[";
                continue;
            }
            AppendUtf8(m_out, c);
        }
        m_out += "]]>";
    }

    // Names, comments and processing instructions cannot carry character references.
    void WriteMarkup(const std::string &text)
    {
        // Collected apart, so that a text that throws leaves no part of itself in m_out.
        std::string checked;
        for (std::size_t pos = 0; pos < text.size();) {
            char32_t c = DecodeUtf8(text, pos);
            if (!AllowedInXml(c))
                c = kReplacement;
            if (m_asciiOnly && c >= 0x80)
                throw XmlError(E_FAIL, "Markup outside ASCII cannot be written in the declared encoding.");
            AppendUtf8(checked, c);
        }
        m_out += checked;
    }

    void WriteAttribute(const std::string &name, const std::string &value)
    {
        m_out += ' ';
        WriteMarkup(name);
        m_out += "=\"";
        WriteEscaped(value, true);
        m_out += '"';
    }

    void WriteElement(xmlNodePtr node)
    {
        std::string name = QualifiedName(node);
        m_out += '<';
        WriteMarkup(name);
        // libxml2 keeps namespace declarations in nsDef, apart from the attributes, so they need a
        // loop of their own.
        for (xmlNsPtr ns = node->nsDef; ns != nullptr; ns = ns->next)
            WriteAttribute(ns->prefix != nullptr ? "xmlns:" + Text(ns->prefix) : "xmlns", Text(ns->href));
        for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next)
            WriteAttribute(QualifiedName(reinterpret_cast<xmlNodePtr>(attr)),
                           NodeText(reinterpret_cast<xmlNodePtr>(attr)));
        // Only an element without any child node is written in the short form; one holding an
        // empty text node gets both tags.
        if (node->children == nullptr) {
            m_out += "/>";
            return;
        }
        m_out += '>';
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
            WriteNode(child);
        m_out += "</";
        WriteMarkup(name);
        m_out += '>';
    }

    void WriteNode(xmlNodePtr node)
    {
        switch (node->type) {
        case XML_DOCUMENT_NODE: {
            bool first = true;
            for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
                // Skipped before the separator is considered, so a declaration, a DTD and a root
                // element give two lines with one line feed between them and none at the end.
                if (child->type == XML_DTD_NODE || child->type == XML_ENTITY_REF_NODE)
                    continue;
                if (!first)
                    m_out += '\n';
                first = false;
                WriteNode(child);
            }
            break;
        }
        case XML_ELEMENT_NODE:
            WriteElement(node);
            break;
        case XML_ATTRIBUTE_NODE:
            WriteAttribute(QualifiedName(node), NodeText(node));
            // Drops the space WriteAttribute puts in front. Position 0 is right because an
            // attribute reaches WriteNode only as the node given to Write, with m_out still empty.
            m_out.erase(0, 1);
            break;
        case XML_TEXT_NODE:
            WriteEscaped(Text(node->content), false);
            break;
        case XML_CDATA_SECTION_NODE:
            WriteCData(Text(node->content));
            break;
        case XML_COMMENT_NODE:
            m_out += "<!--";
            WriteMarkup(Text(node->content));
            m_out += "-->";
            break;
        case XML_PI_NODE:
            m_out += "<?";
            WriteMarkup(Text(node->name));
            // The XML declaration is written here as well. Without content there is no space after
            // the name.
            if (node->content != nullptr && node->content[0] != 0) {
                m_out += ' ';
                WriteMarkup(Text(node->content));
            }
            m_out += "?>";
            break;
        default:
            break;
        }
    }

    bool m_asciiOnly;
    std::string m_out;
};

} // namespace

std::string WriteXml(xmlNodePtr node)
{
    // The encoding comes from the node's document, so a single element is written under the same
    // rule as the whole document.
    return node != nullptr ? Writer(node->doc).Write(node) : std::string();
}

// Also takes an attribute cast to a node: libxml2 lays out both structures alike up to and
// including ns, and no later field is read here.
std::string QualifiedName(xmlNodePtr node)
{
    std::string name = Text(node->name);
    if (node->ns != nullptr && node->ns->prefix != nullptr)
        return Text(node->ns->prefix) + ":" + name;
    return name;
}
