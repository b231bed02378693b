// qx-firefox-host: the stand-in of the Firefox extension's script. It loads the Firefox library
// as the extension does and runs a script (FirefoxScript.h) from a file or standard input,
// printing each call with its result and each event, one a line (FirefoxScriptHost.h).
//
//   qx-firefox-host [--no-register] [--timeout MS] LIBRARY [SCRIPT]
//
// --no-register skips the installer's registration of LIBRARY; --timeout bounds each expect
// step (10000 ms by default). Exit status: 0 when the script ran to its end, 1 when a step
// failed (or the library could not be loaded), 2 for a line that cannot be parsed or a wrong
// command line.

#include "hosts/firefox/FirefoxScript.h"
#include "hosts/firefox/ScriptText.h"

#include <fstream>
#include <iostream>
#include <string>

namespace {

int Usage()
{
    std::cerr << "usage: qx-firefox-host [--no-register] [--timeout MS] LIBRARY [SCRIPT]\n";
    return firefox_host::CFirefoxScript::kMalformed;
}

} // namespace

int main(int argc, char **argv)
{
    bool registerLibrary = true;
    int timeout = 10000;
    int at = 1;
    for (; at < argc && std::string(argv[at]).starts_with("--"); ++at) {
        const std::string option = argv[at];
        if (option == "--no-register") {
            registerLibrary = false;
        } else if (option == "--timeout" && at + 1 < argc) {
            const auto parsed = firefox_host::ParseNumber(argv[++at]);
            if (!parsed || *parsed < 0)
                return Usage();
            timeout = *parsed;
        } else {
            return Usage();
        }
    }
    if (argc - at < 1 || argc - at > 2)
        return Usage();
    const std::string library = argv[at];
    const std::string scriptPath = argc - at == 2 ? argv[at + 1] : "-";
    std::ifstream file;
    if (scriptPath != "-") {
        file.open(scriptPath);
        if (!file) {
            std::cerr << scriptPath << ": cannot be read\n";
            return firefox_host::CFirefoxScript::kStepFailed;
        }
    }
    std::istream &script = scriptPath == "-" ? std::cin : file;

    firefox_host::CFirefoxScriptHost host([](const std::string &line) { std::cout << line << std::endl; });
    try {
        host.Load(library, registerLibrary);
    } catch (const firefox_host::CHostError &failure) {
        std::cerr << failure.what() << "\n";
        return firefox_host::CFirefoxScript::kStepFailed;
    }
    firefox_host::CFirefoxScript runner(host, static_cast<DWORD>(timeout));
    return runner.Run(script, std::cerr);
}
