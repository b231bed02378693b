#pragma once
// IFakeQXSPControl: how a test drives the fake server process (CFakeQXSP, qx-fake-sp) and reads
// what its clients did. The fake object answers it besides IQXSP, in the test's process or across
// the bus: a test creates QXSPProxy as any client does (it gets the one shared object) and asks it
// for this interface. Every call runs on the fake's user-interface thread.
//
//   Script(text, refusal)   applies a script (FakeQXSPScript.h): S_OK when every line applied;
//                           S_FALSE when a line cannot be parsed, with `refusal` naming it and why,
//                           and nothing of the script applied.
//   Fire(lines)             fires each event line (testing/qxsp_events: "OnShowHTML page.html|2")
//                           to every advised sink, in order, before it returns; E_INVALIDARG (and
//                           nothing fired) when a line is no event; S_FALSE (nothing fired) before
//                           any client took a display cookie.
//   FireRepeatedly(line, n) fires the event n times from the fake's message loop, one at a time,
//                           and returns at once; GetFired counts every event fired so far.
//   GetCalls(lines)         the IQXSP calls received, oldest first, one line each: the method's name
//                           and its [in] arguments as in the event lines ("RequestSearch Ann|2").
//   ClearCalls()            forgets them.
//   GetSinkCount(n)         the sinks advised now.
//   GetProcessId(pid), GetStartCount(n)   the fake's process, and how many fakes have started
//                           under this state root (1 for the first).
//   GetHeld(n)              the calls held now (script "hold METHOD"), each waiting for:
//   ReleaseHeld()           lets every held call answer; S_FALSE when none is held.
//
// To add a control: a method here, its row in Table(), its line in the proxy class
// (IFakeQXSPControl.cpp), and its body in CFakeQXSP.

#include "platform/com/Dispatch.h"

inline constexpr IID IID_IFakeQXSPControl = MakeGuid("3E8B1C52-6D0F-4A7E-9B21-5C7D9E04A6F3");

struct IFakeQXSPControl : IDispatch {
    static constexpr IID Iid = IID_IFakeQXSPControl;
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();

    virtual HRESULT Script(BSTR text, BSTR *refusal) = 0;
    virtual HRESULT Fire(BSTR lines) = 0;
    virtual HRESULT FireRepeatedly(BSTR line, LONG times) = 0;
    virtual HRESULT GetFired(LONG *count) = 0;
    virtual HRESULT GetCalls(BSTR *lines) = 0;
    virtual HRESULT ClearCalls() = 0;
    virtual HRESULT GetSinkCount(LONG *count) = 0;
    virtual HRESULT GetProcessId(LONG *pid) = 0;
    virtual HRESULT GetStartCount(LONG *count) = 0;
    virtual HRESULT GetHeld(LONG *count) = 0;
    virtual HRESULT ReleaseHeld() = 0;
};

// Registers the contract's types and the control interface with its proxy class in this process
// (every process that uses the fake). Idempotent.
void RegisterFakeQXSPTypes();
