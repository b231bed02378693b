#pragma once
// The server's histories (recent searches, dialled numbers) in a combo box of the add-in's bars.
// The list is an array of texts, or of VARIANTs that must each become a text, taken from its lower
// to its upper bound. An entry longer than a combo box item (255 UTF-16 units) is cut there, never
// inside a character. An element that is no text, or an item the box refuses, ends the fill with a
// log entry; the entries before it stay.

#include "outlook_addin/IQXTBProxy2.h"

#include "platform/office/CommandBars.h"

#include <string>
#include <vector>

inline constexpr std::size_t kMaxHistoryItemUnits = 255;

// `text` cut to at most `units` UTF-16 units; a character of two units is never split.
std::u16string CutToUnits(std::u16string text, std::size_t units);

// The texts of a history list, in array order, cut to a combo box item; an element that is no
// text ends the list (logged). Nothing for anything but a one-dimensional array of texts or
// VARIANTs. The caller still owns the list.
std::vector<std::u16string> HistoryEntries(SAFEARRAY *list);

// Adds the entries of the proxy's list (`get`: GetSearchMRUList or GetDialMRUList) at the end of
// `box`. Nothing without a proxy, or when the list is not S_OK with an array.
void FillHistoryCombo(_CommandBarComboBox *box, IQXTBProxy2 *proxy,
                      HRESULT (IQXTBProxy2::*get)(SAFEARRAY **));
