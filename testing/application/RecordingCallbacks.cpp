/*
 * Turns the application controller's callbacks into text entries of a CCallRecord, on whichever
 * thread the controller calls. Tests wait for these texts by exact match, so a changed format
 * breaks them. A call's contact is not part of the text and is kept in a map of its own for
 * CallContact.
 */
#include "testing/application/RecordingCallbacks.h"

#include "control/ApplicationController.h"

namespace testing_application {

void CRecordingCallbacks::AttachTo(CApplicationController &controller)
{
    // The controller is given plain pointers to this object, which must therefore outlive any
    // callback the controller can still make.
    controller.SetSessionCallback(this);
    controller.SetErrorCallback(this);
    controller.SetTimerCallback(this);
    controller.SetApplicationCallback(this);
    controller.SetDataCallback(this);
    controller.SetTelephonyCallback(this);
}

void CRecordingCallbacks::OnSessionStateChanged(int state)
{
    m_record.Add(CallText("OnSessionStateChanged", std::to_string(state)));
}

void CRecordingCallbacks::OnServicesSessionState(int state)
{
    m_record.Add(CallText("OnServicesSessionState", std::to_string(state)));
}

void CRecordingCallbacks::OnServerVersion(int code, std::string version)
{
    // Arguments are joined by a comma and a space: code 3 with version "22.0" is recorded as
    // "OnServerVersion(3, 22.0)".
    m_record.Add(CallText("OnServerVersion", std::to_string(code) + ", " + version));
}

void CRecordingCallbacks::OnLanguageChanged(std::string code) { m_record.Add(CallText("OnLanguageChanged", code)); }

void CRecordingCallbacks::ShowMessageWithMore(std::string &text, std::string &details, int count)
{
    m_record.Add(CallText("ShowMessageWithMore", text + ", " + details + ", " + std::to_string(count)));
}

void CRecordingCallbacks::StartKeepAliveTimer(int interval)
{
    // No timer runs; a test scripts what its expiry would cause with CCallRecord::Then.
    m_record.Add(CallText("StartKeepAliveTimer", std::to_string(interval)));
}

void CRecordingCallbacks::StartOfflineTimer(int interval)
{
    m_record.Add(CallText("StartOfflineTimer", std::to_string(interval)));
}

void CRecordingCallbacks::StartDisconnectTimer(int interval)
{
    m_record.Add(CallText("StartDisconnectTimer", std::to_string(interval)));
}

bool CRecordingCallbacks::ArmReconnectTimer()
{
    // Recorded without parentheses, as are the other callbacks that take no arguments, so a test
    // must wait for the bare name.
    m_record.Add("ArmReconnectTimer");
    return false;
}

void CRecordingCallbacks::ShowOptionsDialog(bool show) { m_record.Add(CallText("ShowOptionsDialog", FlagText(show))); }

void CRecordingCallbacks::ShowServicesDialog(bool show) { m_record.Add(CallText("ShowServicesDialog", FlagText(show))); }

void CRecordingCallbacks::ShowServicePage(int code) { m_record.Add(CallText("ShowServicePage", std::to_string(code))); }

void CRecordingCallbacks::ShowOptionsPage(int page) { m_record.Add(CallText("ShowOptionsPage", std::to_string(page))); }

void CRecordingCallbacks::SetCredentialsRequired(bool required)
{
    m_record.Add(CallText("SetCredentialsRequired", FlagText(required)));
}

void CRecordingCallbacks::OnCallAdded(std::string callId, int state, CQXContact *contact, int personality,
                                      SUserProfile *)
{
    if (contact != nullptr) {
        // The contact is stored before the call is recorded, so a test woken by the entry already
        // finds it. The lock is released before Add, which lets a follow-up use CallContact
        // without deadlock.
        std::lock_guard lock(m_contactsLock);
        // A later contact for the same call replaces this one, while a null contact leaves the
        // stored one in place.
        m_contacts.insert_or_assign(callId, *contact);
    }
    m_record.Add(CallText("OnCallAdded", callId + ", " + std::to_string(state) + ", " + std::to_string(personality)));
}

void CRecordingCallbacks::OnCallUpdated(std::string callId, int state, BSTR, std::string number)
{
    // The BSTR argument is left out of the entry, so a test cannot check it here.
    m_record.Add(CallText("OnCallUpdated", callId + ", " + std::to_string(state) + ", " + number));
}

std::optional<CQXContact> CRecordingCallbacks::CallContact(const std::string &callId)
{
    std::lock_guard lock(m_contactsLock);
    const auto found = m_contacts.find(callId);
    // Returns a copy, which stays valid when another thread changes the map after the lock is
    // released.
    return found == m_contacts.end() ? std::nullopt : std::optional<CQXContact>(found->second);
}

// The stored contact is kept, so CallContact still answers for a call that has been removed.
void CRecordingCallbacks::OnCallRemoved(std::string callId) { m_record.Add(CallText("OnCallRemoved", callId)); }

} // namespace testing_application
