/*
 * Implements the Win32 registry calls on the user's and the machine's hive. Apart from
 * RegCloseKey, each exported call passes its arguments to a template shared by its narrow and wide
 * forms, which resolves the handle to a view, a path and an access mask, picks the hive, and
 * leaves the storage to that hive's CRegistryStore. Outside the installer, a classes key's values
 * come from one hive, the user's if it has the key, while its sub-key names are merged from both.
 * Threads share the table of open handles, guarded by HandleLock.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/Hives.h"
#include "platform/registry/RegistryFaults.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>

using platform::registry::CRegistryStore;
using platform::registry::KeyPath;
using platform::registry::RegistryFault;
using platform::registry::RegistryValueData;

namespace {

// Classes has no hive of its own: outside the installer it shows the user's Software\Classes laid
// over the machine's.
enum class View { Machine, User, Classes };

} // namespace

// An open key: which hive view, where in it, and the access it was opened with.
struct HKEY__ {
    View view;
    // Relative to the view's root, and empty for the root itself: .txt under HKEY_CLASSES_ROOT is
    // {".txt"} here and Software\Classes\.txt in the hive.
    KeyPath path;
    // What Usable compares with the right a call needs; NewHandle has already taken the WOW64 bits
    // out.
    REGSAM access;
};

namespace {

// Asking for one of these is enough for OpenKey and CreateKey to refuse a key whose view has no
// hive to write to, as HKEY_LOCAL_MACHINE has none outside the installer.
constexpr REGSAM kWriteAccess =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
// On Windows these choose between the 32-bit and the 64-bit registry; here both see the same tree,
// so the bits mean nothing once a key is open.
constexpr REGSAM kViewFlags = KEY_WOW64_32KEY | KEY_WOW64_64KEY;
// Counted in bytes of the stored name: 255 pass, and 256 make the whole path malformed.
constexpr std::size_t kMaxKeyNameLength = 255;

const KeyPath &ClassesKey()
{
    static const KeyPath path = {"Software", "Classes"};
    return path;
}

KeyPath Join(const KeyPath &first, const KeyPath &second)
{
    KeyPath joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    return joined;
}

// Where a key of the view is stored: classes under the hive's Software\Classes.
KeyPath StoredPath(View view, const KeyPath &path) { return view == View::Classes ? Join(ClassesKey(), path) : path; }

// Only the installer changes what the machine hive holds.
bool MachineReadOnly() { return !platform::registry::IsInstaller(); }

// The hive that writes to a key of the view change: the installer writes the machine's keys and
// classes in place; anyone else writes the user's own keys and the user's copy of the classes,
// and may not write the machine's keys (null).
CRegistryStore *WriteHive(View view)
{
    namespace reg = platform::registry;
    // This holds for the installer too: HKEY_CURRENT_USER is stored in the user's hive whoever
    // writes.
    if (view == View::User)
        return &reg::UserHive();
    if (!MachineReadOnly())
        return &reg::MachineHive();
    return view == View::Classes ? &reg::UserHive() : nullptr;
}

// Data of these types is converted for wide callers. The other types pass byte for byte, since a
// conversion would corrupt binary data.
bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// What differs between the narrow and the wide calls: names, and the data of string values
// (stored as UTF-8, given to wide callers as UTF-16).
template <class Char> struct Text;

template <> struct Text<char> {
    // A null name becomes the empty one: as a value name that is the key's unnamed value, as a
    // sub-key it is the key itself.
    static std::string Stored(const char *name) { return name ? name : ""; }
    static std::string Caller(const std::string &name) { return name; }
    static std::vector<BYTE> DataIn(DWORD, const BYTE *data, DWORD size) { return {data, data + size}; }
    // A reference, because narrow data leaves as it is stored; `value` has to outlive the use of
    // it.
    static const std::vector<BYTE> &DataOut(const RegistryValueData &value) { return value.data; }
};

template <> struct Text<char16_t> {
    static std::string Stored(const char16_t *name) { return name ? Utf16ToUtf8(name) : ""; }
    static std::u16string Caller(const std::string &name) { return Utf8ToUtf16(name); }
    static std::vector<BYTE> DataIn(DWORD type, const BYTE *data, DWORD size)
    {
        if (!IsStringType(type))
            return {data, data + size};
        // The size is in bytes: 6 bytes are 3 UTF-16 units, and of 7 bytes the last one, half a
        // unit, is dropped.
        std::u16string wide(size / 2, u'\0');
        // A null `data` with size 0 gets this far, and memcpy must not be given null. Copying also
        // avoids reading UTF-16 units from an address that may not be aligned for them.
        if (!wide.empty())
            std::memcpy(wide.data(), data, wide.size() * 2);
        const std::string narrow = Utf16ToUtf8(wide);
        return {narrow.begin(), narrow.end()};
    }
    // The size changes with the conversion: the stored text "abc" is 3 bytes for a narrow caller
    // and 6 for a wide one. Sizes told to a caller must therefore be taken from this result and
    // not from the stored data.
    static std::vector<BYTE> DataOut(const RegistryValueData &value)
    {
        if (!IsStringType(value.type))
            return value.data;
        const std::u16string wide = Utf8ToUtf16(
            std::string_view(reinterpret_cast<const char *>(value.data.data()), value.data.size()));
        std::vector<BYTE> bytes(wide.size() * 2);
        if (!bytes.empty())
            std::memcpy(bytes.data(), wide.data(), bytes.size());
        return bytes;
    }
};

// ---- Handles ----

std::mutex &HandleLock()
{
    // Made at the first call, so the registry can already be used while other files' static
    // objects are being built.
    static std::mutex lock;
    return lock;
}

// Hold HandleLock for every use. The table has the handles made by NewHandle, until RegCloseKey
// takes them out; the predefined roots are never in it.
std::unordered_set<HKEY> &OpenHandles()
{
    static std::unordered_set<HKEY> handles;
    return handles;
}

// A copy of what the handle stands for, or nothing for an unknown handle.
std::optional<HKEY__> Describe(HKEY key)
{
    // The predefined roots are recognised by value and never followed as pointers. Outside the
    // installer the machine's root carries read access alone, so Usable turns away a value written
    // directly to it.
    if (key == HKEY_LOCAL_MACHINE)
        return HKEY__{View::Machine, {}, MachineReadOnly() ? KEY_READ : KEY_ALL_ACCESS};
    if (key == HKEY_CURRENT_USER)
        return HKEY__{View::User, {}, KEY_ALL_ACCESS};
    // Full access even though the machine's classes are read-only: outside the installer, writes
    // go to the user's copy.
    if (key == HKEY_CLASSES_ROOT)
        return HKEY__{View::Classes, {}, KEY_ALL_ACCESS};
    std::lock_guard<std::mutex> guard(HandleLock());
    // Compares the pointer without following it, so a closed handle is reported as unknown instead
    // of being read after its memory was freed.
    if (!OpenHandles().count(key))
        return std::nullopt;
    // Copied while the lock is held: another thread may close the handle right afterwards, and the
    // caller goes on with its copy.
    return *key;
}

// The caller owns the handle until RegCloseKey. It records only a view, a path and an access mask,
// so it does not keep the stored key in existence; later calls look the key up again and may find
// it gone.
HKEY NewHandle(View view, KeyPath path, REGSAM access)
{
    HKEY key = new HKEY__{view, std::move(path), access & ~kViewFlags};
    std::lock_guard<std::mutex> guard(HandleLock());
    OpenHandles().insert(key);
    return key;
}

HKEY RootOf(View view)
{
    return view == View::Machine ? HKEY_LOCAL_MACHINE
           : view == View::User  ? HKEY_CURRENT_USER
                                 : HKEY_CLASSES_ROOT;
}

// The handle's key when the handle is valid and was opened with `needed`; else nothing, and the
// failure in `status`.
std::optional<HKEY__> Usable(HKEY handle, REGSAM needed, LSTATUS &status)
{
    std::optional<HKEY__> key = Describe(handle);
    // Every bit of `needed` must have been granted, not just one of them. An unknown handle is
    // sorted out first, since it has no access mask to test.
    status = !key                               ? ERROR_INVALID_HANDLE
             : (key->access & needed) != needed ? ERROR_ACCESS_DENIED
                                                : ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        key.reset();
    return key;
}

// Asks whether this operation is set to fail on purpose. The path is relative to the view's root,
// as the caller sees it, so a classes key is matched under HKEY_CLASSES_ROOT and not under
// Software\Classes. Without a `valueName` the question is about the key.
bool Faulty(const HKEY__ &key, const KeyPath &path, RegistryFault fault,
            const std::string *valueName = nullptr)
{
    return platform::registry::IsRegistryFaultInjected(RootOf(key.view), path, fault, valueName);
}

// Appends the names of a "\"-separated sub-key path; false for a malformed one (leading "\",
// an empty or over-long name). One trailing "\" is allowed.
bool AppendSubKey(KeyPath &path, std::string_view subKey)
{
    if (!subKey.empty() && subKey.front() == '\\')
        return false;
    // For "A\B\" the names start at 0 and 2, then `start` becomes 4, the length, and the loop
    // ends: that is how one trailing separator is accepted. In "A\\B" the second name starts and
    // ends at 2, is empty, and fails. An empty sub-key adds nothing and succeeds.
    std::size_t start = 0;
    while (start < subKey.size()) {
        const std::size_t end = std::min(subKey.find('\\', start), subKey.size());
        const std::string_view name = subKey.substr(start, end - start);
        // Names before the bad one are already in `path`, so after a failure the caller has to
        // discard it; both callers pass a copy of their own.
        if (name.empty() || name.size() > kMaxKeyNameLength)
            return false;
        path.emplace_back(name);
        start = end + 1;
    }
    return true;
}

// ---- Where a key of a view is stored ----

struct Location {
    // Not owned: the stores are static objects of Hives.cpp. LocateForRead fills this in even when
    // it finds no key, which LocateForWrite relies on.
    CRegistryStore *store = nullptr;
    KeyPath path;
};

// The stored key that reads of (view, path) use: for a classes key the user's copy when there
// is one, else the machine's. ERROR_FILE_NOT_FOUND when the key exists nowhere.
DWORD LocateForRead(View view, const KeyPath &path, Location &where)
{
    namespace reg = platform::registry;
    // The installer skips the user's copy, which would otherwise hide the machine's key that it is
    // there to change.
    if (view == View::Classes && MachineReadOnly()) {
        where = {&reg::UserHive(), StoredPath(view, path)};
        // Only a plain miss goes on to the machine's hive. When the user's hive cannot answer, its
        // error is returned, because the machine's key may not be the one in force.
        const DWORD result = where.store->KeyExists(where.path);
        if (result != ERROR_FILE_NOT_FOUND)
            return result;
    }
    where = {view == View::User ? &reg::UserHive() : &reg::MachineHive(), StoredPath(view, path)};
    return where.store->KeyExists(where.path);
}

// The stored key that writes to (view, path) change; a classes key that only the machine hive
// holds gets a user copy first.
DWORD LocateForWrite(View view, const KeyPath &path, Location &where)
{
    // Null here means the machine's own keys outside the installer, the one case with no hive to
    // write to.
    CRegistryStore *hive = WriteHive(view);
    if (!hive)
        return ERROR_ACCESS_DENIED;
    where = {hive, StoredPath(view, path)};
    if (hive == &platform::registry::MachineHive()) {
        // The installer's writes change the machine's keys in place.
        const DWORD result = where.store->KeyExists(where.path);
        // The handle may have outlived its key, and a write must not quietly bring the key back.
        return result == ERROR_FILE_NOT_FOUND && !path.empty() ? ERROR_KEY_DELETED : result;
    }
    // The user's own keys live in one hive, so there is nothing to copy; the write itself meets a
    // key that has gone.
    if (view == View::User)
        return ERROR_SUCCESS;
    Location existing;
    const DWORD result = LocateForRead(view, path, existing);
    // A classes key in neither hive was deleted after it was opened. The classes root is let
    // through: the first write creates Software\Classes in the user's hive.
    if (result == ERROR_FILE_NOT_FOUND && !path.empty())
        return ERROR_KEY_DELETED;
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
        return result;
    // For a key that only the machine's hive holds, `existing.store` is the machine's and
    // `where.store` the user's, so the user's copy is created. At the next write both are the
    // user's and nothing is created. Whether the store really made the key does not matter here.
    bool created = false;
    return existing.store == where.store ? ERROR_SUCCESS : where.store->CreateKey(where.path, created);
}

// Where the key of an open handle is stored; ERROR_KEY_DELETED when it has gone (a missing root,
// as the classes root before anything is registered, reads as ERROR_FILE_NOT_FOUND).
DWORD LocateOpenKey(const HKEY__ &key, Location &where)
{
    const DWORD found = LocateForRead(key.view, key.path, where);
    return found == ERROR_FILE_NOT_FOUND && !key.path.empty() ? ERROR_KEY_DELETED : found;
}

// Reads through an open handle see a missing root key (no classes registered anywhere yet) as
// an empty key, and any other missing key as deleted.
DWORD MissingKey(const HKEY__ &key) { return key.path.empty() ? ERROR_SUCCESS : ERROR_KEY_DELETED; }

DWORD ReadValues(const HKEY__ &key, std::vector<RegistryValueData> &values)
{
    values.clear();
    Location where;
    // Values come from the one hive this finds. Once the user has a copy of a classes key, the
    // machine's values of that key are no longer looked at.
    const DWORD result = LocateForRead(key.view, key.path, where);
    if (result == ERROR_FILE_NOT_FOUND)
        return MissingKey(key);
    return result != ERROR_SUCCESS ? result : where.store->Values(where.path, values);
}

bool LessIgnoringCase(const std::string &a, const std::string &b)
{
    // The bytes are compared as unsigned char because std::tolower is undefined for the negative
    // values a plain char can have.
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

DWORD ReadSubKeys(const HKEY__ &key, std::vector<std::string> &names)
{
    namespace reg = platform::registry;
    names.clear();
    if (key.view != View::Classes) {
        CRegistryStore &store = key.view == View::User ? reg::UserHive() : reg::MachineHive();
        const DWORD result = store.SubKeys(key.path, names);
        // SubKeys reports a missing key as ERROR_KEY_DELETED, where KeyExists says
        // ERROR_FILE_NOT_FOUND; a missing root still has to read as empty.
        return result == ERROR_KEY_DELETED ? MissingKey(key) : result;
    }
    // Both hives' classes, the user's first, so that its spelling wins among equal names.
    const KeyPath path = StoredPath(View::Classes, key.path);
    std::vector<std::string> machine;
    // In the installer the user's hive is not read and counts as not having the key, so the code
    // below serves both cases.
    const DWORD user = MachineReadOnly() ? reg::UserHive().SubKeys(path, names) : DWORD(ERROR_KEY_DELETED);
    const DWORD other = reg::MachineHive().SubKeys(path, machine);
    // A classes key held by just one hive is normal, so a miss is no failure yet. Any other error
    // ends the call, rather than passing off half of the list as the whole.
    for (DWORD result : {user, other})
        if (result != ERROR_SUCCESS && result != ERROR_KEY_DELETED)
            return result;
    if (user == ERROR_KEY_DELETED && other == ERROR_KEY_DELETED)
        return MissingKey(key);
    names.insert(names.end(), machine.begin(), machine.end());
    // With "Foo" from the user and "foo" from the machine, the stable sort keeps "Foo" in front
    // and std::unique then keeps the first of the two. Sorting with the same comparison also puts
    // equal names side by side, the only place where std::unique finds them.
    std::stable_sort(names.begin(), names.end(), LessIgnoringCase);
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string &a, const std::string &b) {
                                // Neither name sorts before the other, so they differ at most in
                                // case.
                                return !LessIgnoringCase(a, b) && !LessIgnoringCase(b, a);
                            }),
                names.end());
    return ERROR_SUCCESS;
}

// ---- Copying out to the caller's buffers ----

LSTATUS CopyData(const std::vector<BYTE> &data, LPBYTE out, LPDWORD size)
{
    // There is no buffer here either: both callers refuse a buffer that comes without its size.
    if (!size)
        return ERROR_SUCCESS;
    const auto needed = static_cast<DWORD>(data.size());
    // 10 bytes of data for a buffer of 4 set `*size` to 10 and copy nothing, so the caller can
    // retry with enough room. Without a buffer the size is reported too, but as a success.
    if (out && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (out && needed)
        std::memcpy(out, data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

template <class Char> LSTATUS CopyName(const std::basic_string<Char> &name, Char *out, LPDWORD size)
{
    // `*size` counts characters, with the terminator on the way in and without it on the way out:
    // "Software" needs 9 and reports 8. When the room is too small, `*size` is left alone and does
    // not tell what is needed.
    if (name.size() + 1 > *size)
        return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), out);
    out[name.size()] = Char();
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Keys have no class text and no write time.
template <class Char> void NoClassNorTime(Char *keyClass, LPDWORD classSize, PFILETIME lastWriteTime)
{
    // A class buffer of 0 characters has no room even for the terminator, hence the test of
    // `*classSize`.
    if (keyClass && classSize && *classSize)
        keyClass[0] = Char();
    if (classSize)
        *classSize = 0;
    if (lastWriteTime)
        *lastWriteTime = FILETIME{};
}

// ---- The calls, for narrow and wide text alike ----

// What opening and creating a sub-key share: checks the arguments and the parent handle, and
// finds the sub-key (`found` is ERROR_FILE_NOT_FOUND when it exists nowhere).
struct SubKey {
    // A copy, so it stays usable if another thread closes the parent meanwhile.
    HKEY__ parent;
    KeyPath path;
    // Kept apart from the status of FindSubKey, for which a missing key is no failure: OpenKey
    // turns it into an error, CreateKey into a new key.
    DWORD found = ERROR_SUCCESS;
};

template <class Char> LSTATUS FindSubKey(HKEY parent, const Char *subKey, PHKEY result, SubKey &target)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // Describe and not Usable: finding a sub-key asks no particular right of the parent. CreateKey
    // checks for KEY_CREATE_SUB_KEY itself, and only when it has to add a key.
    const std::optional<HKEY__> key = Describe(parent);
    if (!key)
        return ERROR_INVALID_HANDLE;
    target.parent = *key;
    target.path = key->path;
    if (!AppendSubKey(target.path, Text<Char>::Stored(subKey)))
        return ERROR_BAD_PATHNAME;
    // Asked before the look-up, so the failure comes whether or not the key exists.
    if (Faulty(*key, target.path, RegistryFault::Open))
        return ERROR_ACCESS_DENIED;
    // The location is not kept: a classes key can gain or lose its user copy while the handle is
    // open, so each call finds it anew.
    Location where;
    target.found = LocateForRead(key->view, target.path, where);
    const bool missing = target.found == ERROR_FILE_NOT_FOUND;
    return target.found == ERROR_SUCCESS || missing ? ERROR_SUCCESS : static_cast<LSTATUS>(target.found);
}

template <class Char> LSTATUS OpenKey(HKEY parent, const Char *subKey, REGSAM access, PHKEY result)
{
    SubKey key;
    if (const LSTATUS status = FindSubKey(parent, subKey, result, key); status != ERROR_SUCCESS)
        return status;
    // A missing root (no classes registered yet) opens as an empty key.
    if (key.found != ERROR_SUCCESS && !key.path.empty())
        return static_cast<LSTATUS>(key.found);
    // Refused at the open, not at the first write: outside the installer, KEY_ALL_ACCESS on an
    // existing key of HKEY_LOCAL_MACHINE fails here. A missing key has been reported as missing
    // before this.
    if ((access & kWriteAccess) && !WriteHive(key.parent.view))
        return ERROR_ACCESS_DENIED;
    *result = NewHandle(key.parent.view, std::move(key.path), access);
    return ERROR_SUCCESS;
}

template <class Char>
LSTATUS CreateKey(HKEY parent, const Char *subKey, REGSAM access, PHKEY result, LPDWORD disposition)
{
    SubKey key;
    // Opening takes a null sub-key as the parent itself; creating does not. An empty one is
    // accepted by both.
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    if (const LSTATUS status = FindSubKey(parent, subKey, result, key); status != ERROR_SUCCESS)
        return status;
    const View view = key.parent.view;
    bool created = false;
    // In the classes view the key is missing from both hives at this point. Outside the installer
    // it is made in the user's hive, even when its parent exists only in the machine's.
    if (key.found == ERROR_FILE_NOT_FOUND) {
        // Only a writable parent handle of a writable hive may add keys.
        CRegistryStore *hive = WriteHive(view);
        if (!hive || !(key.parent.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        if (const DWORD made = hive->CreateKey(StoredPath(view, key.path), created); made != ERROR_SUCCESS)
            return static_cast<LSTATUS>(made);
    } else if ((access & kWriteAccess) && !WriteHive(view)) {
        // An existing key needs no right to create at the parent, only a hive that could take the
        // writes asked for.
        return ERROR_ACCESS_DENIED;
    }
    // Reports a new key only when the store said that it made one; in the branch for existing keys
    // `created` stays false.
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(view, std::move(key.path), access);
    return ERROR_SUCCESS;
}

template <class Char>
LSTATUS QueryValue(HKEY handle, const Char *valueName, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    // Without a size there is no telling how much the buffer holds. Both may be null, which asks
    // only for the type or whether the value exists.
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    LSTATUS status = ERROR_SUCCESS;
    const std::optional<HKEY__> key = Usable(handle, KEY_QUERY_VALUE, status);
    if (!key)
        return status;
    Location where;
    // A classes key is read from the user's copy alone if there is one; a value missing there is
    // not looked for in the machine's key.
    if (const DWORD found = LocateOpenKey(*key, where); found != ERROR_SUCCESS)
        return static_cast<LSTATUS>(found);
    RegistryValueData value;
    const DWORD read = where.store->QueryValue(where.path, Text<Char>::Stored(valueName), value);
    if (read != ERROR_SUCCESS)
        return static_cast<LSTATUS>(read);
    // Set before the data is copied, so the caller learns the type even when the buffer proves too
    // small.
    if (type)
        *type = value.type;
    return CopyData(Text<Char>::DataOut(value), data, dataSize);
}

template <class Char>
LSTATUS SetValue(HKEY handle, const Char *valueName, DWORD type, const BYTE *data, DWORD dataSize)
{
    // Null data with size 0 is accepted and stores an empty value.
    if (!data && dataSize)
        return ERROR_INVALID_PARAMETER;
    LSTATUS status = ERROR_SUCCESS;
    const std::optional<HKEY__> key = Usable(handle, KEY_SET_VALUE, status);
    if (!key)
        return status;
    RegistryValueData value{Text<Char>::Stored(valueName), type, Text<Char>::DataIn(type, data, dataSize)};
    // Asked before LocateForWrite, which may create the user's copy of a classes key: a write that
    // is made to fail leaves no such copy behind.
    if (Faulty(*key, key->path, RegistryFault::Write, &value.name))
        return ERROR_ACCESS_DENIED;
    Location where;
    // For a classes key this may already have added the user's copy, which stays even if storing
    // the value then fails.
    const DWORD located = LocateForWrite(key->view, key->path, where);
    return static_cast<LSTATUS>(located != ERROR_SUCCESS ? located
                                                         : where.store->SetValue(where.path, value));
}

template <class Char> LSTATUS DeleteValue(HKEY handle, const Char *valueName)
{
    LSTATUS status = ERROR_SUCCESS;
    const std::optional<HKEY__> key = Usable(handle, KEY_SET_VALUE, status);
    if (!key)
        return status;
    const std::string name = Text<Char>::Stored(valueName);
    if (Faulty(*key, key->path, RegistryFault::Write, &name))
        return ERROR_ACCESS_DENIED;
    Location where;
    // Looks the key up as a read does, not with LocateForWrite: a delete must not create a user's
    // copy, which would hide the machine's values of that key.
    if (const DWORD found = LocateOpenKey(*key, where); found != ERROR_SUCCESS)
        return static_cast<LSTATUS>(found);
    if (where.store == &platform::registry::MachineHive() && MachineReadOnly()) {
        // The user may not remove what the installer wrote.
        RegistryValueData value;
        // Only a value that is really there is refused. For one that does not exist the caller
        // gets the look-up's own error, as it would in the user's hive.
        const DWORD read = where.store->QueryValue(where.path, name, value);
        return static_cast<LSTATUS>(read == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : read);
    }
    return static_cast<LSTATUS>(where.store->DeleteValue(where.path, name));
}

// RegDeleteKey (leaf only) and RegDeleteTree (`tree`; a null or empty sub-key empties the key).
template <class Char> LSTATUS DeleteKey(HKEY handle, const Char *subKey, bool tree)
{
    if (!subKey && !tree)
        return ERROR_INVALID_PARAMETER;
    // The access the handle was opened with plays no part in a delete; which hive holds the key
    // decides below.
    const std::optional<HKEY__> key = Describe(handle);
    if (!key)
        return ERROR_INVALID_HANDLE;
    KeyPath path = key->path;
    if (!AppendSubKey(path, Text<Char>::Stored(subKey)))
        return ERROR_BAD_PATHNAME;
    // True when the sub-key added no names: the key of the handle is then emptied but stays, so
    // the handle goes on naming an existing key.
    const bool keepKey = tree && path.size() == key->path.size();
    // Only RegDeleteKey with an empty sub-key on a root gets caught here; a tree delete of a root
    // has `keepKey` set and empties it.
    if (path.empty() && !keepKey)
        return ERROR_ACCESS_DENIED;
    if (Faulty(*key, path, RegistryFault::Write))
        return ERROR_ACCESS_DENIED;
    Location where;
    // The user's copy of a classes key is found first. Once it is deleted, a machine key of the
    // same path shows through again, and deleting that one is refused.
    const DWORD found = LocateForRead(key->view, path, where);
    if (found != ERROR_SUCCESS)
        return static_cast<LSTATUS>(found);
    if (where.store == &platform::registry::MachineHive() && MachineReadOnly())
        return ERROR_ACCESS_DENIED;
    return static_cast<LSTATUS>(tree ? where.store->DeleteTree(where.path, keepKey)
                                     : where.store->DeleteKey(where.path));
}

template <class Char>
LSTATUS EnumKey(HKEY handle, DWORD index, Char *name, LPDWORD nameSize, Char *keyClass, LPDWORD classSize,
                PFILETIME lastWriteTime)
{
    LSTATUS status = ERROR_SUCCESS;
    const std::optional<HKEY__> key = Usable(handle, KEY_ENUMERATE_SUB_KEYS, status);
    if (!key)
        return status;
    if (!name || !nameSize)
        return ERROR_INVALID_PARAMETER;
    // The list is read anew at each call and `index` counts in its present state. After sub-key 0
    // is deleted the former 1 becomes 0, so a caller that deletes while it enumerates has to ask
    // for 0 again or go from the end.
    std::vector<std::string> names;
    if (const DWORD result = ReadSubKeys(*key, names); result != ERROR_SUCCESS)
        return static_cast<LSTATUS>(result);
    if (index >= names.size())
        return ERROR_NO_MORE_ITEMS;
    NoClassNorTime(keyClass, classSize, lastWriteTime);
    // Converted before it is measured, so the room needed is counted in the caller's own
    // characters.
    return CopyName(Text<Char>::Caller(names[index]), name, nameSize);
}

template <class Char>
LSTATUS EnumValue(HKEY handle, DWORD index, Char *name, LPDWORD nameSize, LPDWORD type, LPBYTE data,
                  LPDWORD dataSize)
{
    LSTATUS status = ERROR_SUCCESS;
    const std::optional<HKEY__> key = Usable(handle, KEY_QUERY_VALUE, status);
    if (!key)
        return status;
    if (!name || !nameSize || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    std::vector<RegistryValueData> values;
    if (const DWORD result = ReadValues(*key, values); result != ERROR_SUCCESS)
        return static_cast<LSTATUS>(result);
    if (index >= values.size())
        return ERROR_NO_MORE_ITEMS;
    // The name goes first: if it does not fit, type and data stay untouched. If only the data does
    // not fit, `*nameSize` already holds the name's length without the terminator, and the caller
    // must set it back to the buffer's size before a retry.
    if (const LSTATUS copied = CopyName(Text<Char>::Caller(values[index].name), name, nameSize);
        copied != ERROR_SUCCESS)
        return copied;
    if (type)
        *type = values[index].type;
    return CopyData(Text<Char>::DataOut(values[index]), data, dataSize);
}

template <class Char>
LSTATUS QueryInfo(HKEY handle, Char *keyClass, LPDWORD classSize, LPDWORD subKeys, LPDWORD maxSubKeyLength,
                  LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                  LPDWORD securityDescriptorSize, PFILETIME lastWriteTime)
{
    LSTATUS status = ERROR_SUCCESS;
    // KEY_QUERY_VALUE is enough, although the sub-keys are listed as well; EnumKey asks for
    // KEY_ENUMERATE_SUB_KEYS.
    const std::optional<HKEY__> key = Usable(handle, KEY_QUERY_VALUE, status);
    if (!key)
        return status;
    std::vector<std::string> names;
    std::vector<RegistryValueData> entries;
    // Both reads run, sub-keys first, before the loop looks at a result; the first failure in that
    // order is returned, and none of the caller's counts has been written by then.
    for (const DWORD result : {ReadSubKeys(*key, names), ReadValues(*key, entries)})
        if (result != ERROR_SUCCESS)
            return static_cast<LSTATUS>(result);
    // Name lengths are in the caller's characters without the terminator, so a buffer needs one
    // more. A name of three letters, two of them e-acute, counts 5 for a narrow caller and 3 for a
    // wide one. The data length is in bytes, after conversion.
    DWORD longestKey = 0, longestName = 0, longestData = 0;
    for (const std::string &name : names)
        longestKey = std::max<DWORD>(longestKey, static_cast<DWORD>(Text<Char>::Caller(name).size()));
    for (const RegistryValueData &entry : entries) {
        longestName = std::max<DWORD>(longestName, static_cast<DWORD>(Text<Char>::Caller(entry.name).size()));
        longestData = std::max<DWORD>(longestData, static_cast<DWORD>(Text<Char>::DataOut(entry).size()));
    }
    // Each output is optional. Class text and security descriptor are always reported as 0 long,
    // since keys have neither here.
    for (auto [out, number] :
         {std::pair{subKeys, DWORD(names.size())}, std::pair{maxSubKeyLength, longestKey},
          std::pair{maxClassLength, DWORD(0)}, std::pair{values, DWORD(entries.size())},
          std::pair{maxValueNameLength, longestName}, std::pair{maxValueLength, longestData},
          std::pair{securityDescriptorSize, DWORD(0)}})
        if (out)
            *out = number;
    NoClassNorTime(keyClass, classSize, lastWriteTime);
    return ERROR_SUCCESS;
}

} // namespace

// The unnamed parameter, the options, has no effect.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    return OpenKey(key, subKey, access, result);
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    return OpenKey(key, subKey, access, result);
}

// The class text, the options and the security attributes are accepted and not used, so a key
// asked for as volatile is stored like any other.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, void *, PHKEY result,
                        LPDWORD disposition)
{
    return CreateKey(key, subKey, access, result, disposition);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, void *, PHKEY result,
                        LPDWORD disposition)
{
    return CreateKey(key, subKey, access, result, disposition);
}

LSTATUS RegCloseKey(HKEY key)
{
    // The predefined roots are not allocated, so closing one does nothing and it stays usable.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT)
        return ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(HandleLock());
        // Taking the handle out of the table decides who frees it: of two threads closing the same
        // handle one succeeds, and the other gets ERROR_INVALID_HANDLE.
        if (!OpenHandles().erase(key))
            return ERROR_INVALID_HANDLE;
    }
    // No lock is needed any more: Describe can no longer find the handle, and earlier callers work
    // on copies.
    delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    return QueryValue(key, valueName, type, data, dataSize);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    return QueryValue(key, valueName, type, data, dataSize);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE *data, DWORD dataSize)
{
    return SetValue(key, valueName, type, data, dataSize);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE *data, DWORD dataSize)
{
    return SetValue(key, valueName, type, data, dataSize);
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) { return DeleteValue(key, valueName); }

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) { return DeleteValue(key, valueName); }

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) { return DeleteKey(key, subKey, false); }

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return DeleteKey(key, subKey, false); }

LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey) { return DeleteKey(key, subKey, true); }

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) { return DeleteKey(key, subKey, true); }

// The unnamed parameter is the reserved one of the Win32 call and is ignored, as it is in the
// other calls that have it.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass,
                      LPDWORD classSize, PFILETIME lastWriteTime)
{
    return EnumKey(key, index, name, nameSize, keyClass, classSize, lastWriteTime);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD, LPWSTR keyClass,
                      LPDWORD classSize, PFILETIME lastWriteTime)
{
    return EnumKey(key, index, name, nameSize, keyClass, classSize, lastWriteTime);
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize)
{
    return EnumValue(key, index, name, nameSize, type, data, dataSize);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD dataSize)
{
    return EnumValue(key, index, name, nameSize, type, data, dataSize);
}

LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                         LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize,
                         PFILETIME lastWriteTime)
{
    return QueryInfo(key, keyClass, classSize, subKeys, maxSubKeyLength, maxClassLength, values,
                     maxValueNameLength, maxValueLength, securityDescriptorSize, lastWriteTime);
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                         LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize,
                         PFILETIME lastWriteTime)
{
    return QueryInfo(key, keyClass, classSize, subKeys, maxSubKeyLength, maxClassLength, values,
                     maxValueNameLength, maxValueLength, securityDescriptorSize, lastWriteTime);
}
