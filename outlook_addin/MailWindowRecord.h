#pragma once
// CkiRoOLAddin::SMailInspector: one inspector showing a mail read as HTML, whose context menu the
// add-in gives a "&Dial" item for the selected text. The record owns the sinks of its own
// inspector's command bars (OnUpdate, raised as the context menu opens) and of its inspector's
// Close, so that every read mail inspector open at once is served; its Close drops this record
// only. The sinks are taken off when the record goes.

#include "outlook_addin/kiRoOLAddin.h"

struct CkiRoOLAddin::SMailInspector {
    SMailInspector(CkiRoOLAddin &addin, CComPtr<CommandBars> bars, CComPtr<_Inspector> shown)
        : owner(addin), commandBars(std::move(bars)), inspector(std::move(shown))
    {
    }
    SMailInspector(const SMailInspector &) = delete;
    SMailInspector &operator=(const SMailInspector &) = delete;

    // The events of the record's own sources, for the add-in.
    HRESULT OnUpdate() { return owner.OnUpdateCommandBars(); }
    HRESULT OnClose() { return owner.OnInspectorClosed(nullptr, this); }

    CkiRoOLAddin &owner;
    CComPtr<CommandBars> commandBars;
    CComPtr<_Inspector> inspector;
    // The "Context Menu" bar of its bars, found at the first update that needs it.
    CComPtr<CommandBar> contextMenu;
    // Declared last, so taken off first: its bars' OnUpdate and its inspector's Close.
    CAddinSinks sinks;
};
