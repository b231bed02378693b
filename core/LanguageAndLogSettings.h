#pragma once
// What the server program and each add-in read from the registry before anything else is set
// up: where the installation lies, how much to log, and the user-interface language. Missing
// keys and values give the defaults; nothing here logs (the registry access logs its own
// failures). The functions keep no state.
//
// Machine: SOFTWARE\QuorVel\<product>\Application Settings "baseDirectory" (then the same key
//          under SOFTWARE\Wow6432Node).
// User:    SOFTWARE\QuorVel\<product>\User Settings "logFileSizeMax" (MiB, 1..99, else 10) and
//          "logLevel" (0..4, else 1); its "Language" sub-key "langExt", "langCustomExt" and
//          "rtlSupport". The language functions use the product "QX Vistrel".

#include <string>

// Installation folder used when the machine hive names none: the folder above the running
// program's own folder (platform::ProgramParentFolder), so a build and an installation find their
// files beside the program, and nothing is ever made in a relative "C:\\..." folder.
std::string DefaultBaseDirectory();

// Reads the installation folder and the log settings of `product`. When the user key cannot be
// opened the cap is 10 MiB, the level 1 and `trafficLog` keeps the caller's value; otherwise the
// traffic log is on for the levels 0 and 1.
void GetBaseDirectoryAndLogSettings(const std::string &product, std::string &baseDirectory, int &logCapBytes,
                                    int &logLevel, bool &trafficLog);

// "langExt" as stored ("" when missing), except that "custom" in any case becomes "ar_custom"
// when "rtlSupport" is exactly 1.
std::string GetLanguageCode();
// "langCustomExt" ("" when missing).
std::string GetCustomLanguageExt();
// "rtlSupport" (0 when missing).
int IsRtlSupported();
// The Windows locale identifier of the user-interface language: 2052 for "zh_CN", the table
// value of "langCustomExt" for "custom" and "ar_custom" (exact spelling), else 0. Sets the
// process's C locale to the user's default locale (the environment's) first.
int GetLanguageId();
