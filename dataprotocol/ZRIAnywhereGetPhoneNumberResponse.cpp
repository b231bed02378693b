/*
 * Turns each command of the answer into a location record, collecting the child texts first and
 * converting them together. An element that is absent leaves its text empty, so its flag becomes
 * false.
 */
#include "dataprotocol/ZRIAnywhereGetPhoneNumberResponse.h"

#include "core/Utils.h"

CZRIAnywhereGetPhoneNumberResponse::CZRIAnywhereGetPhoneNumberResponse()
{
    SetMessageType(2);
    SetMessageName("CZRIAnywhereGetPhoneNumberResponse");
}

bool CZRIAnywhereGetPhoneNumberResponse::ParseXML()
{
    for (const XmlNode &command : m_document.selectNodes("//command")) {
        // A command without children ends the parsing successfully; locations read before it stay,
        // and later commands are not read.
        if (!command.firstChild())
            return true;
        std::string description, outboundAlternateNumber, isActive, callControl, diversionInhibitor,
            answerConfirmation;
        const std::pair<const char *, std::string *> fields[] = {
            {"description", &description},
            {"outboundAlternateNumber", &outboundAlternateNumber},
            {"isActive", &isActive},
            {"calvoraCallControl", &callControl},
            {"useDiversionInhibitor", &diversionInhibitor},
            {"answerConfirmationRequired", &answerConfirmation},
        };
        for (const XmlNode &child : command.childNodes())
            for (const auto &[name, field] : fields)
                if (child.nodeName() == name)
                    *field = child.text();
        // The phone number is left empty because it is not read from the answer. The flags follow
        // a different order here than in the table above.
        m_locations.emplace_back("", description, StringToBool(isActive), StringToBool(diversionInhibitor),
                                 StringToBool(answerConfirmation), StringToBool(callControl),
                                 outboundAlternateNumber);
    }
    return true;
}
