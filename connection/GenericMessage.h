#pragma once
// The interface through which the socket layer and the controllers handle any message of either
// protocol without knowing its class: protocol, version, names, the KTP header texts, the
// dispatch category and the serialisation.

#include <string>

class CGenericMessage {
public:
    CGenericMessage() = default;
    virtual ~CGenericMessage() = default;

    // The document text (the message's `CXMLMessage` part serialises it).
    virtual void ToString(std::string &text) = 0;

    virtual std::string GetProtocol() const { return m_protocol; }
    virtual void SetProtocol(std::string protocol) { m_protocol = std::move(protocol); }
    virtual std::string GetVersion() const { return m_version; }
    virtual void SetVersion(std::string version) { m_version = std::move(version); }
    // The message name here and in every ZRI message; each KTP class returns its fixed command name.
    virtual std::string GetCommandName() const { return m_messageName; }
    virtual void SetMessageName(std::string name) { m_messageName = std::move(name); }
    virtual std::string GetUserUid() const { return m_userUid; }
    virtual void SetUserUid(std::string uid) { m_userUid = std::move(uid); }
    virtual void ClearUserUid() { m_userUid = ""; }
    virtual std::string GetUserType() const { return m_userType; }
    virtual void SetUserType(std::string type) { m_userType = std::move(type); }
    virtual std::string GetId() const { return m_id; }
    virtual void SetId(std::string id) { m_id = std::move(id); }
    virtual std::string GetApplicationId() const { return m_applicationId; }
    virtual void SetApplicationId(std::string id) { m_applicationId = std::move(id); }
    virtual std::string GetOEM() const { return m_oem; }
    virtual void SetOEM(std::string oem) { m_oem = std::move(oem); }

    // The dispatch category: 0 session, 1 call, 2 service, 3 contact, -1 none.
    void SetMessageType(int category) { m_category = category; }
    int GetMessageType() const { return m_category; }

protected:
    std::string m_protocol;
    std::string m_version;
    std::string m_messageName;
    std::string m_userUid;
    std::string m_userType;
    std::string m_id;
    std::string m_applicationId;
    std::string m_oem;
    int m_category = -1;
};
