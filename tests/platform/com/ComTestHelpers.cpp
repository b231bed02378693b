/*
 * Makes late-bound calls for the tests and receives the events they fire. InvokeByName looks up
 * the id and passes on to InvokeByDispid, which lays the arguments out as IDispatch expects. On
 * the receiving side CRecordingSink turns each accepted event into a string under a lock, and
 * Events returns a copy of the list.
 */
#include "tests/platform/com/ComTestHelpers.h"

#include <algorithm>

namespace com_test {

HRESULT InvokeByDispid(IDispatch *target, DISPID dispid, WORD flags, std::vector<CComVariant> args, VARIANT *result,
                       UINT *argError)
{
    // IDispatch takes arguments last first: for (a, b), rgvarg[0] is b. An index returned in
    // argError counts in that reversed order too.
    std::reverse(args.begin(), args.end());
    DISPPARAMS params;
    params.rgvarg = args.empty() ? nullptr : args.data();
    params.cArgs = static_cast<UINT>(args.size());
    // A property put must name its value argument with this id; the variable has to live until
    // Invoke returns.
    DISPID put = DISPID_PROPERTYPUT;
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    return target->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, argError);
}

HRESULT InvokeByName(IDispatch *target, const char *name, std::vector<CComVariant> args, VARIANT *result)
{
    // Each char becomes one UTF-16 unit without decoding, so names must be ASCII.
    std::u16string wide(name, name + std::char_traits<char>::length(name));
    LPOLESTR names[] = {wide.data()};
    DISPID dispid = 0;
    const HRESULT hr = target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
    if (FAILED(hr))
        return hr;
    return InvokeByDispid(target, dispid, DISPATCH_METHOD, std::move(args), result);
}

CComVariant NullReference(VARTYPE vt)
{
    VARIANT reference;
    reference.vt = VT_BYREF | vt;
    reference.byref = nullptr;
    return CComVariant(reference);
}

HRESULT CTestDispatch::QueryInterface(REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    if (riid == DIID_ITestEvents || riid == IID_IDispatch || riid == IID_IUnknown) {
        *object = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CTestDispatch::GetTypeInfoCount(UINT *count)
{
    *count = 0;
    return S_OK;
}

HRESULT CRecordingSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *)
{
    if (!params || params->cArgs != 1)
        return DISP_E_BADPARAMCOUNT;
    const VARIANT &argument = params->rgvarg[0];
    std::string event;
    if (dispid == DISPID_OnText && argument.vt == VT_BSTR) {
        event = "text:" + BstrToUtf8(argument.bstrVal);
    } else if (dispid == DISPID_OnObject && argument.vt == VT_DISPATCH && argument.pdispVal) {
        CComPtr<ITestObject> object;
        argument.pdispVal->QueryInterface(ITestObject::Iid, reinterpret_cast<void **>(&object));
        // Stays null if the name cannot be read; the event is then "object:failed", and freeing
        // null does nothing.
        BSTR name = nullptr;
        const HRESULT hr = object ? object->get_Name(&name) : E_NOINTERFACE;
        event = "object:" + (SUCCEEDED(hr) ? BstrToUtf8(name) : "failed");
        SysFreeString(name);
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }
    // Taken only now, so the call back into the object above runs without the lock held.
    std::lock_guard lock(m_lock);
    m_events.push_back(event);
    return S_OK;
}

std::vector<std::string> CRecordingSink::Events()
{
    std::lock_guard lock(m_lock);
    return m_events;
}

} // namespace com_test
