#pragma once
// Pieces every ZRI request build and answer parse shares.

#include "connection/XMLMessage.h"

#include <string>

// The namespace name of the XML Schema instance standard, the value of every `xmlns:xsi`.
inline constexpr const char *kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// Sets on the command, in this order: `xsi:type` = type, `echo` = type (when `echo`), and
// `xmlns:xsi`.
void SetCommandAttributes(CXMLMessage &message, const XmlNode &command, const std::string &type, bool echo);

// Shows a parse failure of a received answer ("Exception Caught in ...") as a modal box with an
// OK button. The box goes through the platform's presenter, which answers at once when no user
// is asked, so the reader thread that parses is never held.
void ShowParseException(const char *text);

class CZRIXMLMessage;

// Stores the three header values most requests carry: user id, server version and session id.
void SetUserVersionSession(CZRIXMLMessage &message, const std::string &userId,
                           const std::string &serverVersion, const std::string &sessionId);
