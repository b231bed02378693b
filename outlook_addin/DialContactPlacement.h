#pragma once
// Where the Dial Contact bar of a contact inspector stands, kept for the user as the geometry of
// the bar kind OL_TOOLBAR_DIAL_CONTACT: its Left, Top, Position and RowIndex (a missing value reads
// as -1; a negative value is never stored, so an offset left of or above the window keeps the
// value stored before). A floating bar's Left and Top are kept relative to its inspector window,
// so every contact inspector shows the bar where the last one left it, wherever its window is.

#include "core/ApplicationDataModel.h"

#include "platform/office/CommandBars.h"
#include "platform/outlook/OutlookObjectModel.h"

// When the bar is placed: as the inspector opens, or on its first activation (which places only a
// floating bar again, and a bar without a stored place).
enum class EDialContactMoment { Opening, FirstActivation };

// Puts the bar where the stored geometry says: a floating bar at the stored offset from the
// inspector; a docked one at its stored place (on opening only); without a complete stored place,
// on row 2. The position is put first, since a docked bar ignores Left and Top, and a floating bar
// takes no row. Raises _com_error.
void PlaceDialContactBar(const CApplicationDataModel &settings, CommandBar *bar, _Inspector *inspector,
                         EDialContactMoment moment);

// Stores the bar's Position, RowIndex, Left and Top. Raises _com_error.
void SaveDialContactBar(CApplicationDataModel &settings, CommandBar *bar, _Inspector *inspector);
