#pragma once
// What a document shows selected (IHTMLSelectionObject) and the text of a range of it
// (IHTMLTxtRange), and the objects a document embeds (IOleContainer, IEnumUnknown): the frames
// of a page are embedded browsers with documents of their own. The project's own declarations,
// under the platform's interface ids and dispatch ids; tables and proxies in BrowserTypes.h.

#include "platform/com/Dispatch.h"

#include <tuple>

struct IHTMLTxtRange : IDispatch {
    static constexpr IID Iid = MakeGuid("3050F220-98B5-11CF-BB82-00AA00BDCE0B");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    virtual HRESULT get_text(BSTR *text) = 0;
};
constexpr DISPID DISPID_IHTMLTXTRANGE_TEXT = 1004;

struct IHTMLSelectionObject : IDispatch {
    static constexpr IID Iid = MakeGuid("3050F25A-98B5-11CF-BB82-00AA00BDCE0B");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // A text range (IHTMLTxtRange) over what is selected.
    virtual HRESULT createRange(IDispatch **range) = 0;
    // "None", "Text" or "Control".
    virtual HRESULT get_type(BSTR *type) = 0;
};
constexpr DISPID DISPID_IHTMLSELECTIONOBJECT_CREATERANGE = 1001;
constexpr DISPID DISPID_IHTMLSELECTIONOBJECT_TYPE = 1004;

struct IEnumUnknown : IUnknown {
    static constexpr IID Iid = MakeGuid("00000100-0000-0000-C000-000000000046");
    static const SInterfaceTable &Table();
    // Up to `count` objects, each with a reference; S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG count, IUnknown **objects, ULONG *fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumUnknown **copy) = 0;
};

constexpr DWORD OLECONTF_EMBEDDINGS = 1;
constexpr DWORD OLECONTF_LINKS = 2;
constexpr DWORD OLECONTF_OTHERS = 4;
constexpr DWORD OLECONTF_ONLYUSER = 8;
constexpr DWORD OLECONTF_ONLYIFRUNNING = 16;

struct IOleContainer : IUnknown {
    static constexpr IID Iid = MakeGuid("0000011B-0000-0000-C000-000000000046");
    static const SInterfaceTable &Table();
    // Names are not parsed here: the bind context and moniker stay opaque.
    virtual HRESULT ParseDisplayName(IUnknown *bindContext, LPOLESTR name, ULONG *eaten, IUnknown **moniker) = 0;
    // The embedded objects (OLECONTF_EMBEDDINGS) as an enumerator.
    virtual HRESULT EnumObjects(DWORD flags, IEnumUnknown **objects) = 0;
    virtual HRESULT LockContainer(BOOL lock) = 0;
};
