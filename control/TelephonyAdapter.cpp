/*
 * Passes each call operation to the bound call controller; while none is bound, nothing is
 * forwarded. Only Dial and Transfer work on their input first: both put the number through
 * WithPrefix, so one rule decides which numbers get the dial-out prefix. Call ids go through as
 * they came, without a check here.
 */
#include "control/TelephonyAdapter.h"

#include "control/CallController.h"
#include "core/Utils.h"

#include <algorithm>
#include <cctype>

namespace {

// Separators and letters do not count: "555-1234" has 7 digits. The lambda takes unsigned char
// because std::isdigit is undefined for the negative values a plain char can have.
size_t CountDigits(const std::string &number)
{
    return std::count_if(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The dial-out prefix goes in front of a number longer than an extension; an international
// number ("+...") is complete as it is.
std::string WithPrefix(const std::string &prefix, int extensionLength, const std::string &number)
{
    const bool international = !number.empty() && number[0] == '+';
    // With prefix "9" and length 4, "1234" stays and "555-1234" becomes "9555-1234". A negative
    // length is raised to 0 first; cast directly to size_t it would turn huge and no number would
    // get the prefix.
    if (international || CountDigits(number) <= static_cast<size_t>(std::max(extensionLength, 0)))
        return number;
    return prefix + number;
}

} // namespace

bool CTelephonyAdapter::Dial(const std::string &dialOutPrefix, int extensionLength, const std::string &number)
{
    if (m_controller == nullptr)
        return false;
    // Must come before the digit count, which would refuse an empty number too.
    if (number.empty())
        return m_controller->Dial(number);
    if (CountDigits(number) == 0)
        return false;
    const std::string prepared = WithPrefix(dialOutPrefix, extensionLength, number);
    const std::string withoutExtension = StripPhoneNumber(StripPhoneExtension(prepared));
    // If cutting the extension leaves nothing, the whole number is cleaned instead, since an empty
    // text would ask for voice mail.
    return m_controller->Dial(withoutExtension.empty() ? StripPhoneNumber(prepared) : withoutExtension);
}

bool CTelephonyAdapter::Transfer(const std::string &dialOutPrefix, int extensionLength,
                                 const std::string &callId, const std::string &number)
{
    // An empty number has no digits, so it is refused here, unlike in Dial.
    if (m_controller == nullptr || CountDigits(number) == 0)
        return false;
    return m_controller->Transfer(callId, WithPrefix(dialOutPrefix, extensionLength, number));
}

bool CTelephonyAdapter::Redial() { return m_controller != nullptr && m_controller->Redial(); }
bool CTelephonyAdapter::Answer(const std::string &callId)
{
    return m_controller != nullptr && m_controller->Answer(callId);
}
bool CTelephonyAdapter::Hold(const std::string &callId)
{
    return m_controller != nullptr && m_controller->Hold(callId);
}
bool CTelephonyAdapter::Retrieve(const std::string &callId)
{
    return m_controller != nullptr && m_controller->Retrieve(callId);
}
bool CTelephonyAdapter::Release(const std::string &callId)
{
    return m_controller != nullptr && m_controller->Release(callId);
}
bool CTelephonyAdapter::TransferToVoiceMail(const std::string &callId)
{
    return m_controller != nullptr && m_controller->TransferToVoiceMail(callId);
}
bool CTelephonyAdapter::TransferConsulted(const std::string &callId, const std::string &secondCallId)
{
    return m_controller != nullptr && m_controller->TransferConsulted(callId, secondCallId);
}
bool CTelephonyAdapter::ReleaseConference()
{
    return m_controller != nullptr && m_controller->ReleaseConference();
}

void CTelephonyAdapter::Conference(const std::string &callId)
{
    if (m_controller != nullptr)
        m_controller->Conference(callId);
}

void CTelephonyAdapter::GetActiveCallHistoryEntry(std::string &callId, int index)
{
    // Without a controller the output is emptied, so the caller does not take an old id for an
    // answer.
    if (m_controller != nullptr)
        m_controller->GetActiveCallHistoryEntry(callId, index);
    else
        callId.clear();
}
