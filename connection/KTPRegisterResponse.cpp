/*
 * Reads the server's verdict on a registration. The presence of the user uid decides acceptance,
 * and only a refusal goes on to translate its failure cause into a number.
 */
#include "connection/KTPRegisterResponse.h"

#include "connection/KTPFieldText.h"

#include <map>

namespace {

int FailureReason(const std::string &cause)
{
    static const std::map<std::string, int> reasons = {
        {"unknownid", 1},
        {"incorrectpassword", 1},
        {"unsupportedversion", 6},
        {"unauthorizedclientcallcontrol", 3},
    };
    // The map's keys are lower case, so the cause is lowered before the lookup: "UnknownID"
    // becomes "unknownid" and gives 1.
    auto reason = reasons.find(LowerCaseAscii(cause));
    return reason == reasons.end() ? -1 : reason->second;
}

} // namespace

CKTPRegisterResponse::CKTPRegisterResponse() { SetMessageType(0); }

bool CKTPRegisterResponse::ParseXML()
{
    std::string uid;
    FindElement("user", nullptr, "userUid", &uid, &m_accepted);
    if (m_accepted)
        SetUserUid(uid);

    std::string text;
    std::string oem;
    if (FindElement("applicationId", &text, "OEM", &oem, nullptr)) {
        SetApplicationId(text);
        SetOEM(oem);
    }
    if (FindElement("id", &text, nullptr, nullptr, nullptr))
        SetId(text);

    if (!m_accepted) {
        std::string cause;
        // Without a `failure` element the cause stays empty, matches no key and gives -1.
        FindElement("failure", nullptr, "failureCause", &cause, nullptr);
        m_failureReason = FailureReason(cause);
    }
    return true;
}
