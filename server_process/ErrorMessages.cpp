#include "server_process/ErrorMessages.h"

#include "core/ResourceLoader.h"

#include <stdexcept>

namespace {

constexpr int LF = SErrorMessage::kLineFeed;
constexpr int kStop = SErrorMessage::kFullStop;

// The boxes draw the user's attention over every other window; those that offer Retry make
// Cancel the default button, so that a box nobody answers never logs in again on its own.
constexpr UINT kAlert = MB_SETFOREGROUND | MB_TOPMOST;
constexpr UINT kStyleA = MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL | kAlert;
constexpr UINT kStyleB = MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION | MB_SYSTEMMODAL | kAlert;
constexpr UINT kStyleC = MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONINFORMATION | MB_SYSTEMMODAL | kAlert;
constexpr UINT kStyleD = MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL | kAlert;
constexpr UINT kStyleE = MB_OK | MB_ICONEXCLAMATION | kAlert;

constexpr SErrorMessage kMessages[] = {
    {EErrorMessage::ServiceUnavailable, {10012, LF, 152}, kStyleB, true},
    {EErrorMessage::UnknownError, {10017, LF, 152}, kStyleB, false},
    {EErrorMessage::InvalidCredentials, {10013, LF, 152}, kStyleC, false},
    {EErrorMessage::NetworkFailure, {10019}, kStyleA, false},
    {EErrorMessage::AccountDisabled, {178, kStop, LF, 10106}, kStyleE, false},
    {EErrorMessage::ConnectionLost, {10012, LF, 152}, kStyleB, true},
    {EErrorMessage::IncompatibleVersion, {10014, LF, 10106}, kStyleA, false},
    {EErrorMessage::IncompatibleVersionAlt, {10014, LF, 10106}, kStyleD, false},
    {EErrorMessage::SignedInElsewhere, {10022}, kStyleD, false},
    {EErrorMessage::LoginTimeout, {124, LF, 152}, kStyleB, false},
    // The server keeps ending the session: no Retry, which would only start the same run again.
    {EErrorMessage::RepeatedLoginRequests, {10135, LF, 10106}, kStyleA, false},
    {EErrorMessage::SocketsCreationFailed, {203, LF, 10106}, kStyleA, false},
    {EErrorMessage::OptionsNotSaved, {10134}, kStyleE, false},
    {EErrorMessage::SettingsNotRead, {10136}, kStyleE, false},
};

struct SLanguageName {
    const char *code;
    int stringId;
    bool custom; // named only where the custom language counts
};
constexpr SLanguageName kLanguageNames[] = {
    {"en_US", 180, false}, {"fr_FR", 267, false}, {"de_DE", 182, false},
    {"it_IT", 271, false}, {"es_ES", 272, false}, {"es", 185, false},
    {"zh_CN", 723, false}, {"custom", 275, true}, {"ar_custom", 275, true},
};

// A part of a message, in the user's language; a message newer than the user's language file is
// shown in English rather than as an empty box.
std::string PartText(int id)
{
    std::string text = ResourceLoader::GetString(id);
    if (text.empty())
        if (const std::string *builtIn = ResourceLoader::GetBuiltInModule()->Find(id))
            text = *builtIn;
    return text;
}

} // namespace

const SErrorMessage &ErrorMessageFor(EErrorMessage message)
{
    for (const SErrorMessage &entry : kMessages)
        if (entry.message == message)
            return entry;
    throw std::logic_error("no error message");
}

std::string ErrorMessageText(const SErrorMessage &message)
{
    std::string text;
    for (const int part : message.parts) {
        if (part == 0)
            break;
        if (part == SErrorMessage::kLineFeed)
            text += '\n';
        else if (part == SErrorMessage::kFullStop)
            text += '.';
        else
            text += PartText(part);
    }
    return text;
}

std::string LanguageDisplayName(const std::string &code, bool withCustom)
{
    for (const SLanguageName &entry : kLanguageNames)
        if (code == entry.code && (withCustom || !entry.custom))
            return ResourceLoader::GetString(entry.stringId);
    return "";
}
