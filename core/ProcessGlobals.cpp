/*
 * Hands out references to function-local statics, so every caller works on the same object. The
 * language guarantees that each is constructed once, even when threads race to the first call, but
 * it does not guard later writes through the reference. Calling the functions one after another at
 * start-up fixes the order of construction, and with it the order of destruction. Two macros write
 * the repeated bodies for strings and message ids.
 */
#include "core/ProcessGlobals.h"

#include "core/Utils.h"
#include "platform/ui/RegisteredMessages.h"

// A string made on first use and kept until exit.
#define QX_PROCESS_STRING(Type, Function, ...)                                                               \
    Type &Function()                                                                                         \
    {                                                                                                        \
        static Type value{__VA_ARGS__};                                                                      \
        return value;                                                                                        \
    }

const std::array<std::string, 5> &LogLevelNames()
{
    // The position is the level, so names[2] is "WARNING"; reordering the entries would relabel
    // the log's lines.
    static const std::array<std::string, 5> names = {"DEBUG  ", "INFO   ", "WARNING", "ERROR  ", "CRITICAL"};
    return names;
}

QX_PROCESS_STRING(std::string, BaseDirectoryString)
QX_PROCESS_STRING(const std::string, CipherList, "")
QX_PROCESS_STRING(CString, LanguagePageEntry)

std::vector<Gdiplus::Image *> &PopupButtonImages()
{
    // Holds plain pointers: destroying the vector at exit frees its own storage but deletes no
    // image.
    static std::vector<Gdiplus::Image *> images;
    return images;
}

std::array<RECT, 5> &PopupButtonRects()
{
    // Left, top, right, bottom: each square is 16 by 16, as in 26 - 10 and 23 - 7. The first four
    // start 30 apart, the fifth at 230.
    static std::array<RECT, 5> rects = {
        RECT{10, 7, 26, 23},   RECT{40, 7, 56, 23},   RECT{70, 7, 86, 23},
        RECT{100, 7, 116, 23}, RECT{230, 7, 246, 23},
    };
    return rects;
}

CCriticalSection &LogLock()
{
    static CCriticalSection lock;
    return lock;
}

CCriticalSection &TrafficLogLock()
{
    static CCriticalSection lock;
    return lock;
}

// A registered message, registered on first use.
#define QX_REGISTERED_MESSAGE(Function, name)                                                                \
    UINT Function()                                                                                          \
    {                                                                                                        \
        static const UINT id = RegisterWindowMessage(name);                                                  \
        return id;                                                                                           \
    }

// These ids are known only at run time, so a handler has to compare against them with "if"; they
// cannot be case labels.
QX_REGISTERED_MESSAGE(FireEventMessage, "sm_uiFireEventMessage")
QX_REGISTERED_MESSAGE(ShowOptionsDialogMessage, "ShowOptionsDialog")
QX_REGISTERED_MESSAGE(FireErrorMessage, "WM_FIRE_ERROR_MESSAGE")
QX_REGISTERED_MESSAGE(CuiUpdateMessage, "sm_cuiUpdateMessage")
QX_REGISTERED_MESSAGE(LcEditKillFocusMessage, "WM_LCEDIT_KILL_FOCUS")
QX_REGISTERED_MESSAGE(LcEditVkEscapeMessage, "WM_LCEDIT_VK_ESCAPE")
QX_REGISTERED_MESSAGE(LcEditDestroyedMessage, "WM_LCEDIT_DESTROYED")
QX_REGISTERED_MESSAGE(ListItemSelectMessage, "WM_LIST_ITEM_SELECT")
QX_REGISTERED_MESSAGE(ListItemChangedMessage, "WM_LIST_ITEM_CHANGED")

void MakeProcessGlobals()
{
    LogLevelNames();
    PhoneSeparators();
    AddressSeparators();
    DialableCharacters();
    EmailCharacters();
    BaseDirectoryString();
    CipherList();
    LanguagePageEntry();
    PopupButtonImages();
    PopupButtonRects();
    // Statics first constructed after the locks are destroyed before them, so their destructors
    // can still take a lock.
    LogLock();
    TrafficLogLock();
    // A message defined above but left out of this list would be registered only when its function
    // is first called.
    for (auto *registered : {FireEventMessage, ShowOptionsDialogMessage, FireErrorMessage, CuiUpdateMessage,
                             LcEditKillFocusMessage, LcEditVkEscapeMessage, LcEditDestroyedMessage,
                             ListItemSelectMessage, ListItemChangedMessage})
        registered();
}
