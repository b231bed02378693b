/*
 * Turns the toolbar notifications that carry arguments into text: each override formats its
 * arguments with CallText, adds the result to the CCallRecord held by reference, and does nothing
 * more. Arguments stand in parameter order, parted by a comma and a space, with numbers in decimal
 * and flags written by FlagText. Code that matches on these entries depends on that exact order
 * and spacing.
 */
#include "testing/application/RecordingToolbarController.h"

namespace testing_application {

void CRecordingToolbarController::AddVCard(const std::string &countryCode, const std::string &number,
                                           const std::string &name)
{
    m_record.Add(CallText("AddVCard", countryCode + ", " + number + ", " + name));
}

// The BSTR is left unnamed and out of the entry, so two calls that differ only in it are recorded
// alike. For "c1", state 1, number "555" and personality 7 the argument text is "c1, 1, 555, 7".
void CRecordingToolbarController::TelephonyAddCall(const std::string &callId, int state, BSTR,
                                                   const std::string &number, LONG personality)
{
    m_record.Add(CallText("TelephonyAddCall",
                          callId + ", " + std::to_string(state) + ", " + number + ", " + std::to_string(personality)));
}

// Leaves the BSTR out as TelephonyAddCall does; the argument text has three parts.
void CRecordingToolbarController::TelephonyUpdateCall(const std::string &callId, int state, BSTR,
                                                      const std::string &number)
{
    m_record.Add(CallText("TelephonyUpdateCall", callId + ", " + std::to_string(state) + ", " + number));
}

void CRecordingToolbarController::TelephonyRemoveCall(const std::string &callId, bool noCallLeft)
{
    m_record.Add(CallText("TelephonyRemoveCall", callId + ", " + FlagText(noCallLeft)));
}

// The DWORD is written whole, as one unsigned decimal: bits 0 and 2 set together read 5.
void CRecordingToolbarController::TelephonyCallControlInfo(const std::string &callId, DWORD controls)
{
    m_record.Add(CallText("TelephonyCallControlInfo", callId + ", " + std::to_string(controls)));
}

void CRecordingToolbarController::OptionsDialogVisible(bool visible)
{
    m_record.Add(CallText("OptionsDialogVisible", FlagText(visible)));
}

void CRecordingToolbarController::ServicesDialogVisible(bool visible)
{
    m_record.Add(CallText("ServicesDialogVisible", FlagText(visible)));
}

void CRecordingToolbarController::SessionStateChanged(int state)
{
    m_record.Add(CallText("SessionStateChanged", std::to_string(state)));
}

void CRecordingToolbarController::ServicesStateChanged(int state)
{
    m_record.Add(CallText("ServicesStateChanged", std::to_string(state)));
}

void CRecordingToolbarController::ServiceConfigChanged(int serviceId, int state)
{
    m_record.Add(CallText("ServiceConfigChanged", std::to_string(serviceId) + ", " + std::to_string(state)));
}

void CRecordingToolbarController::VoiceMailUpdated(bool hasVoiceMessages, bool voiceMessagingActive)
{
    m_record.Add(CallText("VoiceMailUpdated", FlagText(hasVoiceMessages) + ", " + FlagText(voiceMessagingActive)));
}

} // namespace testing_application
