#pragma once
// Typed access to settings in the registry (platform/registry): opening keys of the machine hive
// (always read-only) and of the user hive (always created when missing, with all access), reads
// that fall back to a default, and writes. No function throws; a failure is a false result or,
// for reads, the default. A machine key that cannot be opened is logged (ERROR, class
// "CRegistryUtils", method "GetHKLMString", "Open HKLM failed."), and so is a value stored in a
// type it cannot be read as (below).
//
// Key paths are relative to the hive root and use "\" ("Software\QuorVel\QX Vistrel\User
// Settings"). Texts are UTF-8, written as REG_SZ with their terminating zero; numbers are 32-bit.
//
// Reading one machine setting by path, for instance a setting the installer wrote:
//     std::string phrase;
//     if (CRegistryUtils::GetHKLMString("Software\\QuorVel\\QX Vistrel\\Application Settings",
//                                       "passPhrase", phrase)) ...   // false: missing or no text
// Several values of one key: OpenHKCUKey (or OpenHKLMKey), ReadInt/ReadString/Write..., CloseKey.

#include "platform/registry/Registry.h"
#include "platform/win/Types.h"

#include <string>

class CRegistryUtils {
public:
    // Hive selectors of CreateKey.
    static constexpr int kUserHive = 0;
    static constexpr int kMachineHive = 1;

    // What a read found. Silent, like the Get functions, to which all but Read are false.
    enum class EValueRead {
        Read,      // the value, in the type asked for or one read as it
        Missing,   // no such value in a key that was read (or no such key)
        OtherType, // a value stored in a type that cannot be read as the one asked for
        Failed,    // the key could not be opened or the value not queried (an I/O error, the hive
                   // busy past its wait, a hive that cannot be read): nothing is known of the value
    };

    // Opens a machine key for reading; logs and returns false when it cannot be opened.
    static bool OpenHKLMKey(HKEY &key, const std::string &keyPath);
    // The same, saying whether a key that did not open is missing or could not be read.
    static EValueRead TryOpenHKLMKey(HKEY &key, const std::string &keyPath);
    // Creates or opens a user key with all access.
    static bool OpenHKCUKey(HKEY &key, const std::string &keyPath);
    // Opens a user key to read it, creating it when missing as OpenHKCUKey does, but without
    // waiting while another process writes the hive (RegistryNoWait.h): a read must not wait for
    // a write. A key that is missing and could not be made now reads as an empty one: `key` is
    // then null, and the reads below give their defaults for it (outcome Missing). Read when the
    // key opened, Failed when the hive could not be read. CloseKey takes a null key.
    static EValueRead OpenHKCUKeyToRead(HKEY &key, const std::string &keyPath);
    // Creates or opens the key under the selected hive (non-volatile, all access). Any selector
    // but the two above fails without touching the registry; the machine hive refuses creation
    // and write access to product code, so selector 1 fails too.
    static bool CreateKey(int hive, HKEY &key, const std::string &keyPath);
    static bool CloseKey(HKEY key);

    // Reads of a setting that fall back to its default. A value stored in another type than the
    // one read gives what it holds where it can be read as that, and the default otherwise;
    // either way it is named in a WARNING (class "CRegistryUtils", method "ReadString" or
    // "ReadInt"), once per process for the same value stored the same way: stored bytes are never
    // taken for something they are not. A missing value, or one that cannot be read at all, gives
    // the default silently.
    //
    // Text (REG_SZ, REG_EXPAND_SZ): the stored bytes up to the first zero byte or the end. Text
    // from another type: a 4-byte REG_DWORD's decimal text; a REG_MULTI_SZ's first string (the
    // warning says so when it holds more than one, which a single text cannot hold); a
    // REG_BINARY that is well-formed UTF-8 text followed by one zero byte, that text.
    static std::string ReadString(HKEY key, const std::string &valueName, const std::string &defaultValue);
    // A number: a 4-byte REG_DWORD, or a 4-byte REG_BINARY (the form WriteBinaryInt writes). From
    // text (REG_SZ, REG_EXPAND_SZ, as a hand-written registry file or a policy tool may store a
    // number): a decimal number of 32 bits, signed or not, with blanks around it allowed.
    static int ReadInt(HKEY key, const std::string &valueName, int defaultValue);
    // Whether the stored value already holds what a save would write: it reads (as ReadString or
    // ReadInt would, silently) as the value, or it cannot be read and the value is the default it
    // loads as. Silent. A save keeps such a value as it is stored, type and bytes, so that a
    // setting nobody changed is neither converted nor cut (a multi-string to its first string) nor
    // lost to a default.
    static bool KeepsStoredString(HKEY key, const std::string &valueName, const std::string &text,
                                  const std::string &defaultValue);
    static bool KeepsStoredInt(HKEY key, const std::string &valueName, int value, int defaultValue);
    // Test seam: the next read of each value stored in another type names it again (a test's
    // fresh log).
    static void ForgetNamedValues();
    // A text of an open key, read as the path reads below read it. Silent.
    static EValueRead ReadKeyString(HKEY key, const std::string &valueName, std::string &value);

    // Writes REG_SZ from a zero-filled buffer of 1000 bytes: at most 999 bytes of text and the
    // terminating zero (a longer text is cut after its last whole character that fits).
    static bool WriteString(HKEY key, const std::string &valueName, const std::string &text);
    // The UTF-16 text (a BSTR; null counts as empty) converted to UTF-8, then as WriteString.
    static bool WriteWideString(HKEY key, const std::string &valueName, const OLECHAR *text);
    static bool WriteInt(HKEY key, const std::string &valueName, int value);
    // Writes the number's 4 bytes as REG_BINARY.
    static bool WriteBinaryInt(HKEY key, const std::string &valueName, int value);

    // Path-based reads: open the key, read, close. True only when the value exists and reads as
    // the type asked for: a number as ReadInt reads one (or a REG_DWORD of fewer bytes), a text
    // as ReadString reads one but never from a number (a number is no version or pass phrase);
    // the out argument is left unchanged otherwise. A missing user key is created as
    // OpenHKCUKeyToRead does; only the machine reads log: a key that cannot be opened as
    // OpenHKLMKey does (GetHKLMInt a second time, class "CUtils"), a number that cannot be read as
    // ReadInt does.
    static bool GetHKLMString(const std::string &keyPath, const std::string &valueName, std::string &value);
    static bool GetHKCUString(const std::string &keyPath, const std::string &valueName, std::string &value);
    static bool GetHKCUInt(const std::string &keyPath, const std::string &valueName, DWORD &value);

    // The same reads, saying what they found: a read that failed is no value, and never taken
    // for a missing one.
    static EValueRead ReadHKLMString(const std::string &keyPath, const std::string &valueName,
                                     std::string &value);
    static EValueRead ReadHKLMInt(const std::string &keyPath, const std::string &valueName, DWORD &value);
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
