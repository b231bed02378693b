// The Firefox library QXTBProxyFF: the flat C functions the extension's script calls, over the one
// proxy object (created by the first Initialize, released by the Disconnect of the last window
// whatever callbacks the windows registered (ToolbarEventCallbacks.h), or when the library is
// unloaded), the callbacks the windows register, and the library's self-registration. Texts
// cross as zero-terminated UTF-16; a text result is a BSTR the caller frees with SysFreeString,
// also when there is no object. Every function logs "Begin" and "End" under "CQXTBProxyFFShim"
// and lets no exception out. All of it runs on the extension's thread.

#include "firefox_proxy/FirefoxProxyModule.h"
#include "firefox_proxy/FirefoxTexts.h"
#include "firefox_proxy/IQXTBProxyFireFox.h"
#include "firefox_proxy/ToolbarEventCallbacks.h"

#include "core/Logger.h"

#include "platform/com/CoApi.h"
#include "platform/com/Registrar.h"
#include "platform/com/SafeArray.h"

#include <string>
#include <vector>

#define QX_FF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The one object. Made after the module, so that an object no window released goes before the
// module does when the library is unloaded.
CComPtr<IQXTBProxyFireFox> &Proxy()
{
    FirefoxProxyModule();
    static CComPtr<IQXTBProxyFireFox> proxy;
    return proxy;
}

void Trace(const char *method, const char *text) { LogErrorEntry(LOG_DEBUG, 0, "CQXTBProxyFFShim", method, text); }

// A text argument as a BSTR for the length of one call; null stays null.
class CTextArgument {
public:
    explicit CTextArgument(const OLECHAR *text) : m_text(text ? SysAllocString(text) : nullptr) {}
    ~CTextArgument() { SysFreeString(m_text); }
    CTextArgument(const CTextArgument &) = delete;
    CTextArgument &operator=(const CTextArgument &) = delete;
    operator BSTR() const { return m_text; }

private:
    BSTR m_text;
};

BSTR EmptyText() { return SysAllocString(u""); }

// The common pattern: "Begin", nothing more without an object, else the call and `endText`.
template <class Result, class Call> Result Forward(const char *name, Result noObject, Call call, const char *endText = "End")
{
    try {
        Trace(name, "Begin");
        if (!Proxy())
            return noObject;
        Result result = call(*Proxy());
        if (endText)
            Trace(name, endText);
        return result;
    } catch (...) {
        return noObject;
    }
}

template <class Call> void Action(const char *name, Call call)
{
    Forward(name, 0, [&](IQXTBProxyFireFox &proxy) {
        call(proxy);
        return 0;
    });
}

// A text result: what the method wrote, or an allocated empty text when it wrote nothing.
template <class Call> BSTR Text(const char *name, Call call, const char *endText = "End")
{
    BSTR text = Forward(name, static_cast<BSTR>(nullptr), [&](IQXTBProxyFireFox &proxy) {
        BSTR written = nullptr;
        call(proxy, &written);
        return written;
    }, endText);
    return text ? text : EmptyText();
}

// A list the method gives as an array of texts, joined by line feeds; empty when the call does
// not answer S_OK or the array holds no texts.
BSTR JoinedList(const char *name, HRESULT (IQXTBProxyFireFox::*method)(SAFEARRAY **), const char *endText = "End")
{
    return Text(name, [&](IQXTBProxyFireFox &proxy, BSTR *out) {
        SAFEARRAY *array = nullptr;
        const HRESULT hr = (proxy.*method)(&array);
        std::vector<std::string> texts;
        if (hr == S_OK && ArrayTexts(array, texts))
            *out = Utf8ToBstr(JoinTexts(texts, "\n"));
        if (array)
            SafeArrayDestroy(array);
    }, endText);
}

// The object sends the page the request produces to this toolbar's window.
void PageRequest(const char *name, int toolbarId, HRESULT (IQXTBProxyFireFox::*method)(LONG))
{
    Action(name, [&](IQXTBProxyFireFox &proxy) { (proxy.*method)(toolbarId); });
}

// Under the AppID key, which is never removed: the library's application id and its entry.
const char *const kAppIdScript = R"(
HKCR
{
    NoRemove AppID
    {
        '{3BF98621-1FAC-4FD2-8FC4-256D7C3DB6B7}' = s 'QXTBProxyFF'
        'QXTBProxyFF.DLL'
        {
            val AppID = s '{3BF98621-1FAC-4FD2-8FC4-256D7C3DB6B7}'
        }
    }
}
)";

std::string LibraryPath();

} // namespace

// --- lifecycle and callbacks ---

QX_FF_EXPORT void OnActionCompleteCallBack(ToolbarEventCallback callback)
{
    ToolbarEventCallbacks().Add(callback);
}

QX_FF_EXPORT int Initialize()
{
    try {
        Trace("Initialize", "Begin");
        CComPtr<IQXTBProxyFireFox> &proxy = Proxy();
        if (!proxy) {
            CComPtr<IQXTBProxyFireFox> created;
            if (FAILED(CoCreateInstance(CLSID_CQXTBProxyFireFox, nullptr, CLSCTX_ALL, IID_IQXTBProxyFireFox,
                                        reinterpret_cast<void **>(&created))) ||
                !created)
                return 0;
            proxy = created;
            proxy->Connect();
        }
        LONG toolbarId = 0;
        proxy->Initialize(&toolbarId);
        ToolbarEventCallbacks().AddWindow();
        Trace("Initialize", "End");
        return toolbarId;
    } catch (...) {
        return 0;
    }
}

QX_FF_EXPORT int Disconnect()
{
    return Forward("Disconnect", 0, [](IQXTBProxyFireFox &) {
        CToolbarEventCallbacks &callbacks = ToolbarEventCallbacks();
        const int callbacksLeft = callbacks.Release();
        if (callbacks.ReleaseWindow() > 0 || callbacksLeft > 0)
            return 0;
        Trace("Disconnect", "going to release");
        callbacks.Clear();
        Proxy().Release();
        return 1;
    }, nullptr);
}

QX_FF_EXPORT void KeepSPAlive()
{
    Action("KeepSPAlive", [](IQXTBProxyFireFox &proxy) { proxy.KeepSPAlive(); });
}

QX_FF_EXPORT int IsFeatureVisible(int feature)
{
    return Forward("IsFeatureVisible", -1, [&](IQXTBProxyFireFox &proxy) {
        ESPFeatureState state = static_cast<ESPFeatureState>(0);
        proxy.GetFeatureAvailability(static_cast<ESPFeatureAvailability>(feature), &state);
        return state != 0 ? 1 : 0;
    });
}

QX_FF_EXPORT void GetFeatureAvailability(int feature, int *state)
{
    Action("GetFeatureAvailability", [&](IQXTBProxyFireFox &proxy) {
        if (!state)
            return;
        ESPFeatureState written = static_cast<ESPFeatureState>(*state);
        if (SUCCEEDED(proxy.GetFeatureAvailability(static_cast<ESPFeatureAvailability>(feature), &written)))
            *state = written;
    });
}

QX_FF_EXPORT int GetApplicationLayoutRTL()
{
    return Forward("GetApplicationLayoutRTL", -1, [](IQXTBProxyFireFox &proxy) {
        VARIANT_BOOL rightToLeft = VARIANT_FALSE;
        proxy.GetApplicationLayout(&rightToLeft);
        return rightToLeft == VARIANT_TRUE ? 1 : 0;
    });
}

// --- texts ---

#define QX_FF_TEXT_EXPORT(name, method)                                                                \
    QX_FF_EXPORT BSTR name()                                                                           \
    {                                                                                                  \
        return Text(#name, [](IQXTBProxyFireFox &proxy, BSTR *out) { proxy.method(out); });           \
    }

QX_FF_TEXT_EXPORT(GetLanguageExtension, GetLanguageExtension)
QX_FF_TEXT_EXPORT(GetUserNameFF, GetUserName)
QX_FF_TEXT_EXPORT(GetLinksNameList, GetLinksNameList)
QX_FF_TEXT_EXPORT(GetLinksURLList, GetLinksURLList)
QX_FF_TEXT_EXPORT(GetLinksImageList, GetLinksImageList)
QX_FF_TEXT_EXPORT(GetLinksSeparatorList, GetLinksSeparatorList)
QX_FF_TEXT_EXPORT(GetLinksButtonText, GetLinksButtonText)
QX_FF_TEXT_EXPORT(GetLinksButtonTooltip, GetLinksButtonTooltip)
QX_FF_TEXT_EXPORT(GetCurrentCalls, GetCurrentCalls)
QX_FF_TEXT_EXPORT(LinesBoxGetSel, LinesBoxGetSel)
QX_FF_TEXT_EXPORT(GetAnywhereLocations, GetAnywhereLocations)
QX_FF_TEXT_EXPORT(GetCallLogsLocalized, GetCallLogsLocalized)
QX_FF_TEXT_EXPORT(GetPostString, GetPostString)
QX_FF_TEXT_EXPORT(GetPortalAddress, GetPortalAddress)

QX_FF_EXPORT BSTR LoadResString(int id)
{
    return Text("LoadResString", [&](IQXTBProxyFireFox &proxy, BSTR *out) { proxy.LoadStringA(id, out); });
}

QX_FF_EXPORT BSTR TranslateString(const OLECHAR *text)
{
    return Text("TranslateString",
                [&](IQXTBProxyFireFox &proxy, BSTR *out) { proxy.TranslateString(CTextArgument(text), out); });
}

QX_FF_EXPORT BSTR GetActiveCallHistory(int position)
{
    return Text("GetActiveCallHistory",
                [&](IQXTBProxyFireFox &proxy, BSTR *out) { proxy.GetActiveCallHistory(position, out); });
}

QX_FF_EXPORT BSTR GetSearchMRUList()
{
    return JoinedList("GetSearchMRUList", &IQXTBProxyFireFox::GetSearchMRUList, "end");
}
QX_FF_EXPORT BSTR GetDialMRUList() { return JoinedList("GetDialMRUList", &IQXTBProxyFireFox::GetDialMRUList); }
QX_FF_EXPORT BSTR GetConferenceCallsIDs()
{
    return JoinedList("GetConferenceCallsIDs", &IQXTBProxyFireFox::GetConferenceCallsIDs);
}

// --- actions ---

#define QX_FF_ACTION_EXPORT(name)                                                                      \
    QX_FF_EXPORT void name() { Action(#name, [](IQXTBProxyFireFox &proxy) { proxy.name(); }); }
#define QX_FF_TEXT_ACTION_EXPORT(name)                                                                 \
    QX_FF_EXPORT void name(const OLECHAR *text)                                                        \
    {                                                                                                  \
        Action(#name, [&](IQXTBProxyFireFox &proxy) { proxy.name(CTextArgument(text)); });            \
    }

QX_FF_ACTION_EXPORT(Login)
QX_FF_ACTION_EXPORT(RequestOptionDialog)
QX_FF_ACTION_EXPORT(RequestServicesDialog)
QX_FF_ACTION_EXPORT(StartCustomTransferOperation)
QX_FF_ACTION_EXPORT(StopCustomTransferOperation)
QX_FF_ACTION_EXPORT(EndConference)
QX_FF_TEXT_ACTION_EXPORT(DialNumber)
QX_FF_TEXT_ACTION_EXPORT(AnswerCall)
QX_FF_TEXT_ACTION_EXPORT(EndCall)
QX_FF_TEXT_ACTION_EXPORT(HoldCall)
QX_FF_TEXT_ACTION_EXPORT(UnholdCall)
QX_FF_TEXT_ACTION_EXPORT(TransferToVoiceMail)
QX_FF_TEXT_ACTION_EXPORT(SmartTransfer)
QX_FF_TEXT_ACTION_EXPORT(CustomTransfer)
QX_FF_TEXT_ACTION_EXPORT(StartConference)
QX_FF_TEXT_ACTION_EXPORT(SpeedDial8)
QX_FF_TEXT_ACTION_EXPORT(SpeedDial100)
QX_FF_TEXT_ACTION_EXPORT(LinesBoxSetSel)
QX_FF_TEXT_ACTION_EXPORT(ToggleAnywhereLocation)

QX_FF_EXPORT void ToggleService(int service)
{
    Action("ToggleService",
           [&](IQXTBProxyFireFox &proxy) { proxy.ToggleService(static_cast<ESPModifyServices>(service)); });
}

QX_FF_EXPORT void ChangeTarvexProfile(int profile)
{
    Action("ChangeTarvexProfile", [&](IQXTBProxyFireFox &proxy) { proxy.ChangeTarvexProfile(profile); });
}

QX_FF_EXPORT void RequestCallHistory(int toolbarId)
{
    PageRequest("RequestCallHistory", toolbarId, &IQXTBProxyFireFox::RequestCallHistory);
}
QX_FF_EXPORT void RequestGroupDirectory(int toolbarId)
{
    PageRequest("RequestGroupDirectory", toolbarId, &IQXTBProxyFireFox::RequestGroupDirectory);
}
QX_FF_EXPORT void RequestPersonalDirectory(int toolbarId)
{
    PageRequest("RequestPersonalDirectory", toolbarId, &IQXTBProxyFireFox::RequestPersonalDirectory);
}
QX_FF_EXPORT void RequestSpeedDials(int toolbarId)
{
    PageRequest("RequestSpeedDials", toolbarId, &IQXTBProxyFireFox::RequestSpeedDials);
}
QX_FF_EXPORT void RequestSearch(const OLECHAR *text, int toolbarId)
{
    Action("RequestSearch",
           [&](IQXTBProxyFireFox &proxy) { proxy.RequestSearch(CTextArgument(text), toolbarId); });
}

QX_FF_EXPORT void XRefConsulted(const OLECHAR *first, const OLECHAR *second)
{
    Action("XRefConsulted",
           [&](IQXTBProxyFireFox &proxy) { proxy.XRefConsulted(CTextArgument(first), CTextArgument(second)); });
}

QX_FF_EXPORT void TransferBlind(const OLECHAR *callId, const OLECHAR *number)
{
    Action("TransferBlind",
           [&](IQXTBProxyFireFox &proxy) { proxy.TransferBlind(CTextArgument(callId), CTextArgument(number)); });
}

QX_FF_EXPORT void RemovesCallLog(int deleteAll, const OLECHAR *missed, const OLECHAR *received,
                                 const OLECHAR *placed)
{
    Action("RemovesCallLog", [&](IQXTBProxyFireFox &proxy) {
        proxy.RemovesCallLog(deleteAll, CTextArgument(missed), CTextArgument(received), CTextArgument(placed));
    });
}

// --- the in-process server ---

QX_FF_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void **object)
{
    return FirefoxProxyModule().GetClassObject(clsid, riid, object);
}

QX_FF_EXPORT HRESULT DllCanUnloadNow() { return FirefoxProxyModule().CanUnloadNow(); }

// As the user, into the user's classes: the application id first, then the class and its type
// library; the first failure is the answer.
QX_FF_EXPORT HRESULT DllRegisterServer()
{
    const HRESULT hr = RegistrarRun(kAppIdScript, {}, true, true);
    return FAILED(hr) ? hr : FirefoxProxyModule().RegisterServer(LibraryPath(), {}, true);
}

// The class and type library first, then the application id's entries.
QX_FF_EXPORT HRESULT DllUnregisterServer()
{
    const HRESULT hr = FirefoxProxyModule().UnregisterServer(LibraryPath(), {}, true);
    const HRESULT appId = RegistrarRun(kAppIdScript, {}, false, true);
    return FAILED(hr) ? hr : appId;
}

namespace {

std::string LibraryPath() { return ModulePathOf(reinterpret_cast<const void *>(&DllGetClassObject)); }

} // namespace
