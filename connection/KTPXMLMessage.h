#pragma once
// The base of every KTP message. An outgoing message's text, in document order:
//   <?xml version='1.0' encoding='ISO-8859-1'?>
//   <QuorvelDocument protocol="KTP" version="server version">     (version only when not empty)
//     <command commandType="command name"><commandData>
//       <user userType="..." userUid="...">...</user>              (each attribute only when not empty)
//       ...                                                        (the message's own elements)
//     </commandData></command>
//   </QuorvelDocument>
// (no white space between the elements; see platform/xml/XmlDocument.h for the exact text).
// A message's BuildXML runs CreateCommandHeaders, AddUserHeader, its own elements and
// ReleaseDocument; the KTP manager chooses the build variant that ends in it.

#include "connection/GenericMessage.h"
#include "connection/XMLMessage.h"

class CKTPXMLMessage : public CXMLMessage, public CGenericMessage {
public:
    CKTPXMLMessage();

    // A new document with the declaration, the document element, `command` and `commandData`.
    // False when the document cannot be created.
    bool CreateCommandHeaders() override;
    // Drops the element references; the document stays.
    void ReleaseDocument() override;
    // Runs the build variant and gives the document's text; logs and leaves `text` unchanged
    // when no document was built (no build variant chosen) or the DOM raises.
    void ToString(std::string &text) override;
    // Each KTP class names its command.
    std::string GetCommandName() const override = 0;

    // The `user` element appended to `commandData`; null before CreateCommandHeaders.
    virtual XmlNode AddUserHeader();

protected:
    XmlNode m_command;
    XmlNode m_commandData;
};
