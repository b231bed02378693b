#pragma once
// An IQX_SP_Events target that writes each call as one line, the operation's name and then its
// arguments separated by "|" (as the event lines of testing/qxsp_events):
//   "OnTelephonyCallControlInfo call-1|true|false|true"
// bools as true/false, VARIANT_BOOLs and enumerations as their numbers ("-1|0"), arrays of texts
// as [a,b]. An optional handler runs with each line while the call is being made (on the thread
// that delivers the event), so a test can call back into the proxy from there.

#include "clients/IQX_SP_Events.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testing_clients {

class CRecordingEventTarget final : public IQX_SP_Events {
public:
    using Handler = std::function<void(const std::string &line)>;
    explicit CRecordingEventTarget(Handler handler = {}) : m_handler(std::move(handler)) {}

    std::vector<std::string> Lines() const;
    // The lines that start with `prefix`.
    std::vector<std::string> LinesStartingWith(const std::string &prefix) const;
    void Clear();

    HRESULT OnAddVCard(BSTR countryCode, BSTR number, BSTR name) override;
    HRESULT OnOptionsDialogVisible(bool visible) override;
    HRESULT OnServicesDialogVisible(bool visible) override;
    HRESULT OnSessionStateChanged(ESPSessionState state) override;
    HRESULT OnServiceStateChanged(ESPSessionState state) override;
    HRESULT OnTelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR phoneNumber,
                               LONG personality) override;
    HRESULT OnTelephonyUpdateCall(BSTR callId, ESPCallState newState, BSTR newName, BSTR newPhoneNumber) override;
    HRESULT OnTelephonyRemoveCall(BSTR callId) override;
    HRESULT OnTelephonyCallControlInfo(BSTR callId, bool canAnswer, bool canHold, bool canUnhold) override;
    HRESULT OnTelephonyClearSwitchboard() override;
    HRESULT OnTelephonyUpdateTransferTarget(BSTR transferTarget) override;
    HRESULT OnShowHTML(BSTR address) override;
    HRESULT OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state) override;
    HRESULT OnTarvexConfigChanged(ESPServiceState state, LONG profile) override;
    HRESULT OnUpdateProfileDetails(LONG first, LONG second) override;
    HRESULT OnRefreshSearchMRU(SAFEARRAY *searchHistory) override;
    HRESULT OnRefreshDialMRU(SAFEARRAY *dialHistory) override;
    HRESULT OnLinesBoxSelectionChange(BSTR callId) override;
    HRESULT OnTelephonyUpdateVoiceMail(VARIANT_BOOL hasVoiceMail, VARIANT_BOOL voiceMailActive) override;
    HRESULT OnShowHTMLOfRequester(LONG requester, BSTR address) override;

private:
    HRESULT Write(const std::string &operation, const std::vector<std::string> &arguments = {});

    Handler m_handler;
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

} // namespace testing_clients
