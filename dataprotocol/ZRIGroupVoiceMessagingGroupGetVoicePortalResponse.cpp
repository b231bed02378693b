/*
 * Reads the voice portal's extension out of the received document.
 */
#include "dataprotocol/ZRIGroupVoiceMessagingGroupGetVoicePortalResponse.h"

CZRIGroupVoiceMessagingGroupGetVoicePortalResponse::CZRIGroupVoiceMessagingGroupGetVoicePortalResponse()
{
    SetMessageType(1);
    SetMessageName("ZRIGroupVoiceMessagingGroupGetVoicePortalResponse");
}

bool CZRIGroupVoiceMessagingGroupGetVoicePortalResponse::ParseXML()
{
    // The leading // matches at any depth; a missing node is no parse failure.
    XmlNode extension = m_document.selectSingleNode("//serviceInstanceProfile/extension");
    m_extension = extension ? extension.text() : "";
    return true;
}
