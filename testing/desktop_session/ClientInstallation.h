#pragma once
// The deliverable client libraries of this build, and the installer's steps for them on the user's
// desktop, with what the user's earlier sessions left behind.

#include <string>

namespace desktop_session {

// The deliverable libraries the clients load, and the programs the run uses.
struct SClientLibraries {
    std::string outlookAddin;
    std::string servicesToolbar;
    std::string callControlToolbar;
    std::string firefoxLibrary;
    // The add-in's face bitmaps ("face_<id>.bmp"), by which its buttons' faces are named.
    std::string outlookFaces;
    // The MAPI contact loader program, and the mail client's MAPI library (the stand-in) it scans.
    std::string mapiLoader;
    std::string mapiLibrary;
    // The installer's step that writes the machine hive (qx-registry-seed).
    std::string seedTool;
    // The program that runs one client in a process of its own (qx-desktop-client).
    std::string clientProgram;
};

// The libraries and programs of this build.
SClientLibraries BuiltLibraries();

// The installer's steps for the clients: the Outlook add-in and the Firefox library registered
// through their own DllRegisterServer, the two toolbar libraries through the seeding tool's register,
// the MAPI contact loader through its -RegServer and the mail client's MAPI library in the
// machine hive; the stand-in of the incoming-call popup control, which records what it shows.
// Then what the user's earlier sessions leave: the Outlook integration with the caller look-up
// switched on in the options, matching the last seven digits of a number (the length of the demo
// telephony server's numbers), and the user's Outlook contacts, one of them a caller the telephony
// server rings in. The user's profile folder is not made: the session is the user's first log-in,
// whose speed dials page makes it. "" when every step worked, else the one that failed.
std::string InstallClients(const SClientLibraries &libraries);

} // namespace desktop_session
