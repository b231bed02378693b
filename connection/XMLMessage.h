#pragma once
// The base of every message object: the message's XML document, the header and serialisation
// steps that each protocol base fills in, the build and parse variants chosen by server version,
// and the element operations with which every message builds and reads its document.
//
// The element operations never raise for absent input (null nodes, empty names, null out
// pointers); errors of the DOM itself (platform/xml's XmlError) reach the caller.

#include "platform/xml/XmlDocument.h"

#include <string>

class CXMLMessage {
public:
    using BuildVariant = bool (CXMLMessage::*)();
    using ParseVariant = bool (CXMLMessage::*)();

    CXMLMessage() = default;
    virtual ~CXMLMessage() = default;
    CXMLMessage(const CXMLMessage &) = delete;
    CXMLMessage &operator=(const CXMLMessage &) = delete;

    // Creates a new document and its protocol header.
    virtual bool CreateCommandHeaders() = 0;
    // Finishes an outgoing document and drops the element references; the document stays.
    virtual void ReleaseDocument() = 0;
    // Runs the build variant; false when none was chosen.
    virtual bool CreateXML();
    // Runs the parse variant; false when none was chosen.
    virtual bool ReadXML();
    virtual void ToString(std::string &text);

    virtual bool BuildXML11_0();
    virtual bool BuildXML11_1();
    virtual bool BuildXML12();
    virtual bool BuildXML();
    virtual bool ParseXML11_0();
    virtual bool ParseXML11_1();
    virtual bool ParseXML12();
    virtual bool ParseXML();

    // Sets the attribute `name` = `value` through createAttribute and setAttributeNode. False for a
    // null element or an empty name.
    virtual bool AddAttribute(const XmlNode &element, const std::string &name, const std::string &value);
    // Appends a new element `name` to `parent`, with `text` when not empty and the attribute when
    // its name is not empty (even with an empty value). Null for a null parent, an empty or
    // invalid name.
    virtual XmlNode CreateChildElement(const XmlNode &parent, const std::string &name,
                                       const std::string &text, const std::string &attributeName,
                                       const std::string &attributeValue);
    // The same without the result; always true.
    virtual bool AddChildElement(const XmlNode &parent, const std::string &name, const std::string &text,
                                 const std::string &attributeName, const std::string &attributeValue);
    // The node's text equals "true" ignoring case (false for a null node).
    virtual bool IsTextTrue(const XmlNode &node);
    // The attribute's text; false with "" for a null node or a missing attribute.
    virtual bool GetAttributeText(const XmlNode &element, const std::string &name, std::string &text);
    // The text of the first node that `path` selects under `node` ("" and false when none).
    virtual bool SelectText(const XmlNode &node, const std::string &path, std::string &text);
    // Selects the first node of `path` under `node`; false when the node or path is null or nothing
    // matches. The found flag (when given) is set false first and true only when the node is an
    // element with the attribute `attributeName`, whose text then goes to `attributeValue`; a
    // missing attribute leaves `attributeValue` as it was and still gives true.
    virtual bool SelectNodeWide(const XmlNode &node, const char *path, std::u16string *text,
                                const char *attributeName, std::string *attributeValue, bool *found);
    virtual bool SelectNode(const XmlNode &node, const char *path, std::string *text,
                            const char *attributeName, std::string *attributeValue, bool *found);
    // `SelectNode` from the document with "//" + name: the first element of that name anywhere.
    virtual bool FindElementWide(const char *name, std::u16string *text, const char *attributeName,
                                 std::string *attributeValue, bool *found);
    virtual bool FindElement(const char *name, std::string *text, const char *attributeName,
                             std::string *attributeValue, bool *found);

    // Attaches a received document.
    void SetDocument(XmlDocument document) { m_document = std::move(document); }
    XmlDocument GetDocument() const { return m_document; }

    void SetBuildVariant(BuildVariant variant) { m_buildVariant = variant; }
    BuildVariant GetBuildVariant() const { return m_buildVariant; }
    void SetParseVariant(ParseVariant variant) { m_parseVariant = variant; }
    ParseVariant GetParseVariant() const { return m_parseVariant; }

    // The variant for a server version: "11.0" and "11.1" exactly, major number 12 or more, else
    // the plain BuildXML / ParseXML. The major number is the leading digits before the first ".".
    static BuildVariant BuildVariantForVersion(const std::string &version);
    static ParseVariant ParseVariantForVersion(const std::string &version);

protected:
    // The steps both protocol headers start with: a new document holding the declaration, and the
    // document element `QuorvelDocument` (not yet appended). Logs and returns false when the
    // document cannot be created.
    bool CreateDocument(const char *className);
    // Runs CreateXML and sets `text` to the document's text; logs (under `className`) and leaves
    // `text` unchanged when there is no document or the DOM raises.
    void SerialiseDocument(const char *className, std::string &text);

    XmlDocument m_document;
    XmlNode m_documentElement;
    BuildVariant m_buildVariant = nullptr;
    ParseVariant m_parseVariant = nullptr;

private:
    // The first node of `path` under `node` (none for a null path or node), with the attribute
    // handling of SelectNode.
    XmlNode SelectFirst(const XmlNode &node, const char *path, const char *attributeName,
                        std::string *attributeValue, bool *found);
};
