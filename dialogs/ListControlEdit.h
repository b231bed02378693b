#pragma once
// The in-place editor that an editable cell list opens over a cell. It holds the mouse while it
// is open; Return, Tab and a click outside it ask its list to keep the text, Escape to drop it
// (registered messages "WM_LCEDIT_KILL_FOCUS", "WM_LCEDIT_VK_ESCAPE"); its destruction is told
// with "WM_LCEDIT_DESTROYED". A hint text it shows goes at the first key or click.
//
// The list ends an edit by destroying the editor's window from inside the editor's own handlers,
// so the list keeps the object until those handlers have returned.

#include "platform/ui/Edit.h"
#include "platform/ui/ListView.h"

#include <string>

class CListControlEdit : public CEdit {
public:
    static UINT KillFocusMessage();
    static UINT EscapeMessage();
    static UINT DestroyedMessage();

    CListControlEdit(CListCtrl *list, const std::string &initialText, const std::string &hintText);

    // Makes the window over the list (the parent when no list was given), takes its font, shows
    // the initial text selected, takes the focus and the mouse.
    BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);

private:
    void Report(UINT message);
    void ClearHint();
    void Paint();

    CListCtrl *m_list;
    std::string m_initialText;
    std::string m_hintText;
};
