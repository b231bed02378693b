/*
 * Fills the rule set that the shared client core receives once, at construction, and adds one hook
 * that writes a warning when the unadvise result is a failure and stays silent otherwise.
 */
#include "outlook_addin/OutlookProxyCore.h"

#include "core/Logger.h"

namespace {

CQXSPClientCore::SRules OutlookRules()
{
    CQXSPClientCore::SRules rules;
    rules.connectNeedsEveryStep = false;
    rules.failedUnadviseKeepsConnection = false;
    rules.conferenceQueriesGiveServerResult = false;
    rules.receiverNames = CQXSPEventReceiver::ENames::NotImplemented;
    return rules;
}

} // namespace

COutlookProxyCore::COutlookProxyCore() : CQXSPClientCore(OutlookRules()) {}

void COutlookProxyCore::OnUnadvised(HRESULT result)
{
    if (FAILED(result))
        LogEntryText(LOG_WARNING, "CQXTBProxy2", "Disconnect", "There was an error on DispEventAdvise");
}
