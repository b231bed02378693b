/*
 * Implements one-dimensional SAFEARRAYs with a hidden header in front of the public struct that
 * remembers the element type and record info. Creation allocates the header and the element data
 * as two zeroed blocks, and a zeroed slot counts as an empty element. CopyElement and
 * ClearElements hold the ownership rules for each type, and the get, put, redim, copy and destroy
 * functions build on them. A lock count blocks destroying and redimensioning while it is not zero.
 */
#include "platform/com/SafeArray.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// What the layer keeps in front of every SAFEARRAY it makes.
struct SArrayBlock {
    // The exact element type. The feature flags cannot give it back, since plain numeric types
    // share FADF_HAVEVARTYPE alone.
    VARTYPE vt;
    // Null unless vt is VT_RECORD. The block owns one reference, taken on creation and released by
    // SafeArrayDestroy.
    IRecordInfo *recordInfo;
    // Callers get the address of this member, not of the block.
    SAFEARRAY array;
};

// Steps back from the public struct to its header. With 8-byte pointers the array member normally
// sits at offset 16, so the block starts 16 bytes earlier. The argument must come from
// SafeArrayCreateEx and must not be null.
SArrayBlock *BlockOf(SAFEARRAY *array)
{
    return reinterpret_cast<SArrayBlock *>(reinterpret_cast<BYTE *>(array) - offsetof(SArrayBlock, array));
}

// A result of 0 means the type cannot be an element, and SafeArrayCreateEx then refuses it.
// VT_RECORD without record info ends there too.
ULONG ElementSize(VARTYPE vt, IRecordInfo *recordInfo)
{
    if (const std::size_t size = PlainValueSize(vt))
        return static_cast<ULONG>(size);
    switch (vt) {
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(void *);
    case VT_VARIANT:
        return sizeof(VARIANT);
    case VT_RECORD: {
        ULONG size = 0;
        if (recordInfo)
            recordInfo->GetSize(&size);
        return size;
    }
    default:
        return 0;
    }
}

// Records are the one case without FADF_HAVEVARTYPE. The functions here take the type from the
// block, not from these flags.
WORD FeaturesOf(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR:
        return FADF_BSTR | FADF_HAVEVARTYPE;
    case VT_UNKNOWN:
        return FADF_UNKNOWN | FADF_HAVEVARTYPE;
    case VT_DISPATCH:
        return FADF_DISPATCH | FADF_HAVEVARTYPE;
    case VT_VARIANT:
        return FADF_VARIANT | FADF_HAVEVARTYPE;
    case VT_RECORD:
        return FADF_RECORD;
    default:
        return FADF_HAVEVARTYPE;
    }
}

// Takes a zero-based position, with the lower bound already subtracted. The product fits a ULONG
// because creation and redimensioning limit count times element size.
BYTE *ElementAt(SAFEARRAY *array, ULONG index) { return static_cast<BYTE *>(array->pvData) + index * array->cbElements; }

// Clears the half-open range from..to, so (index, index + 1) is a single element.
void ClearElements(SAFEARRAY *array, ULONG from, ULONG to)
{
    const SArrayBlock *block = BlockOf(array);
    for (ULONG i = from; i < to; ++i) {
        BYTE *element = ElementAt(array, i);
        switch (block->vt) {
        case VT_BSTR:
            SysFreeString(*reinterpret_cast<BSTR *>(element));
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (auto *unknown = *reinterpret_cast<IUnknown **>(element))
                unknown->Release();
            break;
        case VT_VARIANT:
            VariantClear(reinterpret_cast<VARIANT *>(element));
            break;
        case VT_RECORD:
            block->recordInfo->RecordClear(element);
            break;
        default:
            break;
        }
        // Leaves the slot empty, so that clearing it again does not release the same string or
        // reference twice.
        std::memset(element, 0, array->cbElements);
    }
}

// Copies `source` (of the array's element type) into the cleared element `dest`.
HRESULT CopyElement(SAFEARRAY *array, const void *source, void *dest)
{
    const SArrayBlock *block = BlockOf(array);
    switch (block->vt) {
    case VT_BSTR: {
        BSTR text = *static_cast<const BSTR *>(source);
        // Copying by stored length keeps embedded null characters. A null BSTR stays null and does
        // not become an empty string.
        BSTR copy = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
        if (text && !copy)
            return E_OUTOFMEMORY;
        *static_cast<BSTR *>(dest) = copy;
        return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        IUnknown *unknown = *static_cast<IUnknown *const *>(source);
        if (unknown)
            unknown->AddRef();
        *static_cast<IUnknown **>(dest) = unknown;
        return S_OK;
    }
    case VT_VARIANT:
        // VariantCopy clears its destination first, so dest must already be a valid VARIANT; a
        // zeroed slot is one, of type VT_EMPTY.
        return VariantCopy(static_cast<VARIANT *>(dest), static_cast<const VARIANT *>(source));
    case VT_RECORD:
        return block->recordInfo->RecordCopy(source, dest);
    default:
        std::memcpy(dest, source, array->cbElements);
        return S_OK;
    }
}

HRESULT IndexOf(SAFEARRAY *array, const LONG *indices, ULONG &index)
{
    if (!array || !indices)
        return E_INVALIDARG;
    const SAFEARRAYBOUND &bound = array->rgsabound[0];
    // 64-bit arithmetic keeps the subtraction from overflowing when the bounds are far apart. With
    // lower bound 5 and 3 elements, index 7 gives offset 2, while index 8 gives 3 and is refused.
    const LONGLONG offset = LONGLONG(indices[0]) - bound.lLbound;
    if (offset < 0 || offset >= LONGLONG(bound.cElements))
        return DISP_E_BADINDEX;
    index = static_cast<ULONG>(offset);
    return S_OK;
}

} // namespace

SAFEARRAY *SafeArrayCreateEx(VARTYPE vt, UINT dims, const SAFEARRAYBOUND *bounds, void *extra)
{
    auto *recordInfo = vt == VT_RECORD ? static_cast<IRecordInfo *>(extra) : nullptr;
    const ULONG elementSize = ElementSize(vt, recordInfo);
    if (dims != 1 || !bounds || elementSize == 0)
        return nullptr;
    const ULONG count = bounds[0].cElements;
    // Refuses a total size beyond a ULONG: with 8-byte elements the largest count is 536870911.
    if (count > std::numeric_limits<ULONG>::max() / elementSize)
        return nullptr;
    auto *block = static_cast<SArrayBlock *>(std::calloc(1, sizeof(SArrayBlock)));
    // An empty array has no data block; its pvData is null.
    void *data = count ? std::calloc(count, elementSize) : nullptr;
    if (!block || (count && !data)) {
        std::free(block);
        std::free(data);
        return nullptr;
    }
    block->vt = vt;
    block->recordInfo = recordInfo;
    if (recordInfo)
        recordInfo->AddRef();
    SAFEARRAY &array = block->array;
    array.cDims = 1;
    array.fFeatures = FeaturesOf(vt);
    array.cbElements = elementSize;
    array.pvData = data;
    array.rgsabound[0] = bounds[0];
    return &array;
}

SAFEARRAY *SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND *bounds)
{
    // Records are refused because this form has no parameter for their record info.
    return vt == VT_RECORD ? nullptr : SafeArrayCreateEx(vt, dims, bounds, nullptr);
}

SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    const SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

SAFEARRAY *SafeArrayCreateVectorEx(VARTYPE vt, LONG lowerBound, ULONG elements, void *extra)
{
    const SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreateEx(vt, 1, &bound, extra);
}

HRESULT SafeArrayDestroy(SAFEARRAY *array)
{
    if (!array)
        return S_OK;
    if (array->cLocks)
        return DISP_E_ARRAYISLOCKED;
    // Must come before the releases below: clearing reads the block and, for records, calls the
    // record info.
    ClearElements(array, 0, array->rgsabound[0].cElements);
    SArrayBlock *block = BlockOf(array);
    if (block->recordInfo)
        block->recordInfo->Release();
    std::free(array->pvData);
    std::free(block);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY *array) { return array ? array->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY *array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY *array, UINT dim, LONG *lowerBound)
{
    if (!array || !lowerBound)
        return E_INVALIDARG;
    if (dim != 1)
        return DISP_E_BADINDEX;
    *lowerBound = array->rgsabound[0].lLbound;
    return S_OK;
}

// An empty array reports one less than its lower bound: bound 0 with 0 elements gives -1, and
// bound 5 with 3 elements gives 7.
HRESULT SafeArrayGetUBound(SAFEARRAY *array, UINT dim, LONG *upperBound)
{
    if (!array || !upperBound)
        return E_INVALIDARG;
    if (dim != 1)
        return DISP_E_BADINDEX;
    *upperBound = static_cast<LONG>(LONGLONG(array->rgsabound[0].lLbound) + array->rgsabound[0].cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY *array, VARTYPE *vt)
{
    if (!array || !vt)
        return E_INVALIDARG;
    *vt = BlockOf(array)->vt;
    return S_OK;
}

HRESULT SafeArrayGetRecordInfo(SAFEARRAY *array, IRecordInfo **recordInfo)
{
    if (!array || !recordInfo)
        return E_INVALIDARG;
    *recordInfo = BlockOf(array)->recordInfo;
    // Arrays of anything but records have no record info, so the output is null and the call
    // fails.
    if (!*recordInfo)
        return E_INVALIDARG;
    (*recordInfo)->AddRef();
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY *array)
{
    if (!array)
        return E_INVALIDARG;
    // Locks nest; each needs its own unlock before the array can be destroyed or redimensioned.
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY *array)
{
    if (!array)
        return E_INVALIDARG;
    // Keeps the unsigned count from wrapping round to a huge value.
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY *array, void **data)
{
    if (!array || !data)
        return E_INVALIDARG;
    // Counts as a lock, so SafeArrayRedim cannot move the data while the caller uses the pointer.
    // Pair it with SafeArrayUnaccessData.
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY *array) { return SafeArrayUnlock(array); }

// The pointer leads into the array's own storage and no lock is taken, so it is valid only until
// the data is reallocated or freed.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY *array, LONG *indices, void **element)
{
    ULONG index = 0;
    const HRESULT hr = IndexOf(array, indices, index);
    if (FAILED(hr))
        return hr;
    if (!element)
        return E_INVALIDARG;
    *element = ElementAt(array, index);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY *array, LONG *indices, void *value)
{
    ULONG index = 0;
    const HRESULT hr = IndexOf(array, indices, index);
    if (FAILED(hr))
        return hr;
    if (!value)
        return E_INVALIDARG;
    const VARTYPE vt = BlockOf(array)->vt;
    // CopyElement expects a cleared destination, and the caller's storage may hold anything. A
    // BSTR or interface pointer already in it is overwritten without being released.
    if (vt == VT_VARIANT)
        VariantInit(static_cast<VARIANT *>(value));
    else if (vt == VT_RECORD)
        BlockOf(array)->recordInfo->RecordInit(value);
    return CopyElement(array, ElementAt(array, index), value);
}

HRESULT SafeArrayPutElement(SAFEARRAY *array, LONG *indices, void *value)
{
    ULONG index = 0;
    const HRESULT hr = IndexOf(array, indices, index);
    if (FAILED(hr))
        return hr;
    const VARTYPE vt = BlockOf(array)->vt;
    // For these types value is the element itself, so null is a legal empty element. CopyElement
    // wants a pointer to the element, hence the address of value below.
    const bool byValue = vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH;
    if (!value && !byValue)
        return E_INVALIDARG;
    ClearElements(array, index, index + 1);
    return CopyElement(array, byValue ? static_cast<const void *>(&value) : value, ElementAt(array, index));
}

HRESULT SafeArrayRedim(SAFEARRAY *array, SAFEARRAYBOUND *bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (array->cLocks)
        return DISP_E_ARRAYISLOCKED;
    const ULONG oldCount = array->rgsabound[0].cElements;
    const ULONG newCount = bound->cElements;
    // The division is sound because creation refuses an element size of 0.
    if (newCount > std::numeric_limits<ULONG>::max() / array->cbElements)
        return E_OUTOFMEMORY;
    // Must run before realloc, which would drop the tail without releasing the strings and
    // references in it.
    if (newCount < oldCount)
        ClearElements(array, newCount, oldCount);
    if (newCount != oldCount) {
        void *data = newCount ? std::realloc(array->pvData, std::size_t(newCount) * array->cbElements) : nullptr;
        if (newCount && !data)
            return E_OUTOFMEMORY;
        if (!newCount)
            std::free(array->pvData);
        array->pvData = data;
        // realloc leaves the added bytes undefined. Growing from 3 to 5 elements zeroes slots 3
        // and 4; pvData must already be the new block, since ElementAt reads it.
        if (newCount > oldCount)
            std::memset(ElementAt(array, oldCount), 0, std::size_t(newCount - oldCount) * array->cbElements);
    }
    // With an unchanged count this only shifts the lower bound; the elements stay where they are.
    array->rgsabound[0] = *bound;
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY *array, SAFEARRAY **copy)
{
    if (!copy)
        return E_INVALIDARG;
    *copy = nullptr;
    if (!array)
        return S_OK;
    const SArrayBlock *block = BlockOf(array);
    SAFEARRAY *result = SafeArrayCreateEx(block->vt, 1, array->rgsabound, block->recordInfo);
    if (!result)
        return E_OUTOFMEMORY;
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
        const HRESULT hr = CopyElement(result, ElementAt(array, i), ElementAt(result, i));
        if (FAILED(hr)) {
            // Frees the elements copied so far; the slots not reached are still zeroed and hold
            // nothing to release.
            SafeArrayDestroy(result);
            return hr;
        }
    }
    *copy = result;
    return S_OK;
}
