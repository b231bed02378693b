// qx-desktop-run: the user's desktop in the main job (scripts/run), on the session bus and state
// root of the run, whose server program is registered and whose demo telephony server listens.
//
//   qx-desktop-run install
//       the installer's steps for the client libraries;
//   qx-desktop-run session TELEPHONY-INPUT
//       starts Outlook with the add-in, a browser window with both toolbars and a Firefox window
//       with the Firefox library, each in a process of its own (qx-desktop-client), runs the
//       scripted session, printing what each client shows as it changes and each step's times,
//       then ends the clients. The demo telephony server reads its commands ("terminating NUMBER
//       NAME", "dnd on") from the file TELEPHONY-INPUT (its standard input's pipe).
//
// Exit code 0 when every step reached every client that should show it; otherwise the last line
// says which step failed where.

#include "testing/desktop_session/DesktopSession.h"

#include <fstream>
#include <iostream>

namespace {

using namespace desktop_session;

constexpr auto kPatience = std::chrono::seconds(60);

// The demo telephony server, told through its input.
class CDemoTelephony final : public ITelephonySide {
public:
    explicit CDemoTelephony(const std::string &input) : m_input(input, std::ios::app) {}
    bool Ring(const std::string &number, const std::string &name) override
    {
        return Say("terminating " + number + " " + name);
    }
    bool ReportDoNotDisturb(bool on) override { return Say(std::string("dnd ") + (on ? "on" : "off")); }

private:
    bool Say(const std::string &line) { return static_cast<bool>(m_input << line << std::endl); }
    std::ofstream m_input;
};

int Usage()
{
    std::cerr << "usage: qx-desktop-run install | qx-desktop-run session TELEPHONY-INPUT\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "install" && argc == 2) {
        const std::string failure = InstallClients(BuiltLibraries());
        if (!failure.empty())
            std::cout << "installation failed: " << failure << std::endl;
        return failure.empty() ? 0 : 1;
    }
    if (command != "session" || argc != 3)
        return Usage();
    int code = 0;
    {
        CDemoTelephony telephony(argv[2]);
        CDesktopClients clients(BuiltLibraries());
        CDesktopSession session(clients, telephony, std::cout, kPatience);
        const std::string failure = session.Run(ScriptedSession());
        if (!failure.empty()) {
            std::cout << failure << std::endl;
            code = 1;
        } else {
            std::cout << "== every step reached every client that shows it" << std::endl;
        }
    }
    return code;
}
