#include "platform/ui/Controls.h"

#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Static.h"

#include <mutex>

void RegisterControlClasses()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        const std::pair<const char *, WNDPROC> classes[] = {{"Button", &ButtonWindowProc},
                                                            {"Edit", &EditWindowProc},
                                                            {"Static", &StaticWindowProc},
                                                            {"ComboBox", &ComboBoxWindowProc}};
        for (auto [name, proc] : classes) {
            WNDCLASS windowClass;
            windowClass.lpszClassName = name;
            windowClass.lpfnWndProc = proc;
            RegisterClass(&windowClass);
        }
    });
}
