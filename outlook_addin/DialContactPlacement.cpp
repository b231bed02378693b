/*
 * Converts the Dial Contact bar's place between screen coordinates and the four stored numbers.
 * Saving subtracts the inspector's corner from a floating bar and placing adds it again, so the
 * two functions must stay each other's inverse: a bar at 340 over a window at 300 is stored as 40,
 * and a window at 500 later shows it at 540.
 */
#include "outlook_addin/DialContactPlacement.h"

#include "platform/outlook/OutlookWrappers.h"

namespace {

constexpr LONG kDefaultRow = 2;

} // namespace

void PlaceDialContactBar(const CApplicationDataModel &settings, CommandBar *bar, _Inspector *inspector,
                         EDialContactMoment moment)
{
    const int left = settings.LoadOLToolbarLeft(OL_TOOLBAR_DIAL_CONTACT);
    const int top = settings.LoadOLToolbarTop(OL_TOOLBAR_DIAL_CONTACT);
    const int position = settings.LoadOLToolbarPosition(OL_TOOLBAR_DIAL_CONTACT);
    const int row = settings.LoadOLToolbarRowIndex(OL_TOOLBAR_DIAL_CONTACT);
    // One missing value is enough to drop the whole stored place, so a half-written geometry is
    // never mixed with defaults.
    if (left == -1 || top == -1 || position == -1 || row == -1) {
        bar->PutRowIndex(kDefaultRow);
        return;
    }
    if (position == msoBarFloating) {
        bar->PutPosition(msoBarFloating);
        bar->PutLeft(inspector->GetLeft() + left);
        bar->PutTop(inspector->GetTop() + top);
    } else if (moment == EDialContactMoment::Opening) {
        bar->PutPosition(position);
        bar->PutLeft(left);
        bar->PutTop(top);
        bar->PutRowIndex(row);
    }
}

void SaveDialContactBar(CApplicationDataModel &settings, CommandBar *bar, _Inspector *inspector)
{
    // Everything is read before anything is stored, so a _com_error from the bar or the inspector
    // leaves the earlier geometry whole.
    const LONG position = bar->GetPosition();
    const LONG row = bar->GetRowIndex();
    LONG left = bar->GetLeft();
    LONG top = bar->GetTop();
    if (position == msoBarFloating) {
        left -= inspector->GetLeft();
        top -= inspector->GetTop();
    }
    settings.SaveOLToolbarPosition(OL_TOOLBAR_DIAL_CONTACT, position);
    settings.SaveOLToolbarRowIndex(OL_TOOLBAR_DIAL_CONTACT, row);
    settings.SaveOLToolbarLeft(OL_TOOLBAR_DIAL_CONTACT, left);
    settings.SaveOLToolbarTop(OL_TOOLBAR_DIAL_CONTACT, top);
}
