/*
 * Creates, resizes and copies one-dimensional safe arrays of the contract's records.
 * CopyRecordArray takes the record type and count from its source and has PrepareRecordArray make
 * the target, so a caller's array meets the same checks either way.
 */
#include "server_process/contract/RecordArray.h"

#include "server_process/contract/QXSPTypes.h"

#include "platform/com/TypeLib.h"

namespace {

bool IsRecordArrayOf(SAFEARRAY *array, REFGUID recordGuid)
{
    VARTYPE vt = VT_EMPTY;
    CComPtr<IRecordInfo> info;
    GUID guid;
    // The order matters: each step needs the one before it, and guid holds a value only once
    // GetGuid has succeeded.
    return SafeArrayGetDim(array) == 1 && SUCCEEDED(SafeArrayGetVartype(array, &vt)) && vt == VT_RECORD &&
           SUCCEEDED(SafeArrayGetRecordInfo(array, &info)) && info && SUCCEEDED(info->GetGuid(&guid)) &&
           guid == recordGuid;
}

} // namespace

HRESULT PrepareRecordArray(SAFEARRAY **array, REFGUID recordGuid, ULONG count)
{
    if (!array)
        return E_POINTER;
    if (*array) {
        if (!IsRecordArrayOf(*array, recordGuid))
            return E_INVALIDARG;
        SAFEARRAYBOUND empty{0, 0}, bound{count, 0};
        // Down to nothing first, so every element of the resized array starts empty.
        HRESULT hr = SafeArrayRedim(*array, &empty);
        // If this second resize fails, the caller's array is left empty, its old records already
        // freed.
        return SUCCEEDED(hr) ? SafeArrayRedim(*array, &bound) : hr;
    }
    CComPtr<IRecordInfo> info;
    // Works only after RegisterQXSPTypes, since the record type is looked up in the registered
    // library.
    const HRESULT hr =
        GetRecordInfoFromGuids(LIBID_QX_Vst_Ent_SPLib, 1, 0, LOCALE_USER_DEFAULT, recordGuid, &info);
    if (FAILED(hr))
        return hr;
    *array = SafeArrayCreateVectorEx(VT_RECORD, 0, count, info.p());
    return *array ? S_OK : E_OUTOFMEMORY;
}

HRESULT CopyRecordArray(SAFEARRAY *source, SAFEARRAY **target)
{
    CComPtr<IRecordInfo> info;
    GUID guid;
    if (!source || SafeArrayGetDim(source) != 1 || FAILED(SafeArrayGetRecordInfo(source, &info)) || !info ||
        FAILED(info->GetGuid(&guid)))
        return E_INVALIDARG;
    // A count of zero is valid and leaves the target an empty array.
    const ULONG count = source->rgsabound[0].cElements;
    HRESULT hr = PrepareRecordArray(target, guid, count);
    if (FAILED(hr))
        return hr;
    void *from = nullptr, *to = nullptr;
    if (FAILED(hr = SafeArrayAccessData(source, &from)))
        return hr;
    if (SUCCEEDED(hr = SafeArrayAccessData(*target, &to))) {
        const ULONG size = SafeArrayGetElemsize(source);
        // Stops at the first record that fails, and that error is returned with the earlier copies
        // still in the target. With 40-byte records, record 2 is at offset 80 in both arrays.
        for (ULONG i = 0; i < count && SUCCEEDED(hr); ++i)
            hr = info->RecordCopy(static_cast<char *>(from) + i * size, static_cast<char *>(to) + i * size);
        SafeArrayUnaccessData(*target);
    }
    // Released on failure too, because a locked array can be neither resized nor destroyed.
    SafeArrayUnaccessData(source);
    return hr;
}
