#pragma once
// The properties of the library's objects and table rows as it keeps them, and their hand-over
// as one property array: a MAPIAllocateBuffer block whose texts and binaries are chained to it
// with MAPIAllocateMore, so that one MAPIFreeBuffer frees it all.

#include "hosts/mapi_provider/MapiBlocks.h"

#include <string>
#include <vector>

namespace mapi_provider {

// A text is kept as UTF-8 under a PT_UNICODE tag and handed out as PT_UNICODE or PT_STRING8, as
// the caller asks; a binary's bytes are kept in `data`.
struct SProperty {
    ULONG tag;
    std::string data;
    bool flag = false; // PT_BOOLEAN
};
using PropertyList = std::vector<SProperty>;

// An empty text is no property: the caller finds it missing.
void AddText(PropertyList &properties, ULONG tag, const std::string &text);
void AddBinary(PropertyList &properties, ULONG tag, const std::string &bytes);
void AddBoolean(PropertyList &properties, ULONG tag, bool value);

const SProperty *FindProperty(const PropertyList &properties, ULONG tag);

// The values of `tags` from `properties`, in that order, as one block of `blocks`. A property
// that is missing, or of another type than the tag's, is a PT_ERROR value with
// MAPI_E_NOT_FOUND, and the answer is then MAPI_W_ERRORS_RETURNED.
HRESULT WritePropValues(const PropertyList &properties, const std::vector<ULONG> &tags, CMapiBlocks &blocks,
                        LPSPropValue *values);

// GetProps of an object of `properties`.
HRESULT GetPropsOf(const PropertyList &properties, LPSPropTagArray tags, CMapiBlocks &blocks, ULONG *count,
                   LPSPropValue *values);

// The tags of a caller's tag array.
std::vector<ULONG> TagsOf(const SPropTagArray &tags);

} // namespace mapi_provider
