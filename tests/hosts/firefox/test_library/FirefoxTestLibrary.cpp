// A library with a few of the Firefox library's exports, to test the host that loads it: the
// callbacks and toolbar ids of the extension's windows, an event fired at once, one fired later
// from the caller's message loop and one for a single window, an int written through a pointer,
// a text result that is an allocated BSTR and one that is an allocated empty BSTR, and an object
// held until the last Disconnect or the unload. Each export notes its call and thread in its
// journal.

#include "tests/hosts/firefox/test_library/FirefoxTestLibrary.h"

#include "hosts/standin/StandInFiles.h"
#include "platform/com/ClassFactory.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/win/TextConversion.h"

#include <cstdio>
#include <string>
#include <vector>

#define QX_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace firefox_test_library;
using ToolbarEventCallback = void (*)(const OLECHAR *, BSTR);

void Journal(const std::string &line)
{
    standin::CStandInFiles(kJournal).Record(line + " on " + std::to_string(GetCurrentThreadId()));
}

std::string Utf8(const OLECHAR *text) { return text ? Utf16ToUtf8(text) : "null"; }

class CHeldObject final : public CComObjectRoot<IUnknown> {
public:
    ~CHeldObject() override { Journal("object released"); }
};

const char *const kScript = R"(
HKCR
{
    NoRemove CLSID
    {
        ForceRemove {A4E2B7C1-5D3F-4E8A-9B60-1C2D3E4F5A61} = s 'Firefox test object'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

const STypeLibrary &TypeLibrary()
{
    static const STypeLibrary library{kTypeLibrary, 1, 0, "FirefoxTestLib", "Firefox test library", {}, {}};
    return library;
}

CComModule &Module()
{
    static CComModule module({{kObjectClass, &CreateObject<CHeldObject>, false, kScript}}, &TypeLibrary());
    return module;
}

// The export layer's state, as the Firefox library keeps it; its object is released when the
// library is unloaded.
struct SState {
    std::vector<ToolbarEventCallback> callbacks;
    int count = 0;
    int toolbars = 0;
    CComPtr<IUnknown> object;
};
SState &State()
{
    static SState state;
    return state;
}

// Hands each callback (or only the one of `toolbar`, when it has one) its own copy of the text.
void Fire(const OLECHAR *name, const std::u16string &text, int toolbar = 0)
{
    const std::vector<ToolbarEventCallback> callbacks = State().callbacks;
    for (std::size_t at = 0; at < callbacks.size(); ++at)
        if (toolbar <= 0 || toolbar > static_cast<int>(callbacks.size()) || at == static_cast<std::size_t>(toolbar - 1))
            callbacks[at](name, SysAllocString(text.c_str()));
}

} // namespace

QX_TEST_EXPORT void OnActionCompleteCallBack(ToolbarEventCallback callback)
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", reinterpret_cast<void *>(callback));
    Journal(std::string("OnActionCompleteCallBack ") + address);
    if (!callback)
        return;
    ++State().count;
    State().callbacks.push_back(callback);
}

QX_TEST_EXPORT int Initialize()
{
    Journal("Initialize");
    if (!State().object) {
        CComPtr<IClassFactory> factory;
        if (FAILED(Module().GetClassObject(kObjectClass, IClassFactory::Iid, reinterpret_cast<void **>(&factory))) ||
            FAILED(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&State().object))))
            return 0;
    }
    return ++State().toolbars;
}

QX_TEST_EXPORT int Disconnect()
{
    Journal("Disconnect");
    if (!State().object || --State().count != 0)
        return 0;
    State().callbacks.clear();
    State().object.Release();
    return 1;
}

QX_TEST_EXPORT void KeepSPAlive() { Journal("KeepSPAlive"); }

// A state for each feature that is not negative; nothing written for the others.
QX_TEST_EXPORT void GetFeatureAvailability(int feature, int *state)
{
    Journal("GetFeatureAvailability " + std::to_string(feature));
    if (feature >= 0)
        *state = 10 * feature;
}

QX_TEST_EXPORT BSTR GetUserNameFF()
{
    Journal("GetUserNameFF");
    return SysAllocString(u"Ann Lee");
}

QX_TEST_EXPORT BSTR GetLanguageExtension()
{
    Journal("GetLanguageExtension");
    return SysAllocString(u"");
}

QX_TEST_EXPORT BSTR LoadResString(int id)
{
    Journal("LoadResString " + std::to_string(id));
    return Utf8ToBstr("string " + std::to_string(id));
}

QX_TEST_EXPORT void DialNumber(const OLECHAR *number)
{
    Journal("DialNumber " + Utf8(number));
    Fire(u"QX_Vst_Ent_Toolbar_FF-AddCall", number ? number : u"");
}

QX_TEST_EXPORT void RequestSearch(const OLECHAR *text, int toolbar)
{
    Journal("RequestSearch " + Utf8(text) + " " + std::to_string(toolbar));
    Fire(u"QX_Vst_Ent_Toolbar_FF-ShowHTML", Utf8ToUtf16(std::to_string(toolbar)) + u"\n" + (text ? text : u""),
         toolbar);
}

// The selection comes back later, as the server's event does: from the caller's message loop.
QX_TEST_EXPORT void LinesBoxSetSel(const OLECHAR *callId)
{
    Journal("LinesBoxSetSel " + Utf8(callId));
    PostThreadTask(GetCurrentThreadId(),
                   [id = std::u16string(callId ? callId : u"")] { Fire(u"QX_Vst_Ent_Toolbar_FF-SelectCall", id); });
}

QX_TEST_EXPORT void RemovesCallLog(int all, const OLECHAR *missed, const OLECHAR *received, const OLECHAR *placed)
{
    Journal("RemovesCallLog " + std::to_string(all) + " " + Utf8(missed) + " " + Utf8(received) + " " + Utf8(placed));
}

QX_INPROC_SERVER_EXPORTS(Module(), true)
