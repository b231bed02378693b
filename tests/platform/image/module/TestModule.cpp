// A library loaded with dlopen by the image tests: what it makes with the platform (a window, a
// bitmap, an interface in the global interface table) the program must be able to use, while its
// resources stay its own.
#include "tests/platform/image/module/TestModule.h"
#include "tests/platform/com/support/TestInterface.h"

#include "platform/com/CoApi.h"
#include "platform/image/Image.h"
#include "platform/ui/Window.h"

extern "C" __attribute__((visibility("default"))) bool QxTestModuleCreate(STestModuleObjects *objects)
{
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = &DefWindowProc;
    windowClass.lpszClassName = "QxTestModuleWindow";
    RegisterClass(&windowClass);
    objects->window = CreateWindowEx(0, "QxTestModuleWindow", "made in the module", 0, 0, 0, 40, 20, nullptr,
                                     nullptr, AfxGetInstanceHandle(), nullptr);
    objects->bitmap = LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(156));
    objects->instance = AfxGetInstanceHandle();
    CComPtr<ITestObject> object;
    CComPtr<IGlobalInterfaceTable> table;
    if (FAILED(CreateTestObject(ITestObject::Iid, reinterpret_cast<void **>(&object))) ||
        FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                IGlobalInterfaceTable::Iid, reinterpret_cast<void **>(&table))))
        return false;
    return objects->window && objects->bitmap &&
           SUCCEEDED(table->RegisterInterfaceInGlobal(object, ITestObject::Iid, &objects->interfaceCookie));
}
