#pragma once
// The application controller's entry to the call operations: prepares dialled and transfer
// numbers with the dialling rules and forwards every operation to the call controller, returning
// its result (false while none is bound).

#include <string>

class CCallController;

class CTelephonyAdapter {
public:
    virtual ~CTelephonyAdapter() = default;

    void SetCallController(CCallController *controller) { m_controller = controller; }

    // An empty number dials the voice mail number; one without a digit dials nothing. A number
    // with more digits than `extensionLength` gets the dial-out prefix, unless it begins with
    // "+"; then an extension after one "x" is cut and the separators are removed (with two "x",
    // only the separators).
    bool Dial(const std::string &dialOutPrefix, int extensionLength, const std::string &number);
    // The prefix rule of Dial (with its "+" exception) and no other cleaning.
    bool Transfer(const std::string &dialOutPrefix, int extensionLength, const std::string &callId,
                  const std::string &number);
    bool Redial();
    bool Answer(const std::string &callId);
    bool Hold(const std::string &callId);
    bool Retrieve(const std::string &callId);
    bool Release(const std::string &callId);
    bool TransferToVoiceMail(const std::string &callId);
    bool TransferConsulted(const std::string &callId, const std::string &secondCallId);
    bool ReleaseConference();
    void Conference(const std::string &callId);
    void GetActiveCallHistoryEntry(std::string &callId, int index);

private:
    CCallController *m_controller = nullptr;
};
