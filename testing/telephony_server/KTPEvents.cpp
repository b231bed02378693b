/*
 * Builds the KTP documents that report call state, session state, call controls and profile data
 * to a client. Each builder takes one filled struct, writes the call client's user element as a
 * string and hands it to TelephonyScenario::KTPDocument, which adds the frame. KTPDocument inserts
 * that string as it stands, so texts from the structs are escaped here through EscapeWireText,
 * directly or by way of Element. The functions keep no state between calls.
 */
#include "testing/telephony_server/KTPEvents.h"

#include "platform/win/TextConversion.h"
#include "testing/telephony_server/TelephonyScenario.h"

#include <utility>

namespace testing_telephony {

namespace {

std::string Element(const std::string &name, const std::string &text)
{
    return "<" + name + ">" + EscapeWireText(text) + "</" + name + ">";
}

std::string OnOff(bool on) { return on ? "On" : "Off"; }

} // namespace

// The loop has no step of its own: DecodeUtf8 moves the position past the character it read. ASCII
// goes through EscapeXml one character at a time, and a higher code is written as a decimal
// reference, so U+00E9 comes out with the number 233.
std::string EscapeWireText(const std::string &text)
{
    std::string escaped;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t code = DecodeUtf8(text, at);
        if (code < 0x80)
            escaped += EscapeXml(std::string(1, static_cast<char>(code)));
        else
            escaped += "&#" + std::to_string(static_cast<unsigned long>(code)) + ";";
    }
    return escaped;
}

std::string CallUpdateDocument(const SCallUpdate &update, const std::string &version)
{
    const std::string data = "<user userType=\"CallClient\"><call callId=\"" + EscapeWireText(update.callId) +
                             "\">" + Element("state", std::to_string(update.state)) +
                             Element("releaseCause", std::to_string(update.releaseCause)) +
                             Element("personality", std::to_string(update.personality)) + "<remoteParty>" +
                             Element("remoteNumber", update.number) +
                             Element("remoteCountryCode", update.countryCode) +
                             Element("remoteName", update.name) + "</remoteParty></call></user>";
    return TelephonyScenario::KTPDocument(version, "callUpdate", data);
}

std::string SessionUpdateDocument(const SSessionUpdate &update, const std::string &version)
{
    std::string data = "<user userType=\"CallClient\">";
    // Tests whether the option is set, not its value: a set false still writes "False".
    if (update.epControl)
        data += Element("epControl", *update.epControl ? "True" : "False");
    // The calls are written only inside the conference element, so conferenceCalls has no effect
    // while conference is unset.
    if (update.conference) {
        data += "<conference conferenceState=\"" + EscapeWireText(*update.conference) + "\">";
        for (const std::string &callId : update.conferenceCalls)
            data += "<callIn callInId=\"" + EscapeWireText(callId) + "\"/>";
        data += "</conference>";
    }
    return TelephonyScenario::KTPDocument(version, "sessionUpdate", data + "</user>");
}

std::string CallControlInfoDocument(const SCallControlInfo &info, const std::string &version)
{
    // Flags 6, which is 2 + 4, give "True" for Answer and Hold and "False" for Retrieve, as 6 & 8
    // is 0; other bits change nothing.
    const std::pair<const char *, int> controls[] = {{"Answer", 2}, {"Hold", 4}, {"Retrieve", 8}};
    std::string data = "<user userType=\"CallClient\"><call callId=\"" + EscapeWireText(info.callId) + "\">";
    for (const auto &[type, bit] : controls)
        data += std::string("<control controlType=\"") + type + "\">" +
                ((info.controlFlags & bit) != 0 ? "True" : "False") + "</control>";
    return TelephonyScenario::KTPDocument(version, "callControlInfo", data + "</call></user>");
}

std::string ProfileUpdateDocument(const SProfileUpdate &update, const std::string &version)
{
    // Empty texts still produce their elements, so an unset field reaches the client as an empty
    // value, not as a missing one.
    std::string data =
        "<user userType=\"CallClient\"><profile>" + Element("firstName", update.firstName) +
        Element("lastName", update.lastName) + Element("phone", update.phone) +
        Element("extension", update.extension) + Element("email", update.email) +
        Element("groupName", update.groupName) + Element("serviceProviderName", update.serviceProviderName) +
        Element("nationalPrefix", update.nationalPrefix) + "</profile>" +
        Element("voiceMessagingGroup", OnOff(update.voiceMessaging)) +
        Element("hasVMMessages", update.hasVoiceMessages ? "true" : "false") +
        Element("callLogs", OnOff(update.callLogs)) + Element("threeWayCall", OnOff(update.threeWayCall)) +
        Element("nWayCall", OnOff(update.nWayCall));
    // For these the element's presence is the value: true adds an empty element, false adds
    // nothing.
    const std::pair<const char *, bool> services[] = {{"cfa", update.cfa},
                                                      {"tpx", update.tpx},
                                                      {"dnd", update.dnd},
                                                      {"ro", update.ro},
                                                      {"simring", update.simring}};
    for (const auto &[name, present] : services)
        if (present)
            data += std::string("<") + name + "/>";
    return TelephonyScenario::KTPDocument(version, "profileUpdate", data + "</user>");
}

} // namespace testing_telephony
