#pragma once
// The add-in object's log entries: every one is written with the class name "CkiRoOLAddin" and
// the error number 0, so each text line reads "0: <text>". Begin and end of an operation are
// debug entries; an operation with several ways out ends with its name and a digit.

#include <string>

void TraceBegin(const std::string &method);
void TraceEnd(const std::string &method);
void TraceDebug(const std::string &method, const std::string &text);
void TraceInfo(const std::string &method, const std::string &text);
void TraceWarning(const std::string &method, const std::string &text);
void TraceError(const std::string &method, const std::string &text);
