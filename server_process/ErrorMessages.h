#pragma once
// The main window's error messages as data: for each situation the controller reports, the
// string ids its text joins, the box's buttons, icon and modality, and whether it ends a
// reconnect wait. A box that offers Retry has Cancel as its default button, so a box nobody
// answers never logs in again on its own. The boxes show on the thread that reports them; the
// main window counts the open ones (MainDialog.h, ShowGuardedBox): while any is open, logins and
// the login time-out wait, and the shutdown waits for the last. Also the display names of the
// user-interface languages that the language notices show.

#include "platform/ui/MessageBox.h"

#include <array>
#include <string>

enum class EErrorMessage {
    ServiceUnavailable,
    UnknownError,
    InvalidCredentials,
    NetworkFailure,
    AccountDisabled,
    ConnectionLost,
    IncompatibleVersion,
    IncompatibleVersionAlt,
    SignedInElsewhere,
    LoginTimeout,
    RepeatedLoginRequests,
    SocketsCreationFailed,
    OptionsNotSaved,
    SettingsNotRead,
};

struct SErrorMessage {
    // In a text: a line feed, and a full stop.
    static constexpr int kLineFeed = -1;
    static constexpr int kFullStop = -2;

    EErrorMessage message;
    std::array<int, 4> parts; // string ids, kLineFeed or kFullStop, joined as they stand; 0 ends
    UINT style;
    bool cancelsReconnectWait; // an armed reconnect wait ends before the box shows
};

const SErrorMessage &ErrorMessageFor(EErrorMessage message);
// The message's text in the current language; a part the user's language file does not have yet
// (a message newer than the file) in English.
std::string ErrorMessageText(const SErrorMessage &message);

// The name a language code shows in the language notices ("de_DE": "German (Germany)"), "" for
// a code without one. `withCustom`: "custom" and "ar_custom" name the custom language too.
std::string LanguageDisplayName(const std::string &code, bool withCustom);
