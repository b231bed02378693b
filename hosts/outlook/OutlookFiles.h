#pragma once
// The Outlook stand-in's switches and record ("outlook.switches", "outlook.record": the stand-in
// files of hosts/standin). Every call of a member is recorded as "<member> <arguments>", and the
// switch "fail <member>" makes that member answer E_FAIL (e.g. "fail GetInspector", "fail Add",
// "fail GetNamespace", "fail GetDefaultFolder", "fail Selection", "fail FullName",
// "fail Advise"); "fail <member> <arguments>" fails only the call recorded so ("fail AddItem Bob
// [Active]"). The other switches:
//   "version=<text>"             Application.Version (default "12.0.6425.1000")
//   "explorer=none"              Outlook runs without an explorer
//   "_Application=refused"       the application object refuses _Application
//   "Add gives nothing"          Items.Add answers S_OK with no item
//   "Add gives a mail item"      Items.Add answers a mail item in place of a contact
// A call from a thread other than the main thread that did not go through a marshalled pointer
// is recorded as "wrong thread: <member>".

#include "hosts/browser/ThreadCheck.h"
#include "hosts/standin/StandInFiles.h"

#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"

#include <optional>
#include <string>

namespace outlook_host {

inline constexpr const char *kDefaultVersion = "12.0.6425.1000";

const standin::CStandInFiles &Files();
void Record(const std::string &text);
// The recorder of the objects' thread checks.
browser_host::CThreadCheck::Recorder Recorder();
bool SwitchOn(const std::string &line);
std::string Knob(const std::string &name, const std::string &fallback = "");
// The major version of "version=<text>" (12 by default).
int MajorVersion();
// "0x80004005", as records write results.
std::string HResultText(HRESULT hr);

// A member call as the stand-in answers it: RPC_E_WRONG_THREAD from a foreign thread, else the
// call is recorded and answers E_FAIL while "fail <member>", or "fail" with the call as recorded,
// is on; S_OK to go on.
HRESULT Enter(const browser_host::CThreadCheck &check, const std::string &member,
              const std::string &arguments = "");

// Enter, then the value that `make` gives into the [out] pointer.
template <class T, class Make>
HRESULT Answer(const browser_host::CThreadCheck &check, const std::string &member, T *out, Make make)
{
    if (const HRESULT hr = Enter(check, member); hr != S_OK)
        return hr;
    if (!out)
        return E_POINTER;
    *out = make();
    return S_OK;
}

// The position from 0 of a collection's item asked by its number from 1 (a VARIANT of any number
// type); none when it is no number or out of the collection's `count` items.
std::optional<std::size_t> PositionOf(const VARIANT &index, std::size_t count);

// FindConnectionPoint of a host object: "fail Advise" refuses every sink.
HRESULT FindPoint(const browser_host::CThreadCheck &check, CConnectionPointContainerImpl &container,
                  REFIID iid, IConnectionPoint **point);

// A window class of the host's windows (DefWindowProc), registered once.
void RegisterWindowClass(const char *name);

// Hands a new reference of `object` to an [out] pointer.
template <class T> HRESULT Hand(T *object, IDispatch **out)
{
    if (!out)
        return E_POINTER;
    *out = object;
    if (object)
        object->AddRef();
    return S_OK;
}

// Hands an object just made with new (holding its one reference) to an [out] pointer, which
// takes a reference of its own; the object goes when the caller lets it go.
template <class T> HRESULT HandNew(T *made, IDispatch **out)
{
    CComPtr<T> held;
    held.Attach(made);
    return Hand(held.p(), out);
}

} // namespace outlook_host
