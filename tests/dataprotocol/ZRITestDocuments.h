#pragma once
// Documents for the ZRI message tests: the wire text of a request, and received documents loaded
// the way the message factory loads them.

#include "connection/ZRIXMLMessage.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace zri_test {

inline constexpr const char *kXsi = "http://www.w3.org/2001/XMLSchema-instance";
// The namespace attribute of a command, as a request writes it.
inline const std::string kXsiAttribute = std::string(" xmlns:xsi=\"") + kXsi + "\"";
inline constexpr const char *kDeclaration = "<?xml version='1.0' encoding='ISO-8859-1'?>\n";

inline std::string Wire(CZRIXMLMessage &message)
{
    std::string text;
    message.ToString(text);
    return text;
}

// The opening tag of a request command with its type, echo and namespace attributes.
inline std::string EchoCommand(const std::string &type)
{
    return "<command xsi:type=\"" + type + "\" echo=\"" + type + "\" xmlns:xsi=\"" + kXsi + "\">";
}

// The xsi:type of every command of a document text, in order.
inline std::vector<std::string> CommandTypes(const std::string &document)
{
    static const std::regex type("<command xsi:type=\"([^\"]+)\"");
    std::vector<std::string> types;
    for (std::sregex_iterator it(document.begin(), document.end(), type), end; it != end; ++it)
        types.push_back((*it)[1]);
    return types;
}

// The request document around `body` (the command elements), with a session id when not empty.
inline std::string Request(const std::string &sessionId, const std::string &body)
{
    std::string text = std::string(kDeclaration) + "<QuorvelDocument protocol=\"ZRI\" xmlns=\"C\">";
    if (!sessionId.empty())
        text += "<sessionId xmlns=\"\">" + sessionId + "</sessionId>";
    return text + body + "</QuorvelDocument>";
}

// A received document whose one command has the attributes and content given.
inline std::string Received(const std::string &commandAttributes, const std::string &content,
                            const std::string &documentAttributes = "")
{
    return std::string(kDeclaration) +
           "<QuorvelDocument protocol=\"ZRI\" xmlns=\"C\" xmlns:c=\"C\" xmlns:xsi=\"" + kXsi + "\"" +
           documentAttributes + "><sessionId xmlns=\"\">S-1</sessionId><command xmlns=\"\" " +
           commandAttributes + ">" + content + "</command></QuorvelDocument>";
}

// Loads the text as the received document of the message and runs its parse.
inline bool Parse(CZRIXMLMessage &message, const std::string &text)
{
    XmlDocument document = XmlDocument::Create();
    EXPECT_TRUE(document.loadXML(text)) << text;
    document.setSelectionNamespaces(std::string("xmlns:QRVL='C' xmlns:xsi='") + kXsi + "'");
    message.SetDocument(document);
    message.SetParseVariant(&CXMLMessage::ParseXML);
    return message.ReadXML();
}

} // namespace zri_test
