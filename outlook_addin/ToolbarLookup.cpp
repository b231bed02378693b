/*
 * Finds a command bar by name with a linear search, and reuses or creates one on top of that
 * search.
 */
#include "outlook_addin/ToolbarLookup.h"

#include "outlook_addin/AddinTrace.h"

#include "platform/com/Variant.h"

CComPtr<CommandBar> FindToolbar(CommandBars *bars, const _bstr_t &name, const char *logMethod)
{
    const LONG count = bars->GetCount();
    // Office collections count from 1, so the last index is the count itself.
    for (LONG index = 1; index <= count; ++index) {
        CComPtr<CommandBar> bar;
        try {
            bar = bars->GetItem(index);
        } catch (const _com_error &) {
        }
        if (!bar) {
            TraceInfo(logMethod, "Toolbar is NULL");
            continue;
        }
        BSTR barName = nullptr;
        const bool same = SUCCEEDED(bar->get_Name(&barName)) &&
                          VarBstrCmp(barName, name, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
        // Also reached when get_Name failed; SysFreeString accepts a null string.
        SysFreeString(barName);
        if (same)
            return bar;
    }
    return nullptr;
}

CComPtr<CommandBar> FindOrAddToolbar(CommandBars *bars, const _bstr_t &name)
{
    CComPtr<CommandBar> bar = FindToolbar(bars, name, "AddToolbarButtons");
    if (bar) {
        // What an earlier connection added goes, so that one set of controls shows.
        CComPtr<CommandBarControls> controls = bar->GetControls();
        // The remaining controls move down after each deletion, so the first is taken every time:
        // with three controls, item 1 is deleted three times.
        for (LONG left = controls->GetCount(); left > 0; --left)
            controls->GetItem(1)->Delete();
    } else {
        bar = bars->Add(name, msoBarTop, true);
    }
    bar->PutProtection(msoBarNoCustomize);
    return bar;
}
