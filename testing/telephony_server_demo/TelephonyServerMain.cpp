// Runs the telephony server simulator on the loopback interface until standard input ends, and
// prints the port it listens on. Optional arguments: the account's user and password.

#include "testing/telephony_server/TelephonyServer.h"

#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    testing_telephony::SAccount account;
    if (argc == 3) {
        account.user = argv[1];
        account.password = argv[2];
    } else if (argc != 1) {
        std::cerr << "usage: qx-telephony-server [user password]\n";
        return 2;
    }
    testing_telephony::TelephonyServer server(account);
    std::cout << "listening on 127.0.0.1:" << server.Port() << " for " << account.user << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
