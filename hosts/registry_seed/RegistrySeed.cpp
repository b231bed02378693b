// qx-registry-seed: writes registry text files into the hives, as the installer does for the
// machine hive, or prints a key in the text form (platform/registry/RegistryText.h).
//
//   qx-registry-seed import FILE...    applies each file in order ("-" reads standard input)
//   qx-registry-seed export KEY        prints the key, e.g. "HKEY_LOCAL_MACHINE\SOFTWARE\QuorVel"
//   qx-registry-seed register PATH     loads the library and calls its DllRegisterServer with the
//   qx-registry-seed unregister PATH   machine hive writable (HKCR is then the machine's classes),
//                                      or its DllUnregisterServer; exits 1 when that fails
//
// The hives are those of the state root (QX_STATE_ROOT) when it is set.

#include "platform/com/ComTypes.h"
#include "platform/registry/Hives.h"
#include "platform/registry/RegistryText.h"
#include "platform/win/Library.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

int Usage()
{
    std::cerr << "usage: qx-registry-seed import FILE...\n"
                 "       qx-registry-seed export KEY\n"
                 "       qx-registry-seed register|unregister LIBRARY\n";
    return 2;
}

bool ReadAll(const std::string &file, std::string &text)
{
    if (file == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

int Import(int count, char **files)
{
    for (int i = 0; i < count; ++i) {
        std::string text, error;
        if (!ReadAll(files[i], text)) {
            std::cerr << files[i] << ": cannot be read\n";
            return 1;
        }
        if (!platform::registry::ImportRegistryText(text, &error)) {
            std::cerr << files[i] << ": " << error << "\n";
            return 1;
        }
    }
    return 0;
}

// Calls the library's export as the installer; nothing is written when it does not load or lacks it.
int CallServerExport(const char *path, const char *exportName)
{
    platform::registry::BecomeInstaller();
    const HMODULE library = LoadLibraryA(path);
    if (!library) {
        std::cerr << path << ": cannot be loaded\n";
        return 1;
    }
    const auto function = GetProcAddressAs<HRESULT (*)()>(library, exportName);
    if (!function) {
        std::cerr << path << ": has no " << exportName << "\n";
        FreeLibrary(library);
        return 1;
    }
    const HRESULT hr = function();
    FreeLibrary(library);
    if (FAILED(hr)) {
        std::cerr << path << ": " << exportName << " failed with 0x" << std::hex << static_cast<unsigned long>(hr)
                  << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "import" && argc > 2)
        return Import(argc - 2, argv + 2);
    if (command == "export" && argc == 3) {
        std::string text;
        if (!platform::registry::ExportRegistryText(argv[2], text)) {
            std::cerr << argv[2] << ": no such key\n";
            return 1;
        }
        std::cout << text;
        return 0;
    }
    if (command == "register" && argc == 3)
        return CallServerExport(argv[2], "DllRegisterServer");
    if (command == "unregister" && argc == 3)
        return CallServerExport(argv[2], "DllUnregisterServer");
    return Usage();
}
