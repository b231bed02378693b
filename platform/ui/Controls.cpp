/*
 * Registers the built-in control classes, tying each class name to its window procedure. The work
 * runs once per process, however many callers ask for it and from whichever thread.
 */
#include "platform/ui/Controls.h"

#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ComboBoxEx.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Header.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ReBar.h"
#include "platform/ui/Static.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolTip.h"
#include "platform/ui/TreeView.h"

#include <mutex>

void RegisterControlClasses()
{
    static std::once_flag registered;
    // A caller that arrives while another thread is registering waits here, so the classes have
    // been through registration whenever this function returns. Nothing inside the lambda may call
    // RegisterControlClasses again, because a nested call_once on the same flag cannot complete.
    std::call_once(registered, [] {
        // A new control needs its pair in this table, as the loop below registers nothing else.
        const std::pair<const char *, WNDPROC> classes[] = {{"Button", &ButtonWindowProc},
                                                            {"Edit", &EditWindowProc},
                                                            {"Static", &StaticWindowProc},
                                                            {"ComboBox", &ComboBoxWindowProc},
                                                            {"SysListView32", &ListViewWindowProc},
                                                            {"SysHeader32", &HeaderWindowProc},
                                                            {"SysTreeView32", &TreeViewWindowProc},
                                                            {"tooltips_class32", &ToolTipWindowProc},
                                                            {TOOLBARCLASSNAME, &ToolBarWindowProc},
                                                            {WC_COMBOBOXEX, &ComboBoxExWindowProc},
                                                            {REBARCLASSNAME, &ReBarWindowProc}};
        for (auto [name, proc] : classes) {
            WNDCLASS windowClass;
            windowClass.lpszClassName = name;
            windowClass.lpfnWndProc = proc;
            RegisterClass(&windowClass);
        }
    });
}
