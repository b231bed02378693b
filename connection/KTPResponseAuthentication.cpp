#include "connection/KTPResponseAuthentication.h"

CKTPResponseAuthentication::CKTPResponseAuthentication() { SetMessageType(0); }

bool CKTPResponseAuthentication::ParseXML()
{
    std::string text;
    std::string oem;
    if (FindElement("applicationId", &text, "OEM", &oem, nullptr)) {
        SetApplicationId(text);
        SetOEM(oem);
    }
    std::string version;
    bool found = false;
    if (FindElement("QuorvelDocument", nullptr, "version", &version, &found) && found)
        SetVersion(version);

    if (FindElement("nonce", &m_nonce, nullptr, nullptr, nullptr)) {
        m_failureCause = 0;
        if (FindElement("id", &text, nullptr, nullptr, nullptr))
            SetId(text);
        return true;
    }
    // A failure: only "UnknownID" has a cause of its own; a missing, network or unknown cause is
    // reported as a failure of the server side.
    std::string cause;
    FindElement("failure", nullptr, "failureCause", &cause, nullptr);
    m_failureCause = cause == "UnknownID" ? 1 : 2;
    return true;
}
