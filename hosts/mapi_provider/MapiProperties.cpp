/*
 * Turns property lists into MAPI property arrays. The Add functions fix the type a value is kept
 * under, FindProperty decides whether that type can answer a tag, and WritePropValues copies each
 * match into memory chained to the array. The result does not point into the list, and freeing the
 * array frees it whole.
 */
#include "hosts/mapi_provider/MapiProperties.h"

#include "platform/win/TextConversion.h"

#include <cstring>

namespace mapi_provider {
namespace {

// Copies `size` bytes into an allocation chained to `block`; null when there is no memory.
void *Chained(CMapiBlocks &blocks, void *block, const void *bytes, std::size_t size, std::size_t room)
{
    void *copy = nullptr;
    if (FAILED(blocks.AllocateMore(static_cast<ULONG>(room), block, &copy)))
        return nullptr;
    // memcpy wants valid pointers even for no bytes, so an empty value skips it.
    if (size)
        std::memcpy(copy, bytes, size);
    return copy;
}

bool IsText(ULONG type) { return type == PT_UNICODE || type == PT_STRING8; }

// Fills `value` for `tag` from `property`; false when there is no memory.
bool WriteValue(const SProperty &property, ULONG tag, CMapiBlocks &blocks, void *block, SPropValue &value)
{
    value.ulPropTag = tag;
    switch (PROP_TYPE(tag)) {
    case PT_UNICODE: {
        const std::u16string text = Utf8ToUtf16(property.data);
        // `size` is what gets copied, and the room is one unit more for the terminator: "Ann"
        // copies 6 bytes into 8.
        const std::size_t size = text.size() * sizeof(char16_t);
        value.Value.lpszW = static_cast<LPWSTR>(Chained(blocks, block, text.data(), size, size + sizeof(char16_t)));
        return value.Value.lpszW != nullptr;
    }
    case PT_STRING8: // the thread's code page is UTF-8
        value.Value.lpszA =
            static_cast<LPSTR>(Chained(blocks, block, property.data.data(), property.data.size(), property.data.size() + 1));
        return value.Value.lpszA != nullptr;
    case PT_BINARY:
        value.Value.bin.cb = static_cast<ULONG>(property.data.size());
        value.Value.bin.lpb =
            static_cast<BYTE *>(Chained(blocks, block, property.data.data(), property.data.size(), property.data.size()));
        return value.Value.bin.lpb != nullptr;
    // FindProperty has matched the types before this, so a new kind of property needs its own case
    // here or it goes out as a boolean.
    default: // PT_BOOLEAN
        value.Value.b = property.flag ? 1 : 0;
        return true;
    }
}

} // namespace

void AddText(PropertyList &properties, ULONG tag, const std::string &text)
{
    if (!text.empty())
        properties.push_back({PROP_TAG(PT_UNICODE, PROP_ID(tag)), text});
}

void AddBinary(PropertyList &properties, ULONG tag, const std::string &bytes)
{
    // Unlike an empty text, an empty binary is still added, so FindProperty finds it.
    properties.push_back({PROP_TAG(PT_BINARY, PROP_ID(tag)), bytes});
}

void AddBoolean(PropertyList &properties, ULONG tag, bool value)
{
    properties.push_back({PROP_TAG(PT_BOOLEAN, PROP_ID(tag)), {}, value});
}

const SProperty *FindProperty(const PropertyList &properties, ULONG tag)
{
    for (const SProperty &property : properties) {
        // Ids are compared without their types and the first match decides; a later entry with the
        // same id is not tried. PR_DISPLAY_NAME_A thus finds a text kept under PR_DISPLAY_NAME_W,
        // while a PT_BINARY tag with that id finds nothing.
        if (PROP_ID(property.tag) != PROP_ID(tag))
            continue;
        const ULONG kept = PROP_TYPE(property.tag);
        const ULONG asked = PROP_TYPE(tag);
        return kept == asked || (IsText(kept) && IsText(asked)) ? &property : nullptr;
    }
    return nullptr;
}

HRESULT WritePropValues(const PropertyList &properties, const std::vector<ULONG> &tags, CMapiBlocks &blocks,
                        LPSPropValue *values)
{
    *values = nullptr;
    void *block = nullptr;
    if (FAILED(blocks.AllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * tags.size()), &block)))
        return MAPI_E_NOT_ENOUGH_MEMORY;
    auto *array = static_cast<LPSPropValue>(block);
    bool missing = false;
    for (std::size_t at = 0; at < tags.size(); ++at) {
        const SProperty *property = FindProperty(properties, tags[at]);
        if (!property) {
            missing = true;
            // The slot keeps the id asked for, so the array stays in step with `tags`.
            array[at].ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(tags[at]));
            array[at].Value.err = MAPI_E_NOT_FOUND;
        } else if (!WriteValue(*property, tags[at], blocks, block, array[at])) {
            // Takes the chained values of the earlier slots with it; `*values` is still null.
            blocks.Free(block);
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
    }
    *values = array;
    return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
}

HRESULT GetPropsOf(const PropertyList &properties, LPSPropTagArray tags, CMapiBlocks &blocks, ULONG *count,
                   LPSPropValue *values)
{
    if (!tags || !count || !values)
        return MAPI_E_INVALID_PARAMETER;
    *count = 0;
    const HRESULT hr = WritePropValues(properties, TagsOf(*tags), blocks, values);
    // MAPI_W_ERRORS_RETURNED passes as success, so the count includes PT_ERROR slots: three tags
    // with one missing give 3.
    if (SUCCEEDED(hr))
        *count = tags->cValues;
    return hr;
}

std::vector<ULONG> TagsOf(const SPropTagArray &tags)
{
    return std::vector<ULONG>(tags.aulPropTag, tags.aulPropTag + tags.cValues);
}

} // namespace mapi_provider
