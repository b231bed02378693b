// Runs the telephony server simulator on the loopback interface, plain and over TLS, for
// demonstrations: prints "listening on 127.0.0.1:<port> secure <port>", then serves until it is
// killed or its standard input ends.
//
//   qx-telephony-server [--user NAME] [--password TEXT] [--ca-file PATH] [--contact NAME=NUMBER]...
//
// The TLS certificate is issued for "localhost" by a CA made for this run; --ca-file writes that
// CA (PEM) for the client to trust. Each --contact is a row of the group directory and of the
// directory that searches reach (the default rows when none is given). A line "incoming NUMBER
// [NAME]" on standard input rings the user's line; "terminating NUMBER [NAME]" rings it with a
// caller's terminating call (personality 2); "dnd on" or "dnd off" reports the do-not-disturb
// service as changed.

#include "testing/telephony_server/TelephonyServer.h"

#include "platform/tls/CertificateStore.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int Usage()
{
    std::cerr << "usage: qx-telephony-server [--user NAME] [--password TEXT] [--ca-file PATH] "
                 "[--contact NAME=NUMBER]...\n";
    return 2;
}

void AddContact(testing_telephony::SDirectoryData &directory, const std::string &name, const std::string &number)
{
    directory.groupDirectory.push_back({name, number, "", "", "", ""});
    directory.ldapRows.push_back({name, number, ""});
}

} // namespace

int main(int argc, char **argv)
{
    testing_telephony::SAccount account;
    std::string caFile;
    bool contactsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 == argc)
            return Usage();
        const std::string value = argv[++i];
        if (option == "--user") {
            account.user = value;
        } else if (option == "--password") {
            account.password = value;
        } else if (option == "--ca-file") {
            caFile = value;
        } else if (option == "--contact" && value.find('=') != std::string::npos) {
            if (!contactsGiven) {
                account.directory.groupDirectory.clear();
                account.directory.ldapRows.clear();
                contactsGiven = true;
            }
            const std::size_t equals = value.find('=');
            AddContact(account.directory, value.substr(0, equals), value.substr(equals + 1));
        } else {
            return Usage();
        }
    }

    testing_tls::TestCertificates authority;
    if (!caFile.empty()) {
        std::ofstream file(caFile, std::ios::trunc);
        file << platform::tls::CertificateToPem(authority.Authority());
        if (!file.flush()) {
            std::cerr << "cannot write " << caFile << "\n";
            return 1;
        }
    }
    testing_telephony::TelephonyServer server(account,
                                              testing_telephony::TelephonyServer::Identity(authority));
    server.Scenario().Calls().ReportControls(true); // as a real server: what each call allows
    std::cout << "listening on 127.0.0.1:" << server.Port() << " secure " << server.SecurePort() << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, number, name;
        words >> command >> number;
        std::getline(words >> std::ws, name);
        if ((command == "incoming" || command == "terminating") && !number.empty()) {
            testing_telephony::CallAnswers &calls = server.Scenario().Calls();
            const bool rung = server.Push(command == "incoming" ? calls.IncomingCall(number, name)
                                                                : calls.TerminatingCall(number, name));
            std::cout << (rung ? "ringing " : "no client for ") << number << std::endl;
        } else if (command == "dnd" && (number == "on" || number == "off")) {
            const bool reported = server.ReportDoNotDisturb(number == "on");
            std::cout << (reported ? "do-not-disturb " : "no client for do-not-disturb ") << number << std::endl;
        }
    }
    return 0;
}
