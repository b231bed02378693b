// A toolbar's proxy in a process of its own: it connects to the server process (COM starts it
// when none runs), prints "cookie <n>", prints every event its callback receives as
// "event <line>" (testing/client_events) and "ready". Each line of standard input is a command,
// answered by "<command> 0x<HRESULT>": "keepalive" (KeepSPAlive), "group" (RequestGroupDirectory).
// It disconnects and ends when its standard input ends.

#include "ie_toolbars/common/QXTBProxy.h"

#include "testing/client_events/RecordingEventTarget.h"

#include "platform/com/Apartment.h"
#include "platform/com/CoApi.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

namespace {

std::mutex g_outputLock;

void Print(const std::string &line)
{
    std::lock_guard lock(g_outputLock);
    std::cout << line << std::endl;
}

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

} // namespace

int main()
{
    CoInitialize(nullptr);
    std::shared_ptr<CApartment> apartment = CApartment::Current();
    int result = 0;
    {
        CQXTBProxy *made = nullptr;
        CQXTBProxy::CreateInstance(&made);
        CComPtr<CQXTBProxy> proxy(made);
        made->Release();
        testing_clients::CRecordingEventTarget target([](const std::string &line) { Print("event " + line); });
        const HRESULT connected = proxy->Connect();
        if (FAILED(connected)) {
            Print("connect " + Hex(connected));
            result = 1;
        } else {
            Print("cookie " + std::to_string(proxy->GetDisplayCookie()));
            proxy->SetCallback(&target);
            // Commands run on the proxy's thread; the loop ends when the input does.
            CQXTBProxy *held = proxy.p(); // this thread keeps it until the reader has ended
            HANDLE reader = StartThread([apartment, held] {
                std::string line;
                while (std::getline(std::cin, line))
                    apartment->Post({[held, line] {
                                         HRESULT hr = E_INVALIDARG;
                                         if (line == "keepalive")
                                             hr = held->KeepSPAlive();
                                         else if (line == "group")
                                             hr = held->RequestGroupDirectory();
                                         Print(line + " " + Hex(hr));
                                     },
                                     {}});
                apartment->Post({[] { PostQuitMessage(0); }, {}});
            });
            Print("ready");
            RunMessageLoop();
            WaitForSingleObject(reader, INFINITE);
            CloseHandle(reader);
            proxy->SetCallback(nullptr);
        }
    }
    apartment.reset();
    CoUninitialize();
    return result;
}
