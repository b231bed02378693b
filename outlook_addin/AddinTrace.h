#pragma once
// The add-in object's log entries: every one is written with the class name "CkiRoOLAddin" and
// the error number 0, so each text line reads "0: <text>". Begin and end of an operation are
// debug entries; an operation with several ways out ends with its name and a digit.

#include <string>

class _com_error;

void TraceBegin(const std::string &method);
void TraceEnd(const std::string &method);
void TraceDebug(const std::string &method, const std::string &text);
void TraceInfo(const std::string &method, const std::string &text);
void TraceError(const std::string &method, const std::string &text);
// An Office or server call that failed, as a level-1 entry "COM error 0x80004005".
void TraceComError(const std::string &method, const _com_error &error);
