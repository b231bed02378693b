#pragma once
// The base of every ZRI request and response. A request's text, in document order:
//   <?xml version='1.0' encoding='ISO-8859-1'?>
//   <QuorvelDocument protocol="ZRI" xmlns="C">
//     <sessionId xmlns="">session id</sessionId>          (only with a session id)
//     <command ...>...</command>                           (one or more, written by the request)
//   </QuorvelDocument>
// (no white space between the elements; see platform/xml/XmlDocument.h for the exact text).
// A builder runs CreateCommandHeaders, AddSessionId, sets the pending command's attributes,
// AddUserId (pending command), adds its own elements and ends with ReleaseDocument, which
// appends the pending command after `sessionId`.

#include "connection/GenericMessage.h"
#include "connection/XMLMessage.h"

class CZRIXMLMessage : public CXMLMessage, public CGenericMessage {
public:
    CZRIXMLMessage();

    // A new document with the declaration and the document element; the pending `command`
    // element is created but not yet added. False when the document cannot be created.
    bool CreateCommandHeaders() override;
    // Appends a pending command to the document element, then drops the element references.
    void ReleaseDocument() override;
    // Requests override this with their builder; the base builds nothing.
    bool CreateXML() override;
    // Builds the document again (CreateXML) and gives its text; logs and leaves `text` unchanged
    // when there is no document or the DOM raises.
    void ToString(std::string &text) override;

    // The `sessionId` element, when the session id is not empty.
    virtual void AddSessionId();
    // A `userId` child with the user id as the last child of `parent`, when both are present.
    virtual void AddUserId(const XmlNode &parent);
    virtual std::string GetSessionId() const { return m_sessionId; }
    virtual void SetSessionId(std::string sessionId) { m_sessionId = std::move(sessionId); }
    virtual std::string GetUserId() const { return m_userId; }
    virtual void SetUserId(std::string userId) { m_userId = std::move(userId); }

protected:
    XmlNode m_pendingCommand;
    std::string m_userId;
    std::string m_sessionId;
};
