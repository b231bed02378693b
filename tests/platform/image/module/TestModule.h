#pragma once
// What the image tests' loadable library makes with the platform, handed back to the program.
#include "platform/ui/Messages.h"

struct STestModuleObjects {
    HWND window;
    HBITMAP bitmap;
    DWORD interfaceCookie;
    HINSTANCE instance;
};

// The library's one entry point, looked up by name after dlopen.
using TestModuleCreate = bool (*)(STestModuleObjects *objects);
