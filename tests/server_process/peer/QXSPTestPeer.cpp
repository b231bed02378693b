// The other processes of the automation object's tests. Everything they see goes to standard
// output, one line each; commands come on standard input, fields separated by "|".
//
//   -Host        the server: the real automation object (QXSPProxy's class object on the bus)
//                over a recording controller, logging to "QXSP_Host_Log.txt". Prints "provider
//                <record>" for each provider call. Commands: "call|id|state|personality|controls|
//                number|name" adds a call, "calls-clear", "calls-ten", "search-history|a|b",
//                "notify|<operation>|args" (an IToolbarController notification made on this
//                worker thread; "detached" while the object is not attached), "send" (a
//                SendMessage to the user-interface thread; "sent" once it was handled),
//                "hold-calls" (the next GetCurrentCalls never returns). Every command ends with
//                "done <command>".
//   -Embedding   the same server started by COM; it ends when its last client has gone.
//   -Client      a client: creates the object, prints "cookie <n>", advises a sink that prints
//                "event <line>" (see EventSink.h), prints "advised <cookie>" and "ready".
//                Options: -CallInHandler (the sink calls GetCurrentCalls during
//                TelephonyAddCall and prints "calls <n>"), -UnadviseInHandler (the first event
//                unadvises the sink), -HoldOn <event> (the sink prints "holding" and waits for
//                the command "release"), -StopLoop (the client serves nothing after "ready").
//                Ends when its standard input ends.
//   -HoldUserHive another process saving the user's settings: it writes the value "heldBy" of
//                "Software\QuorVel\Peer" in a transaction of the user's hive, prints "held",
//                and holds the hive's write lock until the command "release"; it then commits
//                and prints "released".

#include "testing/qxsp_events/EventSink.h"
#include "tests/server_process/support/BareMainDialog.h"
#include "tests/server_process/support/RecordingController.h"

#include "server_process/QX_Vst_Ent_SPApp.h"
#include "server_process/QX_Vst_Ent_SPDlg.h"
#include "server_process/QX_Vst_Ent_SPModule.h"
#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "core/Logger.h"
#include "core/ServiceConfig.h"
#include "platform/com/Apartment.h"
#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/registry/Hives.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryTransaction.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/win/TextConversion.h"

#include <atomic>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::shared_ptr<CApartment> g_mainApartment;
std::mutex g_outputLock;

void Print(const std::string &line)
{
    std::lock_guard lock(g_outputLock);
    std::cout << line << std::endl;
}

std::vector<std::string> Fields(const std::string &line)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '|'))
        fields.push_back(field);
    if (!line.empty() && line.back() == '|')
        fields.emplace_back();
    return fields;
}

void EndLoop()
{
    g_mainApartment->Post({[] { PostQuitMessage(0); }, {}});
}

// Runs `command` for each line of standard input on a thread of its own; the loop ends at its end.
template <class Command> HANDLE ReadCommands(Command command)
{
    return StartThread([command] {
        std::string line;
        while (std::getline(std::cin, line))
            command(line);
        EndLoop();
    });
}

class CHost {
public:
    void Notify(const std::vector<std::string> &f)
    {
        IToolbarController *toolbar = m_controller.Attached();
        if (!toolbar) {
            Print("detached");
            return;
        }
        const std::string &operation = f.at(1);
        const auto number = [&](std::size_t i) { return std::stoi(f.at(i)); };
        if (operation == "AddVCard") {
            toolbar->AddVCard(f.at(2), f.at(3), f.at(4));
        } else if (operation == "TelephonyAddCall" || operation == "TelephonyUpdateCall") {
            BSTR name = Utf8ToBstr(f.at(4));
            if (operation == "TelephonyAddCall")
                toolbar->TelephonyAddCall(f.at(2), number(3), name, f.at(5), number(6));
            else
                toolbar->TelephonyUpdateCall(f.at(2), number(3), name, f.at(5));
            SysFreeString(name);
        } else if (operation == "TelephonyRemoveCall") {
            toolbar->TelephonyRemoveCall(f.at(2), f.at(3) == "last");
        } else if (operation == "TelephonyCallControlInfo") {
            toolbar->TelephonyCallControlInfo(f.at(2), static_cast<DWORD>(number(3)));
        } else if (operation == "TelephonyClearSwitchboard") {
            toolbar->TelephonyClearSwitchboard();
        } else if (operation == "ShowHTML") {
            toolbar->ShowHTML(f.at(2), number(3));
        } else if (operation == "OptionsDialogVisible") {
            toolbar->OptionsDialogVisible(f.at(2) == "1");
        } else if (operation == "ServicesDialogVisible") {
            toolbar->ServicesDialogVisible(f.at(2) == "1");
        } else if (operation == "AllServicesChanged") {
            toolbar->AllServicesChanged(CServiceConfig::GetInstance());
        } else if (operation == "SessionStateChanged") {
            toolbar->SessionStateChanged(number(2));
        } else if (operation == "ServicesStateChanged") {
            toolbar->ServicesStateChanged(number(2));
        } else if (operation == "RefreshSearchMRUList") {
            toolbar->RefreshSearchMRUList();
        } else if (operation == "RefreshDialMRUList") {
            toolbar->RefreshDialMRUList();
        } else if (operation == "ServiceConfigChanged") {
            toolbar->ServiceConfigChanged(number(2), number(3));
        } else if (operation == "VoiceMailUpdated") {
            toolbar->VoiceMailUpdated(f.at(2) == "1", f.at(3) == "1");
        }
    }

    void Command(const std::string &line)
    {
        const std::vector<std::string> f = Fields(line);
        if (f.empty())
            return;
        if (f[0] == "call") {
            m_calls.push_back(qxsp_test::MakeCall(f.at(1), std::stoi(f.at(2)), Utf8ToUtf16(f.at(6)), f.at(5),
                                                  std::stoi(f.at(3)), std::stoi(f.at(4))));
            m_controller.SetCalls(m_calls);
        } else if (f[0] == "calls-clear") {
            m_calls.clear();
            m_controller.SetCalls(m_calls);
        } else if (f[0] == "calls-ten") {
            for (int i = 0; i < 10; ++i)
                m_calls.push_back(qxsp_test::MakeCall("call-" + std::to_string(i), 2,
                                                      u"Caller " + Utf8ToUtf16(std::to_string(i)),
                                                      "555000" + std::to_string(i), 0, 12));
            m_controller.SetCalls(m_calls);
        } else if (f[0] == "search-history") {
            std::list<std::u16string> history;
            for (std::size_t i = 1; i < f.size(); ++i)
                history.push_back(Utf8ToUtf16(f[i]));
            m_controller.SetSearchHistory(history);
        } else if (f[0] == "notify") {
            Notify(f);
        } else if (f[0] == "send") {
            ::SendMessage(m_dialog.GetSafeHwnd(), WM_USER + 77, 0, 0);
            Print("sent");
        } else if (f[0] == "hold-calls") {
            m_holdCalls = true;
        }
        Print("done " + line);
    }

    int Run(bool embedded)
    {
        SetLogOptions(LOG_DEBUG, 1 << 24);
        OpenLogFile("QXSP_Host_Log.txt");
        m_controller.onRecord = [this](const std::string &record) {
            Print("provider " + record);
            if (record == "GetCurrentCalls" && m_holdCalls) {
                Print("holding calls");
                HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
                WaitForSingleObject(never, INFINITE);
            }
        };
        if (!m_dialog.Create())
            return 1;
        m_dialog.SetApplicationController(&m_controller);
        CQX_Vst_Ent_SPApp::Instance().m_pMainDlg = &m_dialog;
        CQX_Vst_Ent_SPModule &module = CQX_Vst_Ent_SPModule::Instance();
        HANDLE reader = nullptr;
        if (embedded)
            SetServerProcessIdleCallback(&EndLoop);
        else
            reader = ReadCommands([this](const std::string &line) { Command(line); });
        if (FAILED(module.RegisterClassObjects()))
            return 1;
        Print("ready");
        RunMessageLoop();
        module.RevokeClassObjects();
        m_dialog.DestroyWindow();
        CQX_Vst_Ent_SPApp::Instance().m_pMainDlg = nullptr;
        if (reader) {
            WaitForSingleObject(reader, INFINITE);
            CloseHandle(reader);
        }
        CloseLogFile();
        return 0;
    }

private:
    std::atomic<bool> m_holdCalls = false;
    qxsp_test::CRecordingController m_controller;
    qxsp_test::CBareMainDialog m_dialog;
    std::list<std::shared_ptr<CCallNode>> m_calls;
};

struct SClientOptions {
    bool callInHandler = false;
    bool unadviseInHandler = false;
    bool stopLoop = false;
    std::string holdOn;
};

int RunClient(const SClientOptions &options)
{
    CComPtr<IQXSP> object;
    if (FAILED(CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXSP,
                                reinterpret_cast<void **>(&object)))) {
        Print("no object");
        return 1;
    }
    LONG cookie = 0;
    object->GetHTMLDisplayCookie(&cookie);
    Print("cookie " + std::to_string(cookie));

    HANDLE release = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    DWORD adviseCookie = 0;
    bool advised = false;
    CComPtr<qxsp_test::CEventSink> sink(
        new qxsp_test::CEventSink([&](DISPID dispid, const std::string &line) {
            Print("event " + line);
            if (options.callInHandler && dispid == DISPID_TelephonyAddCall) {
                SAFEARRAY *calls = nullptr;
                object->GetCurrentCalls(&calls);
                Print("calls " + std::to_string(calls ? calls->rgsabound[0].cElements : 0));
                SafeArrayDestroy(calls);
            }
            if (options.unadviseInHandler && advised) {
                advised = false;
                AtlUnadvise(object, DIID__IQXSPEvents, adviseCookie);
                Print("unadvised");
            }
            if (!options.holdOn.empty() && line.rfind(options.holdOn, 0) == 0) {
                Print("holding");
                WaitForSingleObject(release, INFINITE);
                Print("released");
            }
        }));
    sink->Release();
    if (FAILED(AtlAdvise(object, sink.p(), DIID__IQXSPEvents, &adviseCookie))) {
        Print("no advise");
        return 1;
    }
    advised = true;
    Print("advised " + std::to_string(adviseCookie));
    HANDLE ended = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE reader = StartThread([release, ended] {
        std::string line;
        while (std::getline(std::cin, line))
            if (line == "release")
                SetEvent(release);
        SetEvent(release); // a sink still holding lets go
        SetEvent(ended);
        EndLoop();
    });
    Print("ready");
    if (options.stopLoop)
        WaitForSingleObject(ended, INFINITE); // serves no call meanwhile
    RunMessageLoop();
    if (advised)
        AtlUnadvise(object, DIID__IQXSPEvents, adviseCookie);
    WaitForSingleObject(reader, INFINITE);
    CloseHandle(reader);
    CloseHandle(ended);
    CloseHandle(release);
    return 0;
}

} // namespace

int HoldUserHive()
{
    platform::registry::CRegistryTransaction save(platform::registry::UserHive());
    HKEY key = nullptr;
    const char marker[] = "peer";
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\QuorVel\\Peer", 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS ||
        RegSetValueEx(key, "heldBy", 0, REG_SZ, reinterpret_cast<const BYTE *>(marker), sizeof marker) !=
            ERROR_SUCCESS)
        return 1;
    RegCloseKey(key);
    Print("held");
    std::string line;
    while (std::getline(std::cin, line) && line != "release") {
    }
    const bool committed = save.Commit();
    Print(committed ? "released" : "not committed");
    return committed ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "-HoldUserHive") == 0)
        return HoldUserHive();
    CoInitialize(nullptr);
    g_mainApartment = CApartment::Current();
    RegisterQXSPTypes();
    EnableLocalServers();
    int result = 2;
    if (argc > 1 && (IsEmbeddingSwitch(argv[1]) || std::strcmp(argv[1], "-Host") == 0)) {
        CHost host;
        result = host.Run(IsEmbeddingSwitch(argv[1]));
    } else if (argc > 1 && std::strcmp(argv[1], "-Client") == 0) {
        SClientOptions options;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "-CallInHandler") == 0)
                options.callInHandler = true;
            else if (std::strcmp(argv[i], "-UnadviseInHandler") == 0)
                options.unadviseInHandler = true;
            else if (std::strcmp(argv[i], "-StopLoop") == 0)
                options.stopLoop = true;
            else if (std::strcmp(argv[i], "-HoldOn") == 0 && i + 1 < argc)
                options.holdOn = argv[++i];
        }
        result = RunClient(options);
    }
    g_mainApartment.reset();
    CoUninitialize();
    return result;
}
