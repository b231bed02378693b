#pragma once
// Comparison and validity rules shared by the four express profile records.

#include <string>

namespace tpx_profile {

inline constexpr int ACTION_NONE = -1; // a page's working copy with no choice made
inline constexpr int ACTION_TRANSFER_TO_VOICE_MAIL = 0;
inline constexpr int ACTION_FORWARD = 1;

// An action of "no choice" in the record that compares matches any action of the other.
inline bool ActionMatches(int own, int other)
{
    return own == ACTION_NONE || own == other;
}

inline bool ForwardsWithoutNumber(int action, const std::string &number)
{
    return action == ACTION_FORWARD && number.empty();
}

inline bool MailsWithoutAddress(bool sendEmail, const std::string &address)
{
    return sendEmail && address.empty();
}

} // namespace tpx_profile
