/*
 * Holds steps that the request and answer classes share: stamping a command with its type,
 * reporting a parse failure, and storing the header values that a later build reads.
 */
#include "dataprotocol/ZRICommandFrame.h"

#include "connection/ZRIXMLMessage.h"
#include "core/Logger.h"
#include "platform/ui/MessageBox.h"

void SetCommandAttributes(CXMLMessage &message, const XmlNode &command, const std::string &type, bool echo)
{
    message.AddAttribute(command, "xsi:type", type);
    if (echo)
        message.AddAttribute(command, "echo", type);
    message.AddAttribute(command, "xmlns:xsi", kXsiNamespace);
}

void ShowParseException(const char *text)
{
    // Logged before the box opens, so the entry does not depend on the box.
    LogEntryText(LOG_ERROR, "ZRI", "ParseXML", text);
    MessageBox(nullptr, text, "", MB_OK);
}

void SetUserVersionSession(CZRIXMLMessage &message, const std::string &userId,
                           const std::string &serverVersion, const std::string &sessionId)
{
    message.SetUserId(userId);
    message.SetVersion(serverVersion);
    message.SetSessionId(sessionId);
}
