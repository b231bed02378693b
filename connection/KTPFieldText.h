#pragma once
// Conversions of received KTP field texts.

#include <string>

// The text with ASCII letters in lower case (other bytes unchanged).
std::string LowerCaseAscii(std::string text);

// The decimal integer at the start of the text (leading blanks and a sign allowed, clamped to the
// int range); 0 when the text does not start with a number.
int LeadingInteger(const std::string &text);
