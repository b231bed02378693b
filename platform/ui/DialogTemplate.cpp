/*
 * Builds dialog windows from registered template tables and remembers which window came from which
 * template. Templates are looked up by module and id, and CreateDialogFromTemplate turns one into
 * a hidden window, gives it its procedure and font, adds the controls, sends WM_INITDIALOG and
 * only then shows it. The registry of templates and live dialogs sits behind one mutex, which is
 * not held while messages are sent. DialogTemplateId and OpenDialogs read the same registry.
 */
#include "platform/ui/DialogTemplate.h"

#include "platform/ui/Controls.h"
#include "platform/ui/GdiObjectTable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/TextMetric.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowTable.h"

#include <map>
#include <mutex>

namespace {

struct STemplates {
    std::mutex lock;
    std::map<std::pair<HINSTANCE, UINT>, const SDialogTemplate *> templates;
    std::map<HWND, UINT> dialogs; // live dialog -> template id
};

STemplates &Templates()
{
    // Allocated once and not deleted, so the registry stays usable while static objects are
    // destroyed at exit.
    static auto *templates = new STemplates;
    return *templates;
}

constexpr const char *kDialogClass = "#32770";

// One font per face and size, shared by every dialog made with it, as a resource font is.
HFONT DialogFont(const SDialogTemplate &dialogTemplate)
{
    static std::mutex lock;
    static auto *fonts = new std::map<std::pair<std::string, WORD>, HFONT>;
    std::lock_guard guard(lock);
    // The lookup inserts a null handle for a new face and size, which the test below fills in. If
    // creation fails the entry stays null and the next dialog tries again.
    HFONT &font = (*fonts)[{dialogTemplate.fontFace, dialogTemplate.pointSize}];
    // Points to pixels at 96 dpi, with 36 added to round to nearest: 8 points give (768 + 36) / 72
    // = 11, passed as -11 because a negative height means character height.
    if (!font)
        font = CreateFont(-(dialogTemplate.pointSize * 96 + 36) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                          0, 0, dialogTemplate.fontFace.c_str());
    return font;
}

RECT ToPixels(HWND dialog, RECT rect)
{
    MapDialogRect(dialog, &rect);
    return rect;
}

} // namespace

void RegisterDialogTemplate(HINSTANCE module, const SDialogTemplate *dialogTemplate)
{
    std::lock_guard lock(Templates().lock);
    Templates().templates[{module, dialogTemplate->id}] = dialogTemplate;
}

const SDialogTemplate *FindDialogTemplate(HINSTANCE module, UINT id)
{
    std::lock_guard lock(Templates().lock);
    auto it = Templates().templates.find({module, id});
    return it == Templates().templates.end() ? nullptr : it->second;
}

UINT DialogTemplateId(HWND dialog)
{
    std::lock_guard lock(Templates().lock);
    auto it = Templates().dialogs.find(dialog);
    return it == Templates().dialogs.end() ? 0 : it->second;
}

HWND CreateDialogFromTemplate(const SDialogTemplate &dialogTemplate, HWND parent, WNDPROC proc, LPARAM initParam)
{
    RegisterControlClasses();
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASS dialogClass;
        dialogClass.lpfnWndProc = &DefWindowProc;
        dialogClass.lpszClassName = kDialogClass;
        RegisterClass(&dialogClass);
    });
    // Visibility is held back so that the dialog does not appear before its controls exist and
    // WM_INITDIALOG has run.
    const DWORD style = dialogTemplate.style & ~WS_VISIBLE;
    const HWND dialog = CreateWindowEx(dialogTemplate.exStyle, kDialogClass, dialogTemplate.caption.c_str(), style, 0,
                                       0, 0, 0, parent, nullptr, nullptr, nullptr);
    if (!dialog)
        return nullptr;
    // Until this line the window runs on the class procedure, DefWindowProc; from here on `proc`
    // gets its messages, beginning with WM_SETFONT.
    SetWindowLongPtr(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    {
        // Recorded before the next message, so `proc` can already ask for its template id. The
        // lock must end with this block: the mutex is not recursive, and a handler calling
        // DialogTemplateId would block on it.
        std::lock_guard lock(Templates().lock);
        Templates().dialogs[dialog] = dialogTemplate.id;
    }
    const HFONT font = DialogFont(dialogTemplate);
    // The font has to be set before ToPixels, since dialog units are measured in the dialog's
    // font.
    SendMessage(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const RECT frame = ToPixels(dialog, dialogTemplate.rect);
    MoveWindow(dialog, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, FALSE);
    for (const SDialogItem &item : dialogTemplate.items) {
        const RECT rect = ToPixels(dialog, item.rect);
        const HWND control = CreateWindowEx(item.exStyle, item.className.c_str(), item.text.c_str(),
                                            item.style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                                            rect.bottom - rect.top, dialog,
                                            reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)), nullptr, nullptr);
        // One failed control gives up the whole dialog, and WM_INITDIALOG is not sent.
        if (!control) {
            DestroyWindow(dialog);
            return nullptr;
        }
        SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    SendMessage(dialog, WM_INITDIALOG, 0, initParam);
    if (dialogTemplate.style & WS_VISIBLE)
        ShowWindow(dialog, SW_SHOW);
    return dialog;
}

std::vector<HWND> OpenDialogs()
{
    std::vector<HWND> dialogs;
    std::lock_guard lock(Templates().lock);
    // Entries of destroyed windows are dropped here, when the list is asked for.
    std::erase_if(Templates().dialogs, [](const auto &entry) { return !IsWindow(entry.first); });
    for (const auto &entry : Templates().dialogs)
        dialogs.push_back(entry.first);
    return dialogs;
}
