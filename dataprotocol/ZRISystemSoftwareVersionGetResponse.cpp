/*
 * Takes the software version text out of the answer and stores it process-wide, where the enhanced
 * call log request reads it to choose its form.
 */
#include "dataprotocol/ZRISystemSoftwareVersionGetResponse.h"

#include "dataprotocol/ZRICommandFrame.h"
#include "dataprotocol/ZRIProtocolValues.h"

CZRISystemSoftwareVersionGetResponse::CZRISystemSoftwareVersionGetResponse()
{
    SetServerSoftwareVersion("");
    SetMessageType(-1);
    SetMessageName(kMessageName);
}

bool CZRISystemSoftwareVersionGetResponse::ParseXML()
{
    try {
        XmlNode version = m_document.selectSingleNode("//version");
        // Without a version element the stored text is left alone, while an element without
        // children sets it to empty.
        if (!version)
            return true;
        XmlNode first = version.firstChild();
        SetServerSoftwareVersion(first ? first.text() : "");
    } catch (...) {
        ShowParseException("Exception Caught in ZRISystemSoftwareVersionGetResponse");
    }
    return true;
}
