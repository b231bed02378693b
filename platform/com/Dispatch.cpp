/*
 * Answers IDispatch calls from interface tables and keeps the process-wide registry of them.
 * InvokeFromTable finds the member by DISPID and kind, brings each argument to its declared type
 * through PrepareArgument, calls the member's thunk and clears the converted copies. The thunk
 * reads VARIANT members without checking vt, so it depends on that conversion and on the type
 * check in DispMember to read the right one.
 */
#include "platform/com/Dispatch.h"

#include "platform/com/ModuleRegistry.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>


namespace {

// Only A to Z are folded, so other letters match just in their own case.
char16_t FoldCase(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool SameName(std::u16string_view a, const char *b)
{
    const std::string_view narrow(b);
    if (a.size() != narrow.size())
        return false;
    // The cast through unsigned char keeps a byte such as 0xE9 at 0x00E9 where char is signed;
    // sign extension would make it 0xFFE9.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(static_cast<char16_t>(static_cast<unsigned char>(narrow[i]))))
            return false;
    return true;
}

bool SameTable(const SInterfaceTable *const &a, const SInterfaceTable *const &b) { return SameInterfaceTable(*a, *b); }

const char *TableName(const SInterfaceTable *const &table) { return table->name; }

// Never destroyed: modules withdraw their tables while the process exits.
CModuleRegistry<const SInterfaceTable *> &Tables()
{
    static auto *registry = new CModuleRegistry<const SInterfaceTable *>("interface", &SameTable, &TableName);
    return *registry;
}

// Brings one argument to its declared type: `owned` is set when `out` holds a converted copy
// that the caller must clear.
HRESULT PrepareArgument(const VARIANT &source, VARTYPE declared, VARIANT &out, bool &owned)
{
    // Unless owned becomes true, out is a shallow copy whose string, array or object still belongs
    // to the caller's VARIANT and must not be cleared.
    owned = false;
    // An [out] argument is a pointer the member writes through, so no converted copy will do and
    // the type must match exactly.
    if (declared & VT_BYREF) {
        if (source.vt != declared)
            return DISP_E_TYPEMISMATCH;
        out = source;
        return S_OK;
    }
    const VARIANT &value = (source.vt == (VT_BYREF | VT_VARIANT) && source.pvarVal) ? *source.pvarVal : source;
    if (declared == VT_VARIANT || value.vt == declared) {
        out = value;
        return S_OK;
    }
    if (declared == VT_ARRAY) {
        if (value.vt == VT_EMPTY) {
            out = VARIANT();
            out.vt = VT_ARRAY;
            return S_OK;
        }
        if (!(value.vt & VT_ARRAY) || (value.vt & VT_BYREF))
            return DISP_E_TYPEMISMATCH;
        out = value;
        return S_OK;
    }
    // A VT_BSTR holding 12 becomes VT_I4 12 here and is owned; a failed conversion, overflow
    // included, is reported as a type mismatch.
    const HRESULT hr = VariantChangeType(&out, &value, 0, declared);
    owned = SUCCEEDED(hr);
    return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
}

} // namespace

const SMethodEntry *SInterfaceTable::Find(DISPID dispid, WORD flags) const
{
    // A property's get and put can share one DISPID, so flags pick between them; when flags allow
    // several kinds, the first matching entry in the table wins.
    for (const auto &method : methods)
        if (method.dispid == dispid && (method.kind & flags))
            return &method;
    return nullptr;
}

const SMethodEntry *SInterfaceTable::FindByName(std::u16string_view name) const
{
    for (const auto &method : methods)
        if (SameName(name, method.name))
            return &method;
    return nullptr;
}

bool RegisterModuleInterfaceTable(HMODULE module, const SInterfaceTable *table)
{
    return Tables().Add(table->iid, module, table);
}

bool SameInterfaceTable(const SInterfaceTable &a, const SInterfaceTable &b)
{
    auto sameMember = [](const SMethodEntry &x, const SMethodEntry &y) {
        // Thunk addresses are not compared, as modules may each have their own; only whether there
        // is one counts.
        return std::strcmp(x.name, y.name) == 0 && x.dispid == y.dispid && x.kind == y.kind && x.params == y.params &&
               x.retval == y.retval && !x.invoke == !y.invoke;
    };
    return a.iid == b.iid && std::strcmp(a.name, b.name) == 0 && a.dispatchOnly == b.dispatchOnly &&
           std::equal(a.methods.begin(), a.methods.end(), b.methods.begin(), b.methods.end(), sameMember);
}

const SInterfaceTable *FindInterfaceTable(REFIID iid) { return Tables().Find(iid); }

SMethodEntry DispMember(SMethodEntry deduced, std::vector<VARTYPE> params, VARTYPE retval)
{
    // Only VT_BOOL may become VT_I2 (same C++ type, same 16 bits): any other change would make
    // the thunk read the wrong member of the VARIANT, so such a table is refused at start-up.
    auto fits = [](VARTYPE given, VARTYPE declared) {
        // VT_I2 (2) and VT_BOOL (11) differ by the bits of 9. VT_BYREF | VT_I2 against VT_BYREF |
        // VT_BOOL also gives 9 and fits, while VT_I2 against VT_BYREF | VT_BOOL leaves the
        // VT_BYREF bit set and does not.
        return given == declared || ((given ^ declared) == (VT_I2 ^ VT_BOOL) && (given & VT_TYPEMASK) == VT_I2);
    };
    bool fit = params.size() == deduced.params.size() && fits(retval, deduced.retval);
    for (std::size_t i = 0; fit && i < params.size(); ++i)
        fit = fits(params[i], deduced.params[i]);
    if (!fit)
        throw std::logic_error(std::string("parameter types do not fit member ") + deduced.name);
    deduced.params = std::move(params);
    deduced.retval = retval;
    return deduced;
}

SMethodEntry DispEvent(const char *name, DISPID dispid, std::vector<VARTYPE> params)
{
    return SMethodEntry{name, dispid, DISPATCH_METHOD, std::move(params), VT_EMPTY, nullptr};
}

HRESULT InvokeFromTable(const SInterfaceTable &table, void *itf, DISPID dispid, WORD flags, DISPPARAMS *params,
                        VARIANT *result, UINT *argError, ENamedPut namedPut)
{
    const SMethodEntry *method = table.Find(dispid, flags);
    if (!method || !method->invoke)
        return DISP_E_MEMBERNOTFOUND;
    if (!params)
        return E_INVALIDARG;
    if (params->cNamedArgs > 0 &&
        !(params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
          params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT &&
          (namedPut == ENamedPut::AnyMember || (method->kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)))))
        return DISP_E_NONAMEDARGS;
    const UINT count = static_cast<UINT>(method->params.size());
    if (params->cArgs != count)
        return DISP_E_BADPARAMCOUNT;
    std::vector<VARIANT> args(count);
    std::vector<bool> owned(count, false);
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count && SUCCEEDED(hr); ++i) {
        bool isOwned = false;
        // rgvarg is in reverse order: of three arguments, the first declared is rgvarg[2], and
        // argError reports that index, not the declared position.
        hr = PrepareArgument(params->rgvarg[count - 1 - i], method->params[i], args[i], isOwned);
        owned[i] = isOwned;
        if (FAILED(hr) && argError)
            *argError = count - 1 - i;
    }
    if (SUCCEEDED(hr)) {
        // VariantInit does not free what result held; it leaves VT_EMPTY there for a member
        // without a retval.
        if (result)
            VariantInit(result);
        hr = method->invoke(itf, args.data(), result);
        // A short retval leaves the thunk typed as its C++ type (VARIANT_BOOL); the table knows.
        if (SUCCEEDED(hr) && result && method->retval == VT_I2 && result->vt == VT_BOOL)
            result->vt = VT_I2;
    }
    // This runs after a failure too, to free the arguments converted before the one that failed.
    for (UINT i = 0; i < count; ++i)
        if (owned[i])
            VariantClear(&args[i]);
    return hr;
}

HRESULT GetIDsOfNamesFromTable(const SInterfaceTable &table, LPOLESTR *names, UINT count, DISPID *dispids)
{
    if (!names || !dispids)
        return E_POINTER;
    if (count == 0)
        return S_OK;
    const SMethodEntry *method = names[0] ? table.FindByName(names[0]) : nullptr;
    // Given two names, the first may still get its DISPID, but the call returns DISP_E_UNKNOWNNAME
    // because of the second.
    dispids[0] = method ? method->dispid : DISPID_UNKNOWN;
    for (UINT i = 1; i < count; ++i)
        dispids[i] = DISPID_UNKNOWN;
    return method && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}
