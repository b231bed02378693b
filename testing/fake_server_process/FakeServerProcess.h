#pragma once
// The fake server process from a test's side: qx-fake-sp registered as the LocalServer32 of
// QXSPProxy in the test's state root (COM starts it for the first client, as it starts the real
// server program), or the fake's class registered in the test's own process; and the test's hold
// on the running fake through IFakeQXSPControl.
//
// Tests that use the fake across processes start a private session bus first
// (testing/bus/BusFixture.h); every process that uses the fake calls RegisterFakeQXSPTypes().

#include "testing/fake_server_process/IFakeQXSPControl.h"

#include <string>
#include <vector>

namespace testing_fake_sp {

// qx-fake-sp as the LocalServer32 of QXSPProxy (per user, in the state root); S_OK when done.
HRESULT RegisterFakeServerProgram();
// Removes it again: a fake already running serves on until its clients have gone, and a client
// that connects afterwards finds no server.
HRESULT UnregisterFakeServerProgram();

// The fake's class registered in this process for as long as it lives, a singleton: every
// CoCreateInstance of QXSPProxy in this process gets the same fake object directly.
class CInProcessFake {
public:
    CInProcessFake();
    ~CInProcessFake() { Revoke(); }
    CInProcessFake(const CInProcessFake &) = delete;
    CInProcessFake &operator=(const CInProcessFake &) = delete;

    HRESULT Result() const { return m_result; }
    // Revokes the class: a later creation of QXSPProxy fails. The object made stays while held.
    void Revoke();

private:
    HRESULT m_result = E_FAIL;
    DWORD m_cookie = 0;
};

// A test's hold on the running fake, its control interface: each call goes to the fake's thread.
class CFakeServerControl {
public:
    CFakeServerControl() = default;
    ~CFakeServerControl() { Release(); }
    CFakeServerControl(const CFakeServerControl &) = delete;
    CFakeServerControl &operator=(const CFakeServerControl &) = delete;

    // Creates QXSPProxy as a client does (COM starts qx-fake-sp when none runs) and holds its
    // control interface. The fake lives at least as long as this hold.
    HRESULT Connect();
    void Release();

    // "" when the script applied, else the fake's refusal (see FakeQXSPScript.h).
    std::string Script(const std::string &script);
    // Fires event lines now, in order (see IFakeQXSPControl.h).
    HRESULT Fire(const std::string &lines);
    HRESULT FireRepeatedly(const std::string &line, LONG times);
    LONG Fired();
    // The IQXSP calls the fake received ("DialNumber 555"), oldest first.
    std::vector<std::string> Calls();
    void ClearCalls();
    LONG SinkCount();
    LONG ProcessId();
    LONG StartCount();
    // The calls held now (script "hold METHOD"), and their release.
    LONG Held();
    HRESULT ReleaseHeld();

    IFakeQXSPControl *operator->() const { return m_control; }

private:
    LONG Number(HRESULT (IFakeQXSPControl::*get)(LONG *));

    IFakeQXSPControl *m_control = nullptr;
};

} // namespace testing_fake_sp
