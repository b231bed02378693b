/*
 * Supplies the inline bodies of the typed members declared in OutlookObjectModel.h, which includes
 * this header at its end because the bodies need those interfaces complete. A wrapper gives its
 * raw member a local for the result, keeps the HRESULT, and passes both to a helper in detail that
 * checks the one and converts the other. Simple properties are generated by macros that live only
 * to the end of the header, while methods and members with arguments are written out. The wrappers
 * hold no state of their own, so what one call leaves for the next lies in the Outlook object.
 */
#pragma once
// The typed wrappers of the Outlook object model (OutlookObjectModel.h): each calls its raw member
// and raises _com_error for a failing result.

#include "platform/com/TakeResult.h"

namespace platform::outlook::detail {

// Takes the reference of `object` (a call's [out] IDispatch) as interface T.
template <class T> CComPtr<T> Take(HRESULT hr, IDispatch *object) { return platform::com::TakeResult<T>(hr, object); }
// Takes ownership of `text`, the BSTR that a raw getter allocated; the caller must not free it.
inline _bstr_t Text(HRESULT hr, BSTR text)
{
    // Attached without a copy (false), and before the check: if CheckError raises, the destructor
    // of `held` still frees a string that came with the failing result.
    _bstr_t held(text, false);
    _com_util::CheckError(hr);
    return held;
}
// For results that own nothing, here LONG and VARIANT_BOOL. On a failing result the value is
// dropped, so the initial value of the caller's local never passes for an answer.
template <class V> V Value(HRESULT hr, V value)
{
    _com_util::CheckError(hr);
    return value;
}
// Packs a position or type for raw members that take a VARIANT: 2 becomes VT_I4 with lVal 2. A
// VT_I4 owns no memory, so the callers need no VariantClear.
inline VARIANT Number(LONG value)
{
    VARIANT number;
    number.vt = VT_I4;
    number.lVal = value;
    return number;
}

} // namespace platform::outlook::detail

// Name is pasted into both get_Name and GetName, so it must match the raw member exactly. The call
// stands in its own statement because C++ leaves the order of argument evaluation open: within the
// call to Text, `text` could be read before the getter had filled it.
#define QX_OUTLOOK_TEXT(I, Name)                                                                             \
    inline _bstr_t I::Get##Name()                                                                            \
    {                                                                                                        \
        BSTR text = nullptr;                                                                                 \
        const HRESULT hr = get_##Name(&text);                                                                \
        return platform::outlook::detail::Text(hr, text);                                                    \
    }
#define QX_OUTLOOK_PUT_TEXT(I, Name)                                                                         \
    inline void I::Put##Name(const _bstr_t &value) { _com_util::CheckError(put_##Name(value)); }
#define QX_OUTLOOK_LONG(I, Name)                                                                             \
    inline LONG I::Get##Name()                                                                               \
    {                                                                                                        \
        LONG value = 0;                                                                                      \
        const HRESULT hr = get_##Name(&value);                                                               \
        return platform::outlook::detail::Value(hr, value);                                                  \
    }
// VARIANT_TRUE is -1, not 1, so the test is against VARIANT_FALSE and takes every nonzero value as
// true.
#define QX_OUTLOOK_BOOL(I, Name)                                                                             \
    inline bool I::Get##Name()                                                                               \
    {                                                                                                        \
        VARIANT_BOOL value = VARIANT_FALSE;                                                                  \
        const HRESULT hr = get_##Name(&value);                                                               \
        return platform::outlook::detail::Value(hr, value) != VARIANT_FALSE;                                 \
    }
// T is the interface the caller gets; IDispatch serves where the object's kind varies or is not
// declared in the object model, as with an inspector's current item.
#define QX_OUTLOOK_OBJECT(I, Name, T)                                                                        \
    inline CComPtr<T> I::Get##Name()                                                                         \
    {                                                                                                        \
        IDispatch *object = nullptr;                                                                         \
        const HRESULT hr = get_##Name(&object);                                                              \
        return platform::outlook::detail::Take<T>(hr, object);                                               \
    }

// Overloads the raw GetNamespace; the number of arguments picks the one meant, so the two-argument
// call below reaches the raw member and does not recurse.
inline CComPtr<_NameSpace> _Application::GetNamespace(const _bstr_t &type)
{
    IDispatch *object = nullptr;
    const HRESULT hr = GetNamespace(static_cast<BSTR>(type), &object);
    return platform::outlook::detail::Take<_NameSpace>(hr, object);
}
QX_OUTLOOK_TEXT(_Application, Version)
inline CComPtr<_Explorer> _Application::ActiveExplorer()
{
    // Stays null when Outlook shows no explorer, which is a success: the caller gets a null
    // pointer, not an exception, and must test it.
    IDispatch *object = nullptr;
    const HRESULT hr = ActiveExplorer(&object);
    return platform::outlook::detail::Take<_Explorer>(hr, object);
}
inline CComPtr<_Inspector> _Application::ActiveInspector()
{
    IDispatch *object = nullptr;
    const HRESULT hr = ActiveInspector(&object);
    return platform::outlook::detail::Take<_Inspector>(hr, object);
}
QX_OUTLOOK_OBJECT(_Application, Explorers, _Explorers)
QX_OUTLOOK_OBJECT(_Application, Inspectors, _Inspectors)

inline CComPtr<IDispatch> _NameSpace::GetItemFromID(const _bstr_t &entryId, const _bstr_t &storeId)
{
    // Only lends the string of `storeId`, which outlives the call. Clearing this VARIANT would
    // free a BSTR that the _bstr_t still owns.
    VARIANT store;
    store.vt = VT_BSTR;
    store.bstrVal = static_cast<BSTR>(storeId);
    IDispatch *object = nullptr;
    const HRESULT hr = GetItemFromID(static_cast<BSTR>(entryId), store, &object);
    return platform::outlook::detail::Take<IDispatch>(hr, object);
}
inline CComPtr<MAPIFolder> _NameSpace::GetDefaultFolder(LONG folderType)
{
    IDispatch *object = nullptr;
    const HRESULT hr = GetDefaultFolder(folderType, &object);
    return platform::outlook::detail::Take<MAPIFolder>(hr, object);
}

QX_OUTLOOK_OBJECT(MAPIFolder, Items, _Items)
QX_OUTLOOK_TEXT(MAPIFolder, Name)
QX_OUTLOOK_LONG(MAPIFolder, DefaultItemType)
QX_OUTLOOK_TEXT(MAPIFolder, WebViewURL)
QX_OUTLOOK_PUT_TEXT(MAPIFolder, WebViewURL)
QX_OUTLOOK_BOOL(MAPIFolder, WebViewOn)
inline void MAPIFolder::PutWebViewOn(bool on)
{
    // Converted by hand because a plain bool would arrive as 1, which is not VARIANT_TRUE (-1).
    _com_util::CheckError(put_WebViewOn(on ? VARIANT_TRUE : VARIANT_FALSE));
}
QX_OUTLOOK_OBJECT(MAPIFolder, Folders, _Folders)
inline void MAPIFolder::DeleteFolder() { _com_util::CheckError(Delete()); }

// Starts the walk that GetNext continues. The position is kept by the _Folders object, so both
// must be called on the same one, and another GetFirst on it starts over. A null folder ends the
// walk without an exception.
inline CComPtr<MAPIFolder> _Folders::GetFirst()
{
    IDispatch *object = nullptr;
    const HRESULT hr = GetFirst(&object);
    return platform::outlook::detail::Take<MAPIFolder>(hr, object);
}
inline CComPtr<MAPIFolder> _Folders::GetNext()
{
    IDispatch *object = nullptr;
    const HRESULT hr = GetNext(&object);
    return platform::outlook::detail::Take<MAPIFolder>(hr, object);
}
// Looks up by position only, from 1: with a count of 3 the valid indexes are 1 to 3. A lookup by
// name needs the raw member with a VT_BSTR.
inline CComPtr<MAPIFolder> _Folders::Item(LONG index)
{
    IDispatch *object = nullptr;
    const HRESULT hr = Item(platform::outlook::detail::Number(index), &object);
    return platform::outlook::detail::Take<MAPIFolder>(hr, object);
}
// The type is always sent as VT_I4, for example 10 for olFolderContacts; leaving it open with
// VT_EMPTY takes the raw member.
inline CComPtr<MAPIFolder> _Folders::Add(const _bstr_t &name, LONG type)
{
    IDispatch *object = nullptr;
    const HRESULT hr = Add(static_cast<BSTR>(name), platform::outlook::detail::Number(type), &object);
    return platform::outlook::detail::Take<MAPIFolder>(hr, object);
}
QX_OUTLOOK_LONG(_Folders, Count)

inline CComPtr<IDispatch> _Items::Add(LONG type)
{
    IDispatch *object = nullptr;
    const HRESULT hr = Add(platform::outlook::detail::Number(type), &object);
    return platform::outlook::detail::Take<IDispatch>(hr, object);
}
QX_OUTLOOK_LONG(_Items, Count)

QX_OUTLOOK_OBJECT(_ContactItem, GetInspector, _Inspector)
QX_OUTLOOK_TEXT(_ContactItem, BusinessTelephoneNumber)
QX_OUTLOOK_PUT_TEXT(_ContactItem, BusinessTelephoneNumber)
QX_OUTLOOK_TEXT(_ContactItem, FullName)
QX_OUTLOOK_PUT_TEXT(_ContactItem, FullName)
QX_OUTLOOK_TEXT(_ContactItem, HomeTelephoneNumber)
QX_OUTLOOK_PUT_TEXT(_ContactItem, HomeTelephoneNumber)
QX_OUTLOOK_TEXT(_ContactItem, MobileTelephoneNumber)
QX_OUTLOOK_PUT_TEXT(_ContactItem, MobileTelephoneNumber)
QX_OUTLOOK_TEXT(_ContactItem, EntryID)
QX_OUTLOOK_BOOL(_ContactItem, Saved)

QX_OUTLOOK_LONG(_MailItem, BodyFormat)
QX_OUTLOOK_TEXT(_MailItem, Body)
QX_OUTLOOK_TEXT(_MailItem, HTMLBody)
QX_OUTLOOK_BOOL(_MailItem, Sent)
QX_OUTLOOK_OBJECT(_MailItem, GetInspector, _Inspector)

QX_OUTLOOK_OBJECT(_Inspector, CurrentItem, IDispatch)
QX_OUTLOOK_OBJECT(_Inspector, CommandBars, IDispatch)
QX_OUTLOOK_LONG(_Inspector, EditorType)
QX_OUTLOOK_OBJECT(_Inspector, HTMLEditor, IDispatch)
QX_OUTLOOK_LONG(_Inspector, Left)
QX_OUTLOOK_LONG(_Inspector, Top)

QX_OUTLOOK_LONG(_Inspectors, Count)
inline CComPtr<_Inspector> _Inspectors::Item(LONG index)
{
    IDispatch *object = nullptr;
    const HRESULT hr = Item(platform::outlook::detail::Number(index), &object);
    return platform::outlook::detail::Take<_Inspector>(hr, object);
}

QX_OUTLOOK_LONG(Selection, Count)
inline CComPtr<IDispatch> Selection::Item(LONG index)
{
    IDispatch *object = nullptr;
    // This raw member takes a plain LONG, unlike the other collections' Item, so the index goes
    // through without Number.
    const HRESULT hr = Item(index, &object);
    return platform::outlook::detail::Take<IDispatch>(hr, object);
}

QX_OUTLOOK_OBJECT(_Explorer, CommandBars, IDispatch)
QX_OUTLOOK_OBJECT(_Explorer, CurrentFolder, MAPIFolder)
inline void _Explorer::PutCurrentFolder(MAPIFolder *folder)
{
    _com_util::CheckError(put_CurrentFolder(folder));
}
QX_OUTLOOK_OBJECT(_Explorer, Selection, Selection)
inline bool _Explorer::IsPaneVisible(LONG pane)
{
    VARIANT_BOOL visible = VARIANT_FALSE;
    const HRESULT hr = IsPaneVisible(pane, &visible);
    return platform::outlook::detail::Value(hr, visible) != VARIANT_FALSE;
}
QX_OUTLOOK_OBJECT(_Explorer, HTMLDocument, IDispatch)

QX_OUTLOOK_LONG(_Explorers, Count)
inline CComPtr<_Explorer> _Explorers::Item(LONG index)
{
    IDispatch *object = nullptr;
    const HRESULT hr = Item(platform::outlook::detail::Number(index), &object);
    return platform::outlook::detail::Take<_Explorer>(hr, object);
}

#undef QX_OUTLOOK_TEXT
#undef QX_OUTLOOK_PUT_TEXT
#undef QX_OUTLOOK_LONG
#undef QX_OUTLOOK_BOOL
#undef QX_OUTLOOK_OBJECT
