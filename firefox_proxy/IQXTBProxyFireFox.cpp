/*
 * Builds the dispatch table through which late-bound callers find the members by name and id. The
 * first part comes from a template shared with other clients of the same members, the second is
 * listed here, and the two are joined once, on the first call, and then reused. The help strings
 * are part of the table.
 */
#include "firefox_proxy/IQXTBProxyFireFox.h"

#include "clients/QXSPClientProxyTable.h"

const SInterfaceTable &IQXTBProxyFireFox::Table()
{
    using I = IQXTBProxyFireFox;
    static const SInterfaceTable table = [] {
        // The template supplies the leading members with their ids; the argument is the name under
        // which GetUserName is published. It differs from the declared name, so a lookup for plain
        // "GetUserName" is not what this table offers.
        std::vector<SMethodEntry> members = QXSPClientProxyLeadingMembers<I>("GetUserNameA");
        // These 22 entries follow the declaration order from Initialize to GetLanguageExtension,
        // with ids 38 to 59. With the 36 leading members they make 58. Initialize is the 37th
        // member but has id 38, because one lower id is left out; position and id must not be
        // taken for each other.
        const std::vector<SMethodEntry> own{
            Documented(DispMember<&I::Initialize>("Initialize", 38), "method Initialize"),
            Documented(DispMember<&I::GetLinksNameList>("GetLinksNameList", 39), "Returns Links Name list"),
            Documented(DispMember<&I::GetLinksURLList>("GetLinksURLList", 40), "Returns Links URL list"),
            Documented(DispMember<&I::GetLinksSeparatorList>("GetLinksSeparatorList", 41),
                       "Returns Links Separator list"),
            Documented(DispMember<&I::GetPostString>("GetPostString", 42), "Returns the string to post"),
            Documented(DispMember<&I::GetPortalAddress>("GetPortalAddress", 43), "Returns the portal URI"),
            Documented(DispMember<&I::GetLinksButtonText>("GetLinksButtonText", 44),
                       "Returns the Links Button Caption"),
            Documented(DispMember<&I::GetLinksButtonTooltip>("GetLinksButtonTooltip", 45),
                       "Returns the  Links Button Tooltip"),
            Documented(DispMember<&I::GetConferenceCallsIDs>("GetConferenceCallsIDs", 46),
                       "Returns calls in the current conference"),
            Documented(DispMember<&I::GetActiveCallHistory>("GetActiveCallHistory", 47),
                       "method GetActiveCallHistory"),
            Documented(DispMember<&I::TranslateString>("TranslateString", 48), "method TranslateString"),
            Documented(DispMember<&I::LoadStringA>("LoadStringA", 49), "method LoadString"),
            Documented(DispMember<&I::GetCurrentCalls>("GetCurrentCalls", 50), "method GetCurrentCalls"),
            Documented(DispMember<&I::LinesBoxSetSel>("LinesBoxSetSel", 51), "method LinesBoxSetSel"),
            Documented(DispMember<&I::LinesBoxGetSel>("LinesBoxGetSel", 52), "method LinesBoxGetSel"),
            Documented(DispMember<&I::RemovesCallLog>("RemovesCallLog", 53), "Remove Call Logs"),
            Documented(DispMember<&I::GetCallLogsLocalized>("GetCallLogsLocalized", 54),
                       "Get CallLogs button Localized"),
            Documented(DispMember<&I::GetLinksImageList>("GetLinksImageList", 55), "Returns Links Image list"),
            Documented(DispMember<&I::GetAnywhereLocations>("GetAnywhereLocations", 56),
                       "Returns Calvora Anywhere locations"),
            Documented(DispMember<&I::ToggleAnywhereLocation>("ToggleAnywhereLocation", 57),
                       "Toggle the Anywhere line"),
            Documented(DispMember<&I::GetApplicationLayout>("GetApplicationLayout", 58), "Get appplication layout"),
            Documented(DispMember<&I::GetLanguageExtension>("GetLanguageExtension", 59), "Get language extension"),
        };
        // Appending keeps the shared members in front, as the interface declares them. A new
        // member belongs at the end both here and in the interface, so that existing slots and ids
        // stay as they are.
        members.insert(members.end(), own.begin(), own.end());
        return SInterfaceTable{Iid, "IQXTBProxyFireFox", false, std::move(members), "IQXTBProxyFireFox Interface"};
    }();
    return table;
}
