#pragma once
// Arrays of the contract's records (SCallInfo, AnywhereLocationItem) as the methods that return
// them hand them out: one dimension, lower bound 0, record information from the registered type
// library. A caller may pass an array of its own, which is then resized and filled in place.

#include "platform/com/SafeArray.h"

// Makes *array an array of `count` empty records of type `recordGuid`: a new one when *array is
// null, else the caller's array resized (its old elements freed). E_INVALIDARG when the caller's
// array is not a one-dimensional array of that record type; the error of the type library when
// the record type cannot be had.
HRESULT PrepareRecordArray(SAFEARRAY **array, REFGUID recordGuid, ULONG count);

// Copies the records of `source` into `*target` (prepared as above), so that a caller's array
// receives what another process returned.
HRESULT CopyRecordArray(SAFEARRAY *source, SAFEARRAY **target);
