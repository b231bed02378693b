#pragma once
// The dial box's edit as the toolbars subclass it: it wants every key, and the mouse wheel and the
// up and down keys never reach it (they would step through the recent numbers). The edit's previous
// window procedure is kept once for the whole process, as every toolbar of the process overwrites
// it; browser windows run on threads of their own, so it is read and written under a lock.

#include "platform/ui/Wnd.h"

class CDialEditSubclass {
public:
    // Subclasses the edit (nothing for a null one); remembers it for Restore.
    void Subclass(HWND edit);
    // Puts the previous procedure back while the edit still runs this one (the window goes).
    void Restore();

    static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND m_edit = nullptr;
};
