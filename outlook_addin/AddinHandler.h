#pragma once
// How the add-in object's handlers of Office and server events run: between their begin and end
// traces, with a failing Office call ending the handler with a log entry, so that Outlook and
// the server never see the error.

#include "clients/ServerOutputs.h"

#include "platform/com/BstrT.h"
#include "platform/com/ComError.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"

#include <functional>
#include <string>
#include <type_traits>

// Raised by a handler's server call that returns after Outlook quit (its Quit is served while the
// call waits): the add-in's part of Outlook is gone, so the handler stops there.
struct SOutlookQuit {};

// Logs that a handler stopped so ("Outlook quit while the server answered").
void LogOutlookQuit(const char *name);

// Runs a handler named `name`; `body` returns the label of a numbered end, or "" for the plain
// one. A COM error raised by the body is logged under the handler's name, as is its stop at
// Outlook's quit.
HRESULT RunHandler(const char *name, const std::function<std::string()> &body);

// Logs a COM error under the handler's name ("COM error 0x80004005").
void LogComError(const char *name, const _com_error &error);

// The library's string `id` in the user's language, as Office takes a text.
_bstr_t ResourceText(UINT id);

// The control (a command-bar control the event passed) as interface I; null for none or another kind.
template <class I> CComPtr<I> Query(IDispatch *control)
{
    CComPtr<I> typed;
    if (control)
        control->QueryInterface(I::Iid, reinterpret_cast<void **>(&typed));
    return typed;
}

// The object that a raw member call hands out through its [out] IDispatch, as interface I; null
// when the call failed or gave none or another kind. `call` takes the IDispatch** to fill.
template <class I, class Call> CComPtr<I> Fetch(Call call)
{
    CComPtr<IDispatch> object;
    if (FAILED(call(&object)))
        return nullptr;
    if constexpr (std::is_same_v<I, IDispatch>)
        return object;
    else
        return Query<I>(object);
}
