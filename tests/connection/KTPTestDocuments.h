#pragma once
// Documents for the KTP message tests: the wire text of an outgoing message, and received
// documents loaded the way the message factory loads them.

#include "connection/KTPXMLMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace ktp_test {

inline constexpr const char *kDeclaration = "<?xml version='1.0' encoding='ISO-8859-1'?>\n";

// The serialised text of an outgoing message.
inline std::string Wire(CKTPXMLMessage &message)
{
    std::string text;
    message.ToString(text);
    return text;
}

// The text of a received KTP document of the command, with `data` inside `commandData`.
inline std::string Received(const std::string &command, const std::string &data,
                            const std::string &documentAttributes = "")
{
    return std::string(kDeclaration) + "<QuorvelDocument protocol=\"KTP\"" + documentAttributes +
           "><command commandType=\"" + command + "\"><commandData>" + data +
           "</commandData></command></QuorvelDocument>";
}

// Loads the text (UTF-8 bytes) as the received document of the message and runs its ParseXML.
inline bool Parse(CKTPXMLMessage &message, const std::string &text)
{
    XmlDocument document = XmlDocument::Create();
    EXPECT_TRUE(document.loadXML(text)) << text;
    document.setSelectionNamespaces("xmlns:QRVL='C' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'");
    message.SetDocument(document);
    message.SetParseVariant(&CXMLMessage::ParseXML);
    return message.ReadXML();
}

} // namespace ktp_test
