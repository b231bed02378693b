// qx-mapi-walk CLIENT: walks the MAPI library registered for the mail client CLIENT, in a process
// of its own, and prints what it found (testing/mapi_provider/MapiWalk.h), one line each. Exits 1
// when no library is registered or it cannot be loaded.

#include "testing/mapi_provider/MapiWalk.h"

#include <iostream>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: qx-mapi-walk CLIENT\n";
        return 2;
    }
    const std::string path = testing_mapi::RegisteredLibraryPath(argv[1]);
    testing_mapi::CProviderLibrary library(path);
    if (path.empty() || !library.Usable()) {
        std::cerr << argv[1] << ": no usable MAPI library at \"" << path << "\"\n";
        return 1;
    }
    for (const std::string &line : testing_mapi::CMapiWalk(library).Run())
        std::cout << line << '\n';
    return 0;
}
