#pragma once
// Texts the application controller composes from the string table for its callers.

#include "core/ServiceFlags.h"

#include <string>

// The message for a service change the server refused: "" when no flag is set, the refused
// service's own text for one flag, and the general text (10129) for two or more.
std::string FormatServiceError(const SServiceFlags &failed);

// The call-log page's button and question texts in the current language, joined by "^":
// clear, clear all, caption, clear-selected question, clear-all question, yes, no.
std::string GetCallLogsLocalizedText();
