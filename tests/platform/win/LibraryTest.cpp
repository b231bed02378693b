/*
 * Checks loading, lookup and release of modules through the Windows-style calls on top of shared
 * objects. Two small test libraries export the same function name, which shows that a lookup stays
 * within its module. Other tests cover the system module names that map to the platform's own
 * libraries, the error each failure leaves behind, and failures injected by name. A BSTR made in
 * one module and freed through a function found by name in another ties the pieces together. Loads
 * are counted, so the tests pair them with FreeLibrary where the count matters.
 */
#include "platform/win/Bstr.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Library.h"
#include "platform/win/LibraryFaults.h"
#include "platform/win/TextConversion.h"

#include "platform/ole/OlePicture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using NameFunction = const char *(*)();
using GreetingFunction = BSTR (*)();

// Resolves symbolic links so that the path can be compared with the one the module reports. A path
// that cannot be resolved is returned unchanged.
std::string RealPath(const char *path)
{
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? resolved : path;
}

// A result of 0 means failure and becomes an empty string.
std::string FileNameOf(HMODULE module)
{
    char path[PATH_MAX];
    return GetModuleFileNameA(module, path, sizeof path) ? path : "";
}

// Injected failures outlast the call that sets them, so they are cleared after each test, even one
// that an assertion ended early.
class LibraryTest : public testing::Test {
protected:
    ~LibraryTest() override { platform::ClearLibraryLoadFailures(); }
};

TEST_F(LibraryTest, OnePathLoadedTwiceIsOneHandleCountedTwice)
{
    const HMODULE first = LoadLibraryA(QX_WIN_TEST_LIBRARY_A);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadLibraryA(QX_WIN_TEST_LIBRARY_A), first);
    EXPECT_EQ(GetModuleHandleA(QX_WIN_TEST_LIBRARY_A), first);
    // The bare file name finds the module as well as the full path does.
    EXPECT_EQ(GetModuleHandleA("libqx_win_test_library_a.so"), first);
    EXPECT_EQ(FileNameOf(first), RealPath(QX_WIN_TEST_LIBRARY_A));

    // Two loads are open, so this release leaves one and the exports stay usable.
    ASSERT_TRUE(FreeLibrary(first));
    auto name = GetProcAddressAs<NameFunction>(first, "TestLibraryName");
    ASSERT_NE(name, nullptr) << "one FreeLibrary of two loads keeps the library";
    EXPECT_STREQ(name(), "a");

    // The last release unloads the library. From here on first is a stale handle, which the calls
    // below have to recognise instead of using.
    ASSERT_TRUE(FreeLibrary(first));
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA(QX_WIN_TEST_LIBRARY_A), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(first, "TestLibraryName"), nullptr);
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(LibraryTest, LibrariesExportingTheSameNameResolveApart)
{
    const HMODULE a = LoadLibraryA(QX_WIN_TEST_LIBRARY_A);
    const HMODULE b = LoadLibraryW(Utf8ToUtf16(QX_WIN_TEST_LIBRARY_B).c_str());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    auto nameA = GetProcAddressAs<NameFunction>(a, "TestLibraryName");
    auto nameB = GetProcAddressAs<NameFunction>(b, "TestLibraryName");
    ASSERT_TRUE(nameA && nameB);
    // Both libraries export TestLibraryName, so only the module handle decides which function is
    // found.
    EXPECT_STREQ(nameA(), "a");
    EXPECT_STREQ(nameB(), "b");
    FreeLibrary(a);
    FreeLibrary(b);
}

TEST_F(LibraryTest, FailuresGiveNullAndTheirError)
{
    const HMODULE library = LoadLibraryA(QX_WIN_TEST_LIBRARY_A);
    ASSERT_NE(library, nullptr);
    // Its address serves as a handle that is not null and yet belongs to no module.
    int notAModule = 0;
    struct SCase {
        const char *what;
        // Module handles and function addresses are both brought to void *, so one table can hold
        // every kind of call.
        std::function<void *()> call;
        DWORD error;
    };
    // SysFreeString comes from a library that the test library uses. A plain dlsym on a handle
    // searches dependencies too, whereas GetProcAddress has to report only the module's own
    // exports. The ordinal is a small number in place of a name pointer and must not be read as
    // text.
    const SCase cases[] = {
        {"a missing file", [] { return LoadLibraryA("/nonexistent/libmissing.so"); }, ERROR_MOD_NOT_FOUND},
        {"no name", [] { return LoadLibraryA(""); }, ERROR_MOD_NOT_FOUND},
        {"a name the library does not export",
         [&] { return reinterpret_cast<void *>(GetProcAddress(library, "NoSuchExport")); }, ERROR_PROC_NOT_FOUND},
        {"a name of a library it uses",
         [&] { return reinterpret_cast<void *>(GetProcAddress(library, "SysFreeString")); }, ERROR_PROC_NOT_FOUND},
        {"an ordinal", [&] { return reinterpret_cast<void *>(GetProcAddress(library, reinterpret_cast<LPCSTR>(1))); },
         ERROR_PROC_NOT_FOUND},
        {"a handle of no module",
         [&] {
             return reinterpret_cast<void *>(
                 GetProcAddress(reinterpret_cast<HMODULE>(&notAModule), "TestLibraryName"));
         },
         ERROR_MOD_NOT_FOUND},
        {"a module that is not loaded", [] { return GetModuleHandleA("libqx_never_loaded.so"); }, ERROR_MOD_NOT_FOUND},
    };
    for (const auto &c : cases) {
        // Cleared first, so that an error left by the previous case cannot pass for this one.
        SetLastError(0);
        EXPECT_EQ(c.call(), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    FreeLibrary(library);
}

TEST_F(LibraryTest, SystemModulesAreThePlatformLibrariesInAnyCase)
{
    // The expected modules are found through the address of a function in each, without relying on
    // file names.
    const HMODULE win = ModuleOfAddress(reinterpret_cast<const void *>(&OutputDebugStringA));
    const HMODULE ole = ModuleOfAddress(reinterpret_cast<const void *>(&OleCreatePictureIndirect));
    ASSERT_TRUE(win && ole);
    EXPECT_NE(win, ole);
    // Case and the .dll ending make no difference. The OLEAUT32 names lead to the same module as
    // kernel32, not to the one that holds the picture functions.
    const struct {
        const char *name;
        HMODULE module;
    } cases[] = {{"kernel32", win}, {"KERNEL32.DLL", win}, {"Kernel32.dll", win},
                 {"OLEACC.DLL", ole}, {"oleacc", ole}, {"OLEAUT32.DLL", win}, {"oleaut32", win}};
    for (const auto &c : cases) {
        EXPECT_EQ(LoadLibraryA(c.name), c.module) << c.name;
        EXPECT_EQ(GetModuleHandleA(c.name), c.module) << c.name;
    }
    const HMODULE kernel32 = LoadLibraryA("kernel32.dll");
    // The lookup by name has to give the very function this program is linked against.
    EXPECT_EQ(GetProcAddress(kernel32, "OutputDebugStringA"), reinterpret_cast<FARPROC>(&OutputDebugStringA));
    EXPECT_TRUE(FreeLibrary(kernel32));
    EXPECT_TRUE(FreeLibrary(kernel32));
    EXPECT_EQ(GetModuleHandleA("kernel32"), win) << "FreeLibrary of a system module does nothing";
    EXPECT_EQ(GetProcAddress(LoadLibraryA("OLEAUT32.DLL"), "SysFreeString"), reinterpret_cast<FARPROC>(&SysFreeString));
}

TEST_F(LibraryTest, AnInjectedFailureMakesTheNamedModuleFailToLoad)
{
    // The injected name matches like a system module name, so OLEACC.DLL also stops oleacc. The
    // second one is a bare file name and stops a load by full path.
    platform::InjectLibraryLoadFailure("OLEACC.DLL");
    platform::InjectLibraryLoadFailure("libqx_win_test_library_b.so");
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("oleacc"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryA(QX_WIN_TEST_LIBRARY_B), nullptr);
    const HMODULE a = LoadLibraryA(QX_WIN_TEST_LIBRARY_A);
    EXPECT_NE(a, nullptr) << "only the named modules fail";
    FreeLibrary(a);

    platform::ClearLibraryLoadFailures();
    EXPECT_NE(LoadLibraryA("OLEACC.DLL"), nullptr);
}

TEST_F(LibraryTest, SysFreeStringFoundByNameFreesABstrMadeInAnotherModule)
{
    const HMODULE library = LoadLibraryA(QX_WIN_TEST_LIBRARY_A);
    ASSERT_NE(library, nullptr);
    auto greeting = GetProcAddressAs<GreetingFunction>(library, "TestLibraryGreeting");
    ASSERT_NE(greeting, nullptr);

    // RTLD_NOLOAD returns a handle only if the library is already in the process, so this finds
    // the running copy and never brings in a new one.
    void *platform = dlopen("libqx_platform_win.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(platform, nullptr);
    for (const char *name : {"SysAllocString", "SysAllocStringLen", "SysFreeString", "SysStringLen",
                             "SysStringByteLen"})
        EXPECT_NE(dlsym(platform, name), nullptr) << name;
    // Called through pointers found by name, as a program would that does not link against the
    // library.
    auto sysStringLen = reinterpret_cast<UINT (*)(BSTR)>(dlsym(platform, "SysStringLen"));
    auto sysFreeString = reinterpret_cast<void (*)(BSTR)>(dlsym(platform, "SysFreeString"));
    ASSERT_TRUE(sysStringLen && sysFreeString);

    BSTR made = greeting();
    EXPECT_EQ(BstrView(made), u"made in a");
    // The text has nine units, counting its two spaces.
    EXPECT_EQ(sysStringLen(made), 9u);
    sysFreeString(made); // AddressSanitizer checks that it frees what the library allocated
    // A successful dlopen takes a reference even with RTLD_NOLOAD, and this gives it back.
    dlclose(platform);
    FreeLibrary(library);
}

TEST_F(LibraryTest, ModuleFileNamesAreCopiedBounded)
{
    char exe[PATH_MAX] = {};
    // readlink writes no terminating zero; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(FileNameOf(nullptr), exe);
    EXPECT_EQ(GetModuleHandleA(nullptr), ThisModuleHandle());
    EXPECT_EQ(FileNameOf(ThisModuleHandle()), exe);

    // Filled with a visible character, so that the terminating zero below must have been written
    // by the call.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    SetLastError(0);
    // A cut name returns the full buffer size: four characters and the zero fill the five bytes.
    // The error code is what marks it as cut.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small), std::string(exe, 4));
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, 0), 0u);
}

} // namespace
