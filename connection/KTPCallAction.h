#pragma once
// "callAction": the client asks the server to act on the line ("Dial", "Answer", "Hold",
// "Xfer", "ConfStart", ...). Filled by the KTP manager.
//   <user userType="CallClient" [userUid]><action actionType="…">
//     <actionParam actionParamName="CallId">…</actionParam>      (one per call id, in order)
//     <actionParam actionParamName="Number">…</actionParam>      (only with a number)
//   </action><applicationId>…</applicationId></user>              (applicationId always)

#include "connection/KTPXMLMessage.h"

#include <vector>

class CKTPCallAction : public CKTPXMLMessage {
public:
    CKTPCallAction();

    std::string GetCommandName() const override { return "callAction"; }
    bool BuildXML() override;

    void SetAction(std::string action) { m_action = std::move(action); }
    void SetNumber(std::string number) { m_number = std::move(number); }
    // Appends every id of the list, in order, to the action's call ids.
    void AddCallIds(const std::vector<std::string> &callIds);

private:
    std::string m_action;
    std::string m_number;
    std::vector<std::string> m_callIds;
};
