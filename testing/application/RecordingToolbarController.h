/*
 * Implements IToolbarController with no toolbar behind it: a notification is added to the caller's
 * CCallRecord, as a bare name or as a name with its arguments, and the call returns. Objects given
 * the same record all add to that one record. QueryState is the exception, as it answers its
 * caller and records nothing.
 */
#pragma once
// The automation object's side as the application controller sees it, recorded: each
// notification becomes one entry of a CCallRecord ("SessionStateChanged(2)").

#include "control/ToolbarController.h"
#include "testing/application/CallRecord.h"

namespace testing_application {

class CRecordingToolbarController : public IToolbarController {
public:
    // Keeps a reference, not a copy, so the record must outlive this object.
    explicit CRecordingToolbarController(CCallRecord &record) : m_record(record) {}

    void AddVCard(const std::string &countryCode, const std::string &number, const std::string &name) override;
    void TelephonyAddCall(const std::string &callId, int state, BSTR name, const std::string &number,
                          LONG personality) override;
    void TelephonyUpdateCall(const std::string &callId, int state, BSTR name, const std::string &number) override;
    void TelephonyRemoveCall(const std::string &callId, bool noCallLeft) override;
    void TelephonyCallControlInfo(const std::string &callId, DWORD controls) override;
    void TelephonyClearSwitchboard() override { m_record.Add("TelephonyClearSwitchboard"); }
    // The requester follows the path in the entry: "a.html" asked for by 3 gives the argument text
    // "a.html, 3".
    void ShowHTML(const std::string &path, LONG requester) override
    {
        m_record.Add(CallText("ShowHTML", path + ", " + std::to_string(requester)));
    }
    void OptionsDialogVisible(bool visible) override;
    void ServicesDialogVisible(bool visible) override;
    // The configuration pointer is neither read nor kept, so a null one is accepted.
    void AllServicesChanged(CServiceConfig *) override { m_record.Add("AllServicesChanged"); }
    void SessionStateChanged(int state) override;
    void ServicesStateChanged(int state) override;
    void RefreshSearchMRUList() override { m_record.Add("RefreshSearchMRUList"); }
    void RefreshDialMRUList() override { m_record.Add("RefreshDialMRUList"); }
    void ServiceConfigChanged(int serviceId, int state) override;
    void VoiceMailUpdated(bool hasVoiceMessages, bool voiceMessagingActive) override;
    // A fixed answer that leaves no entry, so calls to it do not disturb a comparison of the
    // recorded notifications.
    bool QueryState() override { return true; }

private:
    CCallRecord &m_record;
};

} // namespace testing_application
