/*
 * Turns the feature table of the answer into process-wide flags. ParseXML walks the rows, takes
 * the id from the first column and lets RowActivation find the state for the two ids it knows.
 */
#include "dataprotocol/ZRISystemActivatableFeatureGetListResponse.h"

#include "connection/KTPFieldText.h"
#include "dataprotocol/ZRICommandFrame.h"
#include "dataprotocol/ZRIProtocolValues.h"

#include <optional>

namespace {

// The last column of the row that reads true or false; none when no column does.
std::optional<bool> RowActivation(const XmlNode &firstColumn)
{
    // Stays unset until a column matches, so a row without a state can be told from one that reads
    // false.
    std::optional<bool> active;
    for (XmlNode column = firstColumn; column; column = column.nextSibling()) {
        const std::string text = LowerCaseAscii(column.text());
        if (text == "true" || text == "false")
            active = text == "true";
    }
    return active;
}

} // namespace

CZRISystemActivatableFeatureGetListResponse::CZRISystemActivatableFeatureGetListResponse()
{
    SetMessageType(2);
    SetMessageName("ZRISystemActivatableFeatureGetListResponse");
}

bool CZRISystemActivatableFeatureGetListResponse::ParseXML()
{
    try {
        XmlNode row = m_document.selectSingleNode("//activatableFeatureTable/row");
        for (; row; row = row.nextSibling()) {
            XmlNode firstColumn = row.firstChild();
            // Walking by siblings also visits nodes that are not elements, and these are skipped
            // along with rows without columns.
            if (row.nodeType() != XmlNodeType::Element || !firstColumn)
                continue;
            const std::string id = LowerCaseAscii(firstColumn.text());
            std::optional<bool> active =
                id == "34345" || id == "51625" ? RowActivation(firstColumn) : std::nullopt;
            // A row 34345, "true", "False" ends as false, since the last match wins. A row without
            // a state changes no flag.
            if (active && id == "34345")
                SetActivatableFeature34345Active(*active);
            else if (active)
                SetActivatableFeature51625Active(*active);
        }
    } catch (...) {
        ShowParseException("Exception Caught in SAF");
    }
    return true;
}
