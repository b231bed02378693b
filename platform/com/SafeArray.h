#pragma once
// SAFEARRAY: the automation array. This layer makes one-dimensional arrays (vectors) of any
// element type the system passes (BSTR, VARIANT, UI1, I4, BOOL, interfaces and records), with
// any lower bound. The array owns its elements: destroying, redimensioning or copying it frees
// or copies them by their type (a record through its IRecordInfo).

#include "platform/com/RecordInfo.h"

struct SAFEARRAYBOUND {
    ULONG cElements = 0;
    LONG lLbound = 0;
};

struct SAFEARRAY {
    WORD cDims;
    WORD fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void *pvData;
    SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY *;

constexpr WORD FADF_RECORD = 0x0020;
constexpr WORD FADF_HAVEIID = 0x0040;
constexpr WORD FADF_HAVEVARTYPE = 0x0080;
constexpr WORD FADF_BSTR = 0x0100;
constexpr WORD FADF_UNKNOWN = 0x0200;
constexpr WORD FADF_DISPATCH = 0x0400;
constexpr WORD FADF_VARIANT = 0x0800;

// Null when `dims` is not 1, the type cannot be an element or memory runs out.
SAFEARRAY *SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND *bounds);
SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// For VT_RECORD, `extra` is the IRecordInfo of the elements (the array holds a reference).
SAFEARRAY *SafeArrayCreateEx(VARTYPE vt, UINT dims, const SAFEARRAYBOUND *bounds, void *extra);
SAFEARRAY *SafeArrayCreateVectorEx(VARTYPE vt, LONG lowerBound, ULONG elements, void *extra);
// Frees the elements and the array; DISP_E_ARRAYISLOCKED while locked. Null is S_OK.
HRESULT SafeArrayDestroy(SAFEARRAY *array);

UINT SafeArrayGetDim(SAFEARRAY *array);
UINT SafeArrayGetElemsize(SAFEARRAY *array);
HRESULT SafeArrayGetLBound(SAFEARRAY *array, UINT dim, LONG *lowerBound);
HRESULT SafeArrayGetUBound(SAFEARRAY *array, UINT dim, LONG *upperBound);
HRESULT SafeArrayGetVartype(SAFEARRAY *array, VARTYPE *vt);
HRESULT SafeArrayGetRecordInfo(SAFEARRAY *array, IRecordInfo **recordInfo);

HRESULT SafeArrayLock(SAFEARRAY *array);
HRESULT SafeArrayUnlock(SAFEARRAY *array);
HRESULT SafeArrayAccessData(SAFEARRAY *array, void **data);
HRESULT SafeArrayUnaccessData(SAFEARRAY *array);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY *array, LONG *indices, void **element);

// Copies the element out: a new BSTR, an added reference, a copied VARIANT or record. `value`
// points at storage of the element type. DISP_E_BADINDEX outside the bounds.
HRESULT SafeArrayGetElement(SAFEARRAY *array, LONG *indices, void *value);
// Copies `value` in, replacing the element: for BSTR and interface arrays `value` is the BSTR or
// interface pointer itself; otherwise it points at the value (VARIANT, record, number).
HRESULT SafeArrayPutElement(SAFEARRAY *array, LONG *indices, void *value);

// New bounds for the one dimension: elements past the new end are freed, new ones are empty.
HRESULT SafeArrayRedim(SAFEARRAY *array, SAFEARRAYBOUND *bound);
// A deep copy; a null array copies to null.
HRESULT SafeArrayCopy(SAFEARRAY *array, SAFEARRAY **copy);
