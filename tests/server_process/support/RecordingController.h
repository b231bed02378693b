#pragma once
// A stand-in for the application controller as the automation object sees it: it records every
// provider operation as one line ("Name|argument|argument"), answers from data the test sets,
// and keeps the IToolbarController the object attaches.

#include "server_process/ApplicationControllerAccess.h"

#include "control/CallNode.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qxsp_test {

class CRecordingController final : public IToolbarOperationsProvider, public IApplicationControllerAccess {
public:
    CRecordingController();

    // Every recorded line, in order; `onRecord` also gets each as it comes (any thread).
    std::vector<std::string> Records();
    void ClearRecords();
    std::function<void(const std::string &)> onRecord;

    // Whether the directory requests are taken (true) or refused.
    std::atomic<bool> takesRequests{true};
    // Whether the services dialog is open: the service changes are then not carried out.
    std::atomic<bool> servicesDialogOpen{false};
    // Whether a call-log removal reaches the server.
    std::atomic<bool> sendsRemovals{true};

    // The attached notifications, or null.
    IToolbarController *Attached() const { return m_attached; }

    // Answers of the read operations.
    void SetCalls(std::list<std::shared_ptr<CCallNode>> calls);
    void SetSearchHistory(std::list<std::u16string> history);
    void SetLocations(CServiceVYConfig::LocationMap locations);

    // IApplicationControllerAccess
    IToolbarOperationsProvider *GetToolbarOperationsProvider() override { return this; }
    void SetToolbarController(IToolbarController *controller) override;

    // IToolbarOperationsProvider
    void Login() override { Record("Login"); }
    void Logout() override { Record("Logout"); }
    void RequestOptionDialog() override { Record("RequestOptionDialog"); }
    void RequestServicesDialog() override { Record("RequestServicesDialog"); }
    bool RequestCallHistory(LONG requester) override { return Asked("RequestCallHistory", requester); }
    bool RequestGroupDirectory(LONG requester) override { return Asked("RequestGroupDirectory", requester); }
    bool RequestPersonalDirectory(LONG requester) override
    {
        return Asked("RequestPersonalDirectory", requester);
    }
    bool RequestSpeedDials(LONG requester) override { return Asked("RequestSpeedDials", requester); }
    bool RequestSearch(const std::u16string &text, LONG requester) override;
    void NoOperation() override { Record("NoOperation"); }
    void GetOptionsConfig(COptionsConfig &) override { Record("GetOptionsConfig"); }
    void GetCurrentCalls(std::list<std::shared_ptr<CCallNode>> &calls) override;
    bool ToggleCFA() override { return Toggled("ToggleCFA"); }
    bool ToggleCFB() override { return Toggled("ToggleCFB"); }
    bool ToggleCFNA() override { return Toggled("ToggleCFNA"); }
    bool ToggleDND() override { return Toggled("ToggleDND"); }
    bool ToggleRemoteOffice() override { return Toggled("ToggleRemoteOffice"); }
    bool ToggleSimRing() override { return Toggled("ToggleSimRing"); }
    bool ToggleAnywhere() override { return Toggled("ToggleAnywhere"); }
    bool ToggleCLIDBlocking() override { return Toggled("ToggleCLIDBlocking"); }
    bool ChangeTarvexProfile(int profile) override
    {
        return Toggled("ChangeTarvexProfile|" + std::to_string(profile));
    }
    void DialNumber(const std::string &number) override { Record("DialNumber|" + number); }
    void AnswerCall(const std::string &callId) override { Record("AnswerCall|" + callId); }
    void EndCall(const std::string &callId) override { Record("EndCall|" + callId); }
    void HoldCall(const std::string &callId) override { Record("HoldCall|" + callId); }
    void UnholdCall(const std::string &callId) override { Record("UnholdCall|" + callId); }
    void XRefConsulted(const std::string &callId, const std::string &second) override
    {
        Record("XRefConsulted|" + callId + "|" + second);
    }
    void TransferBlind(const std::string &callId, const std::string &number) override
    {
        Record("TransferBlind|" + callId + "|" + number);
    }
    void TransferToVoiceMail(const std::string &callId) override { Record("TransferToVoiceMail|" + callId); }
    void StartConference(const std::string &callId) override { Record("StartConference|" + callId); }
    void EndConference() override { Record("EndConference"); }
    void SpeedDial8(const std::string &code) override { Record("SpeedDial8|" + code); }
    void SpeedDial100(const std::string &code) override { Record("SpeedDial100|" + code); }
    void GetActiveCallHistory(int position, std::u16string &callId) override;
    void Shutdown() override { Record("Shutdown"); }
    void RequestFullUpdate() override { Record("RequestFullUpdate"); }
    bool RemovesCallLog(bool deleteAll, const std::string &missed, const std::string &received,
                        const std::string &placed) override;
    void GetCallLogsLocalized(std::string &text) override;
    void GetAnywhereLocations(CServiceVYConfig::LocationMap &locations) override;
    bool ToggleAnywhereLocation(const std::string &phoneNumber) override
    {
        return Toggled("ToggleAnywhereLocation|" + phoneNumber);
    }
    void GetUserName(std::u16string &userName) override;
    void GetSearchMRUList(std::list<std::u16string> &list) override;
    void GetDialMRUList(std::list<std::string> &list) override;
    void GetConferenceCallsIDs(std::list<std::string> &callIds) override;

private:
    void Record(const std::string &line);
    // A service change, recorded; carried out unless the services dialog is open.
    bool Toggled(const std::string &line)
    {
        Record(line);
        return !servicesDialogOpen;
    }
    // Records a directory request ("Name|requester"); whether it is taken.
    bool Asked(const std::string &name, LONG requester);

    std::mutex m_lock;
    std::vector<std::string> m_records;
    std::atomic<IToolbarController *> m_attached{nullptr};
    std::list<std::shared_ptr<CCallNode>> m_calls;
    std::list<std::u16string> m_searchHistory;
    CServiceVYConfig::LocationMap m_locations;
};

// A call record as the switchboard would hold it.
std::shared_ptr<CCallNode> MakeCall(const std::string &callId, int state, const std::u16string &name,
                                    const std::string &number, int personality, int controls);

} // namespace qxsp_test
