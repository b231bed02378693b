#pragma once
// Process-wide objects of the system: texts and character sets, strings that their owners fill
// later, locks, the ids of the registered window messages, and the popup tables. Each is made
// on first use (so no static-initialisation order can bite) and destroyed at exit in reverse
// order; MakeProcessGlobals() makes them all, in the order below, before start-up.
// Tables and character sets are only read after start-up; the strings are written by the
// owners named beside them and take no lock.

#include "platform/sync/CriticalSection.h"
#include "platform/win/String.h"
#include "platform/win/Types.h"

#include <array>
#include <string>
#include <vector>

namespace Gdiplus {
class Image;
}

// Makes every object below; the server program calls it before its application object starts.
void MakeProcessGlobals();

// Level names of the log, by level 0..4; the first four are padded to seven characters.
const std::array<std::string, 5> &LogLevelNames();
// The character sets of the phone number and e-mail functions live with them (core/Utils.h);
// the language loader keeps its string buffer and last message in its own state, and the data
// protocol its process-wide values (dataprotocol/ZRIProtocolValues.h).

// The installation folder, set by SetBaseDirectory; "" until then.
std::string &BaseDirectoryString();
// Cipher list handed to the TLS library when not empty. Empty: OpenSSL's default list applies
// (it has no anonymous suites).
const std::string &CipherList();
// An extra language name the options dialog's language page adds to its list when missing.
CString &LanguagePageEntry();
// Images of the incoming-call popup's buttons, filled when the popup images are loaded; the
// loader owns them.
std::vector<Gdiplus::Image *> &PopupButtonImages();
// Place of each popup button by slot (pixels).
std::array<RECT, 5> &PopupButtonRects();

// Lock of the log file.
CCriticalSection &LogLock();
// Lock of the XML traffic log file.
CCriticalSection &TrafficLogLock();

// Registered window messages (the registered name in quotes).
UINT FireEventMessage();         // "sm_uiFireEventMessage": an automation event for the UI thread
UINT ShowOptionsDialogMessage(); // "ShowOptionsDialog"
UINT FireErrorMessage();         // "WM_FIRE_ERROR_MESSAGE": a call-control registration error
UINT CuiUpdateMessage();         // "sm_cuiUpdateMessage": new service settings for the dialog
UINT LcEditKillFocusMessage();   // "WM_LCEDIT_KILL_FOCUS"
UINT LcEditVkEscapeMessage();    // "WM_LCEDIT_VK_ESCAPE"
UINT LcEditDestroyedMessage();   // "WM_LCEDIT_DESTROYED"
UINT ListItemSelectMessage();    // "WM_LIST_ITEM_SELECT"
UINT ListItemChangedMessage();   // "WM_LIST_ITEM_CHANGED"
