#pragma once
// Typed access to settings in the registry (platform/registry): opening keys of the machine hive
// (always read-only) and of the user hive (always created when missing, with all access), reads
// that fall back to a default, and writes. No function throws; a failure is a false result or,
// for reads, the default. Only a machine key that cannot be opened is logged (ERROR, class
// "CRegistryUtils", method "GetHKLMString", "Open HKLM failed.").
//
// Key paths are relative to the hive root and use "\" ("Software\QuorVel\QX Vistrel\User
// Settings"). Texts are UTF-8, written as REG_SZ with their terminating zero; numbers are 32-bit.
//
// Reading one machine setting by path, for instance a setting the installer wrote:
//     std::string phrase;
//     if (CRegistryUtils::GetHKLMString("Software\\QuorVel\\QX Vistrel\\Application Settings",
//                                       "passPhrase", phrase)) ...   // false: missing or not REG_SZ
// Several values of one key: OpenHKCUKey (or OpenHKLMKey), ReadInt/ReadString/Write..., CloseKey.

#include "platform/registry/Registry.h"
#include "platform/win/Types.h"

#include <string>

class CRegistryUtils {
public:
    // Hive selectors of CreateKey.
    static constexpr int kUserHive = 0;
    static constexpr int kMachineHive = 1;

    // Opens a machine key for reading; logs and returns false when it cannot be opened.
    static bool OpenHKLMKey(HKEY &key, const std::string &keyPath);
    // Creates or opens a user key with all access.
    static bool OpenHKCUKey(HKEY &key, const std::string &keyPath);
    // Opens a user key to read it, creating it when missing as OpenHKCUKey does, but without
    // waiting while another process writes the hive (RegistryNoWait.h): a read must not wait for
    // a write. A key that is missing and could not be made now reads as an empty one: `key` is
    // then null, and the reads below give their defaults for it (outcome Missing). Read when the
    // key opened, Failed when the hive could not be read. CloseKey takes a null key.
    enum class EValueRead;
    static EValueRead OpenHKCUKeyToRead(HKEY &key, const std::string &keyPath);
    // Creates or opens the key under the selected hive (non-volatile, all access). Any selector
    // but the two above fails without touching the registry; the machine hive refuses creation
    // and write access to product code, so selector 1 fails too.
    static bool CreateKey(int hive, HKEY &key, const std::string &keyPath);
    static bool CloseKey(HKEY key);

    // Reads of a setting that fall back to its default. A value stored in another type than the
    // one read gives what it holds where that converts without doubt, and the default otherwise;
    // either way it is named in a WARNING (class "CRegistryUtils", method "ReadString" or
    // "ReadInt"): stored bytes are never taken for something they are not, so a caller that saves
    // what it read never writes garbage back. A missing value, or one that cannot be read at all,
    // gives the default silently.
    //
    // Text (REG_SZ, REG_EXPAND_SZ): the stored bytes up to the first zero byte or the end. Text
    // from another type: a 4-byte REG_DWORD's decimal text; a REG_MULTI_SZ's first string; a
    // REG_BINARY that is well-formed UTF-8 text followed by one zero byte, that text.
    static std::string ReadString(HKEY key, const std::string &valueName, const std::string &defaultValue);
    // A number: a 4-byte REG_DWORD, or a 4-byte REG_BINARY (the form WriteBinaryInt writes). From
    // text (REG_SZ, REG_EXPAND_SZ, as a hand-written registry file or a policy tool may store a
    // number): a decimal number of 32 bits, signed or not, with blanks around it allowed.
    static int ReadInt(HKEY key, const std::string &valueName, int defaultValue);
    // Whether the value is stored but ReadString (or ReadInt) gives the default for it, because
    // what it holds is not a text (a number). Silent. A save that would write just that default
    // keeps such a value, so that a setting nobody changed is not lost to a value that could not
    // be read.
    static bool IsUnreadableString(HKEY key, const std::string &valueName);
    static bool IsUnreadableInt(HKEY key, const std::string &valueName);

    // Writes REG_SZ from a zero-filled buffer of 1000 bytes: at most 999 bytes of text and the
    // terminating zero (a longer text is cut after its last whole character that fits).
    static bool WriteString(HKEY key, const std::string &valueName, const std::string &text);
    // The UTF-16 text (a BSTR; null counts as empty) converted to UTF-8, then as WriteString.
    static bool WriteWideString(HKEY key, const std::string &valueName, const OLECHAR *text);
    static bool WriteInt(HKEY key, const std::string &valueName, int value);
    // Writes the number's 4 bytes as REG_BINARY.
    static bool WriteBinaryInt(HKEY key, const std::string &valueName, int value);

    // Path-based reads: open the key, read, close. True only when the value exists with the
    // type asked for (REG_SZ; REG_DWORD of at most 4 bytes); the out argument is left unchanged
    // otherwise. A missing user key is created as OpenHKCUKeyToRead does; only the machine read
    // logs.
    static bool GetHKLMString(const std::string &keyPath, const std::string &valueName, std::string &value);
    static bool GetHKCUString(const std::string &keyPath, const std::string &valueName, std::string &value);
    static bool GetHKCUInt(const std::string &keyPath, const std::string &valueName, DWORD &value);

    // What a read found. Silent, like the Get functions, to which all but Read are false.
    enum class EValueRead {
        Read,      // the value, in the type asked for
        Missing,   // no such value in a key that was read
        OtherType, // a value stored in another type
        Failed,    // the key could not be opened or the value not queried (an I/O error, the hive
                   // busy past its wait): nothing is known of the value
    };
    // ReadString and ReadInt that also say what the query found: Failed means the default stands
    // for a value nobody knows, which a save must not write over.
    static std::string ReadString(HKEY key, const std::string &valueName, const std::string &defaultValue,
                                  EValueRead &outcome);
    static int ReadInt(HKEY key, const std::string &valueName, int defaultValue, EValueRead &outcome);
    // Path-based reads of the user's hive.
    static EValueRead ReadHKCUString(const std::string &keyPath, const std::string &valueName,
                                     std::string &value);
    static EValueRead ReadHKCUInt(const std::string &keyPath, const std::string &valueName, DWORD &value);

    // Create or open the user key, write the value as WriteString or WriteInt do, close it.
    static void SetHKCUString(const std::string &keyPath, const std::string &valueName,
                              const std::string &text);
    static void SetHKCUInt(const std::string &keyPath, const std::string &valueName, DWORD value);
};
