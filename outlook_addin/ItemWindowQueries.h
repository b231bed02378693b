#pragma once
// What the add-in reads of an inspector window for the records it keeps of them.

#include "outlook_addin/AddinHandler.h"

#include "platform/office/CommandBars.h"
#include "platform/outlook/OutlookWrappers.h"

// The inspector's command bars; null when it has none, or for no inspector.
inline CComPtr<CommandBars> CommandBarsOf(_Inspector *inspector)
{
    CComPtr<IDispatch> bars;
    if (!inspector || FAILED(inspector->get_CommandBars(&bars)))
        return nullptr;
    return Query<CommandBars>(bars);
}

// Whether the inspector still shows an item: a closed one gives none.
inline bool GivesCurrentItem(_Inspector *inspector)
{
    CComPtr<IDispatch> item;
    return SUCCEEDED(inspector->get_CurrentItem(&item)) && item;
}
