/*
 * Checks how resources are found by module, type and id, and how a library loaded at run time
 * lives beside the program. Windows, bitmaps and the interface table are shared between the two,
 * but each looks up resources under its own instance handle, so one id can name two different
 * bitmaps. The library test has a fixed order: start COM, let the library make its objects, use
 * them, give them all back, and only then unload it.
 */
#include "platform/com/CoApi.h"
#include "platform/image/Image.h"
#include "platform/ui/Window.h"
#include "tests/platform/com/support/TestInterface.h"
#include "tests/platform/image/module/TestModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>

TEST(ResourceTest, ResourcesAreFoundByTypeAndIdInTheirModulesTable)
{
    const HINSTANCE module = AfxGetInstanceHandle();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(AfxGetResourceHandle(), module);
    struct SCase {
        const char *what;
        LPCSTR name;
        LPCSTR type;
        DWORD size; // 0: not found
        DWORD error;
    };
    // An id may be a number or # with digits, and a named type matches in either case. With no
    // resource of the type at all the error is ERROR_RESOURCE_TYPE_NOT_FOUND; a known type without
    // that id gives ERROR_RESOURCE_NAME_NOT_FOUND.
    const SCase cases[] = {
        {"a bitmap", MAKEINTRESOURCE(156), RT_BITMAP, 102, 0},
        {"an id as text", "#156", RT_BITMAP, 102, 0},
        {"a named type", MAKEINTRESOURCE(300), "IMAGE", 68, 0},
        {"a named type in other case", MAKEINTRESOURCE(300), "image", 68, 0},
        {"an icon group", MAKEINTRESOURCE(148), RT_GROUP_ICON, 10358, 0},
        {"an unknown id", MAKEINTRESOURCE(157), RT_BITMAP, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"an id of another type", MAKEINTRESOURCE(148), RT_BITMAP, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"an unknown type", MAKEINTRESOURCE(156), RT_DIALOG, 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"a name, not an id", "LOGO", "IMAGE", 0, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const SCase &entry : cases) {
        SCOPED_TRACE(entry.what);
        const HRSRC resource = FindResource(module, entry.name, entry.type);
        if (!entry.size) {
            EXPECT_EQ(resource, nullptr);
            // Read straight after the failed lookup, before another call can change it.
            EXPECT_EQ(GetLastError(), entry.error);
            continue;
        }
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(SizeofResource(module, resource), entry.size);
        EXPECT_NE(LockResource(LoadResource(module, resource)), nullptr);
    }
    const HRSRC png = FindResource(module, MAKEINTRESOURCE(300), "IMAGE");
    // The hex escape ends at P, which is no hex digit, so the literal is byte 0x89 followed by
    // PNG, the start of a PNG signature.
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(module, png)), "\x89PNG", 4), 0);
    EXPECT_EQ(FindResource(reinterpret_cast<HINSTANCE>(0x77), MAKEINTRESOURCE(156), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SizeofResource(module, reinterpret_cast<HRSRC>(0x99)), 0u);
}

TEST(ResourceTest, ALoadedLibrarySharesThePlatformButKeepsItsOwnResources)
{
    CoInitialize(nullptr);
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
    // library's symbols from resolving those of libraries loaded later.
    void *library = dlopen(QX_IMAGE_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<TestModuleCreate>(dlsym(library, "QxTestModuleCreate"));
    ASSERT_NE(create, nullptr);
    STestModuleObjects objects{};
    ASSERT_TRUE(create(&objects));

    char text[32];
    // The length returned, 18, leaves out the terminating zero.
    EXPECT_EQ(GetWindowText(objects.window, text, sizeof text), 18);
    EXPECT_STREQ(text, "made in the module");
    BITMAP bitmap;
    ASSERT_EQ(GetObject(objects.bitmap, sizeof bitmap, &bitmap), static_cast<int>(sizeof bitmap));
    EXPECT_EQ(bitmap.bmWidth, 39); // the library's bitmap 156, not the program's
    EXPECT_NE(objects.instance, AfxGetInstanceHandle());

    CComPtr<IGlobalInterfaceTable> table;
    ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                               IGlobalInterfaceTable::Iid, reinterpret_cast<void **>(&table)),
              S_OK);
    CComPtr<ITestObject> object;
    // The cookie is all the library handed over for its object; the table turns it back into an
    // interface pointer.
    ASSERT_EQ(table->GetInterfaceFromGlobal(objects.interfaceCookie, ITestObject::Iid,
                                            reinterpret_cast<void **>(&object)),
              S_OK);
    LONG sum = 0;
    EXPECT_EQ(object->Add(2, 3, &sum), S_OK);
    EXPECT_EQ(sum, 5);
    // The library made this object, so its registration and references go before dlclose. A later
    // Release could call code that is no longer loaded.
    table->RevokeInterfaceFromGlobal(objects.interfaceCookie);
    object.Release();
    table.Release();
    EXPECT_TRUE(DestroyWindow(objects.window));
    EXPECT_TRUE(DeleteObject(objects.bitmap));

    // Once the library is gone, its module handle finds nothing.
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(FindResource(objects.instance, MAKEINTRESOURCE(156), RT_BITMAP), nullptr);
    CoUninitialize();
}
