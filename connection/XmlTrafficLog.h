#pragma once
// The XML traffic log: every document the server connection sends and receives, in a per-user
// file of its own, "QX_Vistrel_Enterprise_ZRS_Log.txt" in the logs folder. It is switched on
// exactly when the general log is detailed and shares its size cap. Opening empties the file, so
// it holds the traffic of the current connection, unless the server program of another session of
// the user writes it now: then both add their entries, each whole, as to the general log.
//
// Entry: "<time> | DEBUG | ZRS\n\tReceived XML message from ZRS:\n<text>" (or "Sent XML message
// to ZRS:"), the time as in the general log. The values of password-like elements are masked
// (see MaskXmlSecrets), so the log never holds a secret.
//
// The writer thread, the reader thread and the controlling thread use it at once; opening,
// writing and closing run under one lock, so an entry is never cut by a close.

#include <string>

inline constexpr const char *kXmlTrafficLogFileName = "QX_Vistrel_Enterprise_ZRS_Log.txt";

// Sets the switch and the cap in bytes. The first entry whose text would take the file beyond it
// leaves the general log's last line on the cap (LogSizeCapLine) in its place, and every later
// entry is dropped until the next open.
void SetXmlTrafficLogOptions(bool enabled, long maximumSize);
// Opens the file when enabled and not yet open, emptying it when no other process has it open. A
// file that cannot be opened leaves the log closed, silently.
void OpenXmlTrafficLog();
// Closes the file when open; nothing is recorded until the next open.
void CloseXmlTrafficLog();
// While held, entries go to the file together when let go, as the general log's do
// (HoldLogEntries).
void HoldXmlTrafficLogEntries(bool hold);
// Record one received or sent text; an empty text gives no entry.
void LogReceivedXml(const std::string &text);
// Records a received document whose secrets the caller has masked already (MaskXmlSecrets), with
// the blank line that ends a received document's entry.
void LogReceivedMaskedXml(const std::string &masked);
void LogSentXml(const std::string &text);

// The text with the content of every element named password, signedPassword, securePassword,
// oldPassword, newPassword or personalMailServerPassword (any prefix, any letter case) replaced
// by "********", and the value of the key attribute of every sessionKey element likewise. An
// element whose end tag is missing is masked to the end of the text.
std::string MaskXmlSecrets(const std::string &text);
// The masked text without a copy when there is nothing to mask: `text` itself, else `buffer` made
// to hold the masked text.
const std::string &MaskedXml(const std::string &text, std::string &buffer);
