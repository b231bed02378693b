// Fuzzes the received ZRI answers: the input (after its first byte, which picks the parse
// variant) is loaded as a document and handed to the message factory's ZRI half with the real
// answer classes registered, so every answer parser (sessions, errors, services, directories,
// call logs, LDAP, Anywhere, portal) reads hostile documents. A created message is also written
// back out.

#include "fuzz/FuzzStateRoot.h"
#include "connection/GenericMessage.h"
#include "connection/XMLMessageProcessor.h"
#include "dataprotocol/ZRIMessageClasses.h"
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr CXMLMessage::ParseVariant kVariants[] = {&CXMLMessage::ParseXML, &CXMLMessage::ParseXML11_0,
                                                   &CXMLMessage::ParseXML11_1, &CXMLMessage::ParseXML12};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    UsePrivateStateRoot();
    RegisterZRIMessageClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const CXMLMessage::ParseVariant variant = kVariants[data[0] % std::size(kVariants)];
    XmlDocument document = XmlDocument::Create();
    if (!document.loadXML(std::string(reinterpret_cast<const char *>(data) + 1, size - 1)))
        return 0;
    document.setSelectionNamespaces("xmlns:QRVL='C' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'");
    if (std::unique_ptr<CGenericMessage> message = XMLMessageProcessor::CreateZRIMessage(document, variant)) {
        std::string text;
        message->ToString(text);
    }
    return 0;
}
