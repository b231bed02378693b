#pragma once
// The services query. As a request it writes one Get command per service position set in its
// flags, in a fixed order (see the command table in the source); as the answer the message
// factory makes for the server's reply it reads every command of the document into its own
// settings records, one per service, and marks in its flags the services that the answer carried
// or rejected. An answered service's record gets the state letter 'E', a rejected one 'D'. The
// service controller then copies the marked records into the process-wide CServiceConfig.
//
// Dispatched to the service controller (category 2) under the name "ZRIGetServicesResponse".

#include "connection/ZRIXMLMessage.h"
#include "core/ServiceACBConfig.h"
#include "core/ServiceACRConfig.h"
#include "core/ServiceCFAConfig.h"
#include "core/ServiceCFBConfig.h"
#include "core/ServiceCFNAConfig.h"
#include "core/ServiceCLIDBConfig.h"
#include "core/ServiceCallWaitingConfig.h"
#include "core/ServiceDNDConfig.h"
#include "core/ServiceECLIDConfig.h"
#include "core/ServiceFlags.h"
#include "core/ServiceICLIDConfig.h"
#include "core/ServiceROConfig.h"
#include "core/ServiceSRConfig.h"
#include "core/ServiceTPXConfig.h"
#include "core/ServiceVMConfig.h"
#include "core/ServiceVMGreetingOnlyConfig.h"
#include "core/ServiceVYConfig.h"

#include <string>

class CZRIGetServices : public CZRIXMLMessage {
public:
    CZRIGetServices();

    // User id, server version, session id, and the positions to ask for.
    void SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                         const std::string &sessionId, const SServiceFlags &flags);
    // The Get request of call forwarding no answer: "UserCallForwardingNoAnswerGetRequest13mp16" or
    // "UserCallForwardingNoAnswerGetRequest", as the server supports. Empty until set.
    void SetNoAnswerRequestName(const std::string &name) { m_noAnswerRequestName = name; }
    std::string GetNoAnswerRequestName() const { return m_noAnswerRequestName; }

    // The request: sessionId, then the Get commands of the positions set, in the table's order.
    bool CreateXML() override;
    // The answer: every command of the document, in document order.
    bool ParseXML() override;

    // Appends one Get command that carries only the user id.
    void AddGetCommand(const std::string &requestName);

    // On a request the positions asked for; on an answer those answered or rejected.
    SServiceFlags GetRequestFlags() const { return m_requestFlags; }

    CServiceCFAConfig GetCFAConfig() const { return m_cfa; }
    CServiceCFBConfig GetCFBConfig() const { return m_cfb; }
    CServiceCFNAConfig GetCFNAConfig() const { return m_cfna; }
    CServiceDNDConfig GetDNDConfig() const { return m_dnd; }
    CServiceACRConfig GetACRConfig() const { return m_acr; }
    CServiceACBConfig GetACBConfig() const { return m_acb; }
    CServiceSRConfig GetSRConfig() const { return m_sr; }
    CServiceROConfig GetROConfig() const { return m_ro; }
    CServiceCallWaitingConfig GetCallWaitingConfig() const { return m_callWaiting; }
    CServiceVYConfig GetVYConfig() const { return m_vy; }
    CServiceECLIDConfig GetECLIDConfig() const { return m_eclid; }
    CServiceICLIDConfig GetICLIDConfig() const { return m_iclid; }
    CServiceCLIDBConfig GetCLIDBConfig() const { return m_clidb; }
    CServiceTPXConfig GetTPXConfig() const { return m_tpx; }
    CServiceVMConfig GetVMConfig() const { return m_vm; }
    CServiceVMGreetingOnlyConfig GetVMGreetingOnlyConfig() const { return m_vmGreetingOnly; }

    // Readers of one answer command each; every one ends with the record's state letter 'E'
    // (the advanced voice management reader only tells whether a mail server is configured).
    void ParseCFAResponse(const XmlNode &command);
    void ParseCFBResponse(const XmlNode &command);
    void ParseCFNAResponse(const XmlNode &command);
    void ParseDNDResponse(const XmlNode &command);
    void ParseACRResponse(const XmlNode &command);
    void ParseACBResponse(const XmlNode &command);
    void ParseCallWaitingResponse(const XmlNode &command);
    void ParseECLIDResponse(const XmlNode &command);
    void ParseICLIDResponse(const XmlNode &command);
    void ParseCLIDBResponse(const XmlNode &command);
    void ParseROResponse(const XmlNode &command);
    void ParseSRResponse(const XmlNode &command);
    void ParseVYResponse(const XmlNode &command);
    void ParseTPXResponse(const XmlNode &command);
    void ParseTPXInOffice(const XmlNode &profile);
    void ParseTPXOutOfOffice(const XmlNode &profile);
    void ParseTPXBusy(const XmlNode &profile);
    void ParseTPXUnavailable(const XmlNode &profile);
    void ParseVMResponse(const XmlNode &command);
    void ParseAdvancedVMResponse(const XmlNode &command);
    void ParseVMGreetingResponse(const XmlNode &command);
    // A rejected Get command: its service is marked and its record gets 'D'.
    void ParseErrorResponse(const std::string &echo);

private:
    CServiceBaseConfig &RecordAt(int position);

    CServiceCFAConfig m_cfa;
    CServiceCFBConfig m_cfb;
    CServiceCFNAConfig m_cfna;
    CServiceDNDConfig m_dnd;
    CServiceACRConfig m_acr;
    CServiceACBConfig m_acb;
    CServiceSRConfig m_sr;
    CServiceROConfig m_ro;
    CServiceCallWaitingConfig m_callWaiting;
    CServiceVYConfig m_vy;
    CServiceECLIDConfig m_eclid;
    CServiceICLIDConfig m_iclid;
    CServiceCLIDBConfig m_clidb;
    CServiceTPXConfig m_tpx;
    CServiceVMConfig m_vm;
    CServiceVMGreetingOnlyConfig m_vmGreetingOnly;
    SServiceFlags m_requestFlags;
    std::string m_noAnswerRequestName;
};
