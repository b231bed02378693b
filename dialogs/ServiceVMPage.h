#pragma once
// The voice messaging page: whether voice messaging is on, which calls go to voice mail, how a
// new message is delivered (unified messaging with the phone's waiting indicator, or forwarded
// to an e-mail address), the e-mail notification and carbon copy, and the number a caller
// reaches on "0".
//
// Off disables everything but the On and Off radios, yet validation still checks every field
// whose box is checked: an address that cannot be one is emptied, a transfer number loses what
// is not dialable. Saving an active, unified-messaging record while the server's mail server
// settings are incomplete warns the user (a box held open while no configuration lock is held)
// and still saves.

#include "dialogs/ServicePage.h"

#include "core/ServiceVMConfig.h"

#include <string>

class CServiceVMPage : public CServicePage {
public:
    static constexpr UINT IDD = 258;

    CServiceVMPage();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    // Loads (by its load message) only when the update names voice messaging.
    void SetConfig(CServiceConfig *config) override;
    void EnableControls() override { EnableAll(true); }
    void DisableControls() override { EnableAll(false); }
    void ClearControls() override;
    bool ValidateDialog() override;
    void SaveToConfig(CServiceConfig *config) override;
    int GetDialogId() override { return IDD; }

private:
    CServiceVMConfig ReadRecord() const;
    void OnLoadConfig();
    void EnableAll(bool enable);
    void Enable(int id, bool enable);
    bool Checked(int id) const;
    void OnOn();
    void OnOff();
    // A click of "Use unified messaging" (true) or "Forward it to this e-mail address".
    void OnProcessing(bool unified);
    // The handler of the checked processing radio, if any.
    void RunProcessingHandler();
    // A check box whose edit follows it.
    void OnBoxWithEdit(int boxId);
    // Check boxes and edits without more to do than marking the page changed.
    void OnChanged();
    // The address of `editId` cleaned when `boxId` is checked; false (the edit emptied) when
    // nothing of an address is left.
    bool CheckAddress(int boxId, int editId, int errorString);
    bool CheckTransferNumber();

    int m_onOff = -1;
    int m_processing = -1;
    int m_waitingIndicator = 0;
    std::string m_forwardAddress;
    int m_notify = 0;
    int m_carbonCopy = 0;
    int m_transferOnZero = 0;
    std::string m_notifyAddress;
    std::string m_carbonCopyAddress;
    std::string m_transferNumber;
    int m_allCalls = 0;
    int m_busyCalls = 0;
    int m_unansweredCalls = 0;
};
