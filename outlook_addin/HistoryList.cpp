/*
 * Copies a server history into a combo box in three steps: the proxy hands over an array,
 * HistoryEntries turns it into texts cut to the box's limit, and FillHistoryCombo adds them one by
 * one. The texts are complete copies, so the box is filled without touching the array again, which
 * FillHistoryCombo destroys at the end.
 */
#include "outlook_addin/HistoryList.h"

#include "outlook_addin/AddinTrace.h"

#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <optional>

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The element at `index` as a text; none for an element that is no text.
std::optional<std::u16string> EntryAt(SAFEARRAY *list, VARTYPE type, LONG index)
{
    if (type == VT_BSTR) {
        BSTR text = nullptr;
        if (FAILED(SafeArrayGetElement(list, &index, &text)))
            return std::nullopt;
        // SafeArrayGetElement hands out a fresh copy of the string, so it is freed here once the
        // text is taken.
        std::u16string entry(BstrView(text));
        SysFreeString(text);
        return entry;
    }
    // The conversion also accepts elements that are not strings: a VARIANT holding the number 42
    // becomes "42".
    CComVariant element, text;
    if (FAILED(SafeArrayGetElement(list, &index, &element)) ||
        FAILED(VariantChangeType(&text, &element, 0, VT_BSTR)))
        return std::nullopt;
    return std::u16string(BstrView(text.bstrVal));
}

} // namespace

std::u16string CutToUnits(std::u16string text, std::size_t units)
{
    if (text.size() <= units)
        return text;
    // A high surrogate as the last unit kept would lose its partner, so the cut moves one back:
    // with 255 units and a high surrogate at index 254, 254 units remain.
    const std::size_t cut = units > 0 && IsHighSurrogate(text[units - 1]) ? units - 1 : units;
    text.resize(cut);
    return text;
}

std::vector<std::u16string> HistoryEntries(SAFEARRAY *list)
{
    std::vector<std::u16string> entries;
    VARTYPE type = VT_EMPTY;
    LONG lower = 0, upper = -1;
    // The element type decides how EntryAt reads, since SafeArrayGetElement writes a BSTR or a
    // VARIANT into its target; other types must be turned away here.
    if (!list || SafeArrayGetDim(list) != 1 || FAILED(SafeArrayGetVartype(list, &type)) ||
        (type != VT_BSTR && type != VT_VARIANT) || FAILED(SafeArrayGetLBound(list, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(list, 1, &upper)))
        return entries;
    // An empty array has an upper bound one below its lower, so the loop does not run.
    for (LONG index = lower; index <= upper; ++index) {
        const std::optional<std::u16string> entry = EntryAt(list, type, index);
        if (!entry) {
            TraceInfo("FillHistoryCombo", "History entry " + std::to_string(index) + " is no text");
            break;
        }
        entries.push_back(CutToUnits(*entry, kMaxHistoryItemUnits));
    }
    return entries;
}

void FillHistoryCombo(_CommandBarComboBox *box, IQXTBProxy2 *proxy, HRESULT (IQXTBProxy2::*get)(SAFEARRAY **))
{
    SAFEARRAY *list = nullptr;
    if (proxy && (proxy->*get)(&list) == S_OK) {
        for (const std::u16string &entry : HistoryEntries(list)) {
            try {
                box->AddItem(_bstr_t(entry.c_str()));
            } catch (const _com_error &) {
                TraceInfo("FillHistoryCombo", "The box refused a history entry");
                break;
            }
        }
    }
    // Reached after a refused item too; a null list, as without a proxy, is accepted by
    // SafeArrayDestroy.
    SafeArrayDestroy(list);
}
