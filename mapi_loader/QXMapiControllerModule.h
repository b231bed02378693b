#pragma once
// The module of the loader program QXMapiController: its three classes (QXMapiProcessor,
// QXMapiContactLoader, QXOutlookContact), their registration and the server's run.
//
// Command line: the first argument that begins with "-" or "/" is the switch that decides (its
// name in any case):
//   "RegServer", "UnregServer"                 the registrar scripts 101 and 106 to 108 and the
//                                              type library, written to (removed from)
//                                              HKEY_CLASSES_ROOT: the user's classes when run as the
//                                              user
//   "RegServerPerUser", "UnregServerPerUser"   the same, always in the user's classes
//   "Embedding", or no switch                  serves until the last client has gone
// The program then ends with 0; on a failure, or a switch it does not know (E_INVALIDARG), with 1,
// the switch and the HRESULT written to standard error.

#include "platform/com/ClassFactory.h"

#include <string>

inline constexpr GUID APPID_QXMapiController = MakeGuid("AC23329B-D77B-417F-BCA6-109A80A568FA");

class CQXMapiControllerModule {
public:
    CQXMapiControllerModule();
    CQXMapiControllerModule(const CQXMapiControllerModule &) = delete;
    CQXMapiControllerModule &operator=(const CQXMapiControllerModule &) = delete;

    // The program's run: its exit status.
    int Run(int argc, char **argv);

    // Writes (removes) the registry entries with the running program as the server.
    HRESULT RegisterServer(bool perUser);
    HRESULT UnregisterServer(bool perUser);

    // The server: a single-threaded apartment on the calling thread, the class objects on the
    // session bus for multiple use, and the message loop until the last reference to the server
    // is released; then the class objects are revoked and COM is uninitialised.
    HRESULT RunServer();

private:
    CComModule m_module;
};
