#pragma once
// The service settings change: one ZRI document that carries a Modify command for every service
// whose bit is set in the modified-services mask of the process-wide CServiceConfig, in the order
// of the service table (ZRIModifyServices.cpp), not in the order of the bits. Simultaneous ring
// and Anywhere add one command per changed list entry (ZRISimRingCommands.h,
// ZRIAnywhereCommands.h); the express profiles and voice messaging have writers of their own
// (ZRIExpressProfileCommands.h, ZRIVoiceMessagingCommands.h).
//
// The same class reads the server's answer to the change: the services whose commands came back
// as "c:ErrorResponse", and the first error summary (GetFailedServices).
//
// Building commits the Anywhere location changes of the process-wide configuration right after
// their commands, so a second serialisation no longer carries them. The configuration's lock is
// held while the document is built.
//
// The command frame, shared by every command of the change:
//   <command xsi:type="Name" echo="Name" xmlns:xsi="..."><userId>user</userId>...</command>
// (no `userId` for an empty user id). Values: a flag is "true" or "false"; a nil value that is
// empty is an element without text carrying xsi:nil="true"; an if-set value is left out when
// empty; any other value is written as it stands.

#include "connection/ZRIXMLMessage.h"
#include "core/ServiceFlags.h"

#include <string>

class CServiceACBConfig;
class CServiceACRConfig;
class CServiceCFAConfig;
class CServiceCFBConfig;
class CServiceCFNAConfig;
class CServiceCLIDBConfig;
class CServiceCallWaitingConfig;
class CServiceConfig;
class CServiceDNDConfig;
class CServiceECLIDConfig;
class CServiceICLIDConfig;
class CServiceROConfig;

class CZRIModifyServices : public CZRIXMLMessage {
public:
    // Message type 2 (service), message name "CZRIModifyServices"; no failed service.
    CZRIModifyServices();

    // User id, server version, session id.
    void SetFields(const std::string &userId, const std::string &serverVersion, const std::string &sessionId);

    bool CreateXML() override;
    // Reads the answer into the failed services: a flag per service whose command failed and the
    // first error summary without its "[Error N] " prefix. Always true.
    bool ParseXML() override;
    SServiceFlags GetFailedServices() const { return m_failedServices; }

    // The text of the command's first child named exactly "summaryEnglish" ("" when none).
    static std::string GetSummaryEnglish(const XmlNode &command);
    // Records one failed command: keeps its summary when the record has none yet, and sets the
    // flag of the service whose request names the echo (letter case ignored).
    static void RecordCommandResult(const std::string &echo, const std::string &summary,
                                    SServiceFlags &flags);

    // The frame, for the writers of every command family.
    // Takes the pending command element (a new one when none is pending), sets its attributes and
    // `userId`; the command is not yet in the document.
    XmlNode OpenCommand(const std::string &requestName);
    // Appends the command as the last child of the document element; no command is pending after it.
    void CloseCommand(const XmlNode &command);
    // The value rules.
    void AddFlag(const XmlNode &parent, const char *name, bool value);
    void AddNilValue(const XmlNode &parent, const char *name, const std::string &value);
    void AddValueIfSet(const XmlNode &parent, const char *name, const std::string &value);
    void AddValue(const XmlNode &parent, const char *name, const std::string &value);
    // An element that only groups others.
    XmlNode AddGroup(const XmlNode &parent, const char *name);

    // The commands of the simple services.
    void CreateCFAModifyRequest(const CServiceCFAConfig &record);
    void CreateCFBModifyRequest(const CServiceCFBConfig &record);
    void CreateCFNAModifyRequest(const CServiceCFNAConfig &record);
    void CreateDNDModifyRequest(const CServiceDNDConfig &record);
    void CreateACRModifyRequest(const CServiceACRConfig &record);
    void CreateACBModifyRequest(const CServiceACBConfig &record);
    void CreateROModifyRequest(const CServiceROConfig &record);
    void CreateCallWaitingModifyRequest(const CServiceCallWaitingConfig &record);
    void CreateECLIDModifyRequest(const CServiceECLIDConfig &record);
    void CreateICLIDModifyRequest(const CServiceICLIDConfig &record);
    void CreateCLIDBModifyRequest(const CServiceCLIDBConfig &record);

private:
    // A command holding `userId` and `isActive` only.
    void CreateSwitchModifyRequest(const char *requestName, bool isActive);
    // Runs the builder of every service whose bit is set, in table order.
    void BuildServiceCommands(CServiceConfig &config);

    SServiceFlags m_failedServices;
};
