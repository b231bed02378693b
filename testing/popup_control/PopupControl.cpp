// The test popup control library (PopupControlTest.h).
#include "testing/popup_control/PopupControlTest.h"

#include "hosts/standin/StandInFiles.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/HGlobalStream.h"
#include "platform/image/ImageCodec.h"
#include "platform/ole/OlePicture.h"

#include <mutex>

namespace {

// These two ids are also compared in Invoke and ReportShown, which treat showing and closing apart
// from the other members.
constexpr DISPID kShowMethod = 0x60030022;
constexpr DISPID kCloseMethod = 0x60030020;

// The members the popups call, with their declared argument types (and a method's result).
struct SMember {
    // `kind` is a DISPATCH_ flag, tested against the flags of a call. `types` is in declaration
    // order, and its length is the exact number of arguments Invoke accepts.
    DISPID dispid;
    WORD kind;
    std::vector<VARTYPE> types;
};
// Built on first use and then shared by all controls of the process.
const std::vector<SMember> &Members()
{
    static const std::vector<SMember> members{
        {kShowMethod, DISPATCH_METHOD, {VT_BSTR, VT_BSTR, VT_I4, VT_I4}}, // show: text, call id; returns an object
        {kCloseMethod, DISPATCH_METHOD, {}},                                // close
        {0x6803001C, DISPATCH_PROPERTYPUT, {VT_I4}},
        {0x68030016, DISPATCH_PROPERTYPUT, {VT_BOOL}},
        {0x6803001E, DISPATCH_PROPERTYPUT, {VT_BOOL}},
        {0x68030001, DISPATCH_PROPERTYPUT, {VT_UI4}},
        {0x68030004, DISPATCH_PROPERTYPUT, {VT_UI4}},
        {0x68030018, DISPATCH_PROPERTYPUT, {VT_I4}},
        {0x6803000B, DISPATCH_PROPERTYPUT, {VT_I4}},
        {0x6803001D, DISPATCH_PROPERTYPUT, {VT_BOOL}},
        {0x6803000A, DISPATCH_PROPERTYPUT, {VT_I4}},
        {0x68030009, DISPATCH_PROPERTYPUT, {VT_I4}},
        {0x68030007, DISPATCH_PROPERTYPUTREF, {VT_DISPATCH}}, // the picture
    };
    return members;
}

// Gives the value form kept in SPopupCall. Booleans are handled apart because a true VARIANT_BOOL
// is -1, and objects are only named because converting one would ask it for its default property.
// Other types go through a text conversion, with "?" when that fails.
std::string Text(const VARIANT &value)
{
    switch (value.vt) {
    case VT_BSTR:
        return BstrToUtf8(value.bstrVal);
    case VT_BOOL:
        return value.boolVal ? "true" : "false";
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return value.punkVal ? "object" : "null";
    default: {
        CComVariant text;
        return SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR)) ? BstrToUtf8(text.bstrVal) : "?";
    }
    }
}

// A popup's text as one line: its lines joined by " / ".
std::string OneLine(std::string text)
{
    // The replacement holds no newline, so searching again from the same place moves on: "a\nb"
    // becomes "a / b".
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, " / ");
    return text;
}

// Appends a line to the record "popup" while its switches hold kPopupRecordSwitch.
void Report(const std::string &line)
{
    // The switch is looked up for each line, so a driver can turn recording on while a control is
    // alive.
    const standin::CStandInFiles files(kPopupStandInFiles);
    if (files.Has(kPopupRecordSwitch))
        files.Record(line);
}

// Reads a property and converts it in place to `type`, so the caller can use the matching VARIANT
// field without checking vt. `value` must be an initialized variant.
HRESULT ReadProperty(IDispatch *object, DISPID dispid, VARTYPE type, VARIANT *value)
{
    DISPPARAMS none;
    HRESULT hr = object->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value, nullptr,
                                nullptr);
    return SUCCEEDED(hr) ? VariantChangeType(value, value, 0, type) : hr;
}

// A popup control that shows nothing and keeps what its container does to it. Invoke checks calls
// against Members() and stores them, the IOleObject methods store their names through Record(),
// and IPopupControlTest hands copies to the test. m_lock guards the two call lists, the picture
// and the shown id, since a test may read them while calls arrive.
class CPopupControl final : public CComObjectRoot<IDispatchWithoutTypeInfo<>, IOleObject, IProvideClassInfo2,
                                                  IPopupControlTest, CConnectionPointContainerImpl> {
public:
    // Base classes are built before members, so the connection point container is ready when
    // m_events is bound to its new entry.
    CPopupControl() : m_events(AddConnectionPoint(DIID_PopupControlEvents)) {}

    // IDispatch: the members of the table, each call recorded as it arrived.
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                   UINT *argError) override
    {
        const SMember *member = nullptr;
        // The kinds are compared as bits because a caller may combine flags, such as
        // DISPATCH_METHOD with DISPATCH_PROPERTYGET for a method whose result it wants.
        for (const auto &candidate : Members())
            if (candidate.dispid == dispid && (candidate.kind & flags))
                member = &candidate;
        if (!member)
            return DISP_E_MEMBERNOTFOUND;
        // No argument is optional. For a property put the new value is the one argument.
        if (!params || params->cArgs != member->types.size())
            return DISP_E_BADPARAMCOUNT;
        SPopupCall call{member->kind, dispid, {}, {}};
        const UINT count = params->cArgs;
        for (UINT i = 0; i < count; ++i) {
            // DISPPARAMS holds arguments last to first. For the four of the show method, i = 0
            // reads rgvarg[3], the text, and i = 1 reads rgvarg[2], the call id.
            const VARIANT &argument = params->rgvarg[count - 1 - i];
            CComVariant converted;
            // The conversion only tests that the argument fits; type and text are kept as they
            // arrived. A VT_I2 of 7 passes for a declared VT_I4 and is stored as VT_I2 with "7".
            if (FAILED(VariantChangeType(&converted, &argument, 0, member->types[i]))) {
                // The index reported is the position in rgvarg, not in declaration order.
                // Returning here stores nothing, so m_calls holds only accepted calls.
                if (argError)
                    *argError = count - 1 - i;
                return DISP_E_TYPEMISMATCH;
            }
            call.types.push_back(argument.vt);
            call.values.push_back(Text(argument));
        }
        // Held from the report to the end of the call, so the record file and m_calls keep the
        // same order for this control.
        std::lock_guard lock(m_lock);
        // Has to come before `call` is moved into the list, which would leave its values empty.
        ReportShown(call);
        if (member->kind == DISPATCH_PROPERTYPUTREF)
            m_picture = params->rgvarg[0].pdispVal;
        m_calls.push_back(std::move(call));
        // The show method returns the control itself as its object; the added reference belongs to
        // the caller, who releases it with the result.
        if (member->dispid == kShowMethod && result) {
            result->vt = VT_DISPATCH;
            result->pdispVal = static_cast<IDispatch *>(this);
            AddRef();
        }
        return S_OK;
    }

    // IOleObject
    HRESULT SetClientSite(IOleClientSite *site) override
    {
        // A null site is the container letting go, so it is recorded under a name of its own.
        Record(site ? "SetClientSite" : "SetClientSite null");
        m_site = site;
        return S_OK;
    }
    HRESULT GetClientSite(IOleClientSite **site) override { return m_site.CopyTo(site); }
    HRESULT Close(DWORD) override
    {
        Record("Close");
        return S_OK;
    }
    HRESULT DoVerb(LONG verb, void *, IOleClientSite *, LONG, HWND, const RECT *) override
    {
        // The verb is only recorded; no window is made and nothing is activated.
        Record("DoVerb " + std::to_string(verb));
        return S_OK;
    }

    // IProvideClassInfo2
    HRESULT GetClassInfo(ITypeInfo **) override { return E_NOTIMPL; }
    // Tells a container which event interface to connect to, needed because GetClassInfo offers no
    // type information. Other kinds are refused.
    HRESULT GetGUID(DWORD kind, GUID *guid) override
    {
        if (!guid)
            return E_POINTER;
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID)
            return E_INVALIDARG;
        *guid = DIID_PopupControlEvents;
        return S_OK;
    }

    // IPopupControlTest
    std::vector<SPopupCall> Calls() override
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    std::vector<std::string> OleCalls() override
    {
        std::lock_guard lock(m_lock);
        return m_oleCalls;
    }
    bool Picture(SPopupPicture *picture) override
    {
        // The reference is copied under the lock and used after it, so calls into the picture do
        // not hold m_lock and a later put cannot release the object meanwhile.
        CComPtr<IDispatch> object;
        {
            std::lock_guard lock(m_lock);
            object = m_picture;
        }
        CComVariant handle, type, width, height;
        if (!object || !picture || FAILED(ReadProperty(object, DISPID_PICT_HANDLE, VT_UI4, &handle)) ||
            FAILED(ReadProperty(object, DISPID_PICT_TYPE, VT_I2, &type)) ||
            FAILED(ReadProperty(object, DISPID_PICT_WIDTH, VT_I4, &width)) ||
            FAILED(ReadProperty(object, DISPID_PICT_HEIGHT, VT_I4, &height)))
            return false;
        // The fields are filled step by step and later steps can still fail, so their content
        // counts only when the method returns true.
        picture->type = type.iVal;
        picture->himetricWidth = width.lVal;
        picture->himetricHeight = height.lVal;
        // The handle is the process's bitmap: one drawing platform for every module.
        if (!GetBitmapPixels(reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(handle.ulVal)), &picture->fromHandle))
            return false;
        CComPtr<IPicture> ole;
        // Created with TRUE, the stream owns its memory and frees it on its last release, so
        // `memory` is not freed here.
        CComPtr<IStream> stream;
        if (FAILED(object->QueryInterface(IPicture::Iid, reinterpret_cast<void **>(&ole))) ||
            FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || FAILED(ole->SaveAsFile(stream, TRUE, nullptr)))
            return false;
        HGLOBAL memory = nullptr;
        GetHGlobalFromStream(stream, &memory);
        const auto *bytes = static_cast<const unsigned char *>(GlobalLock(memory));
        // The span points into the locked block, so decoding has to finish before GlobalUnlock.
        auto decoded = DecodeBmp(std::span(bytes, GlobalSize(memory)));
        GlobalUnlock(memory);
        if (!decoded)
            return false;
        picture->fromFile = std::move(*decoded);
        return true;
    }
    HRESULT Click(const std::string &popupId, short button, short shift, float x, float y) override
    {
        // Button, shift, x and y go out by reference to this method's own parameters. The pointers
        // are valid only until FireDispatch returns, and a change made by a sink does not reach
        // the caller of Click.
        VARIANT pointers[4];
        void *targets[] = {&button, &shift, &x, &y};
        const VARTYPE types[] = {VT_BYREF | VT_I2, VT_BYREF | VT_I2, VT_BYREF | VT_R4, VT_BYREF | VT_R4};
        std::vector<CComVariant> args{CComVariant(popupId)};
        for (int i = 0; i < 4; ++i) {
            pointers[i].vt = types[i];
            pointers[i].byref = targets[i];
            args.emplace_back(pointers[i]);
        }
        return m_events.FireDispatch(DISPID_PopupClick, std::move(args));
    }

private:
    // What the popup shows, for a driver outside this process (under m_lock): "shown <popup id>:
    // <text>" and "closed <popup id>".
    void ReportShown(const SPopupCall &call)
    {
        // The id is kept even when recording is off, since closing carries no arguments and needs
        // it. Showing "Call\n123" with id 7 reports "shown 7: Call / 123", and closing then
        // reports "closed 7". Invoke has already checked that the show call has all four values.
        if (call.dispid == kShowMethod) {
            m_shownId = call.values[1];
            Report("shown " + m_shownId + ": " + OneLine(call.values[0]));
        } else if (call.dispid == kCloseMethod) {
            Report("closed " + m_shownId);
        }
    }

    // Takes m_lock itself, so it must not be called with the lock held.
    void Record(std::string call)
    {
        std::lock_guard lock(m_lock);
        m_oleCalls.push_back(std::move(call));
    }

    CConnectionPoint &m_events;
    std::mutex m_lock;
    std::vector<SPopupCall> m_calls;
    std::vector<std::string> m_oleCalls;
    CComPtr<IDispatch> m_picture;
    CComPtr<IOleClientSite> m_site;
    std::string m_shownId; // the popup id of the last show
};

// The class id must stay equal to CLSID_PopupControl, or creation by that id finds no library.
// ForceRemove replaces an old key of the control, while NoRemove keeps the shared CLSID key when
// the control is unregistered.
const char *const kScript = R"(
HKCR
{
    NoRemove CLSID
    {
        ForceRemove {7B39FADA-5351-4922-ADE0-B706BADF491A} = s 'Incoming-call popup test control'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

// Made on first use; ties the class id to the function that creates the control and to the script
// above.
CComModule &Module()
{
    static CComModule module({{CLSID_PopupControl, &CreateObject<CPopupControl>, false, kScript}});
    return module;
}

} // namespace

// Provides the library's entry points, among them DllRegisterServer and DllUnregisterServer, which
// the registration helpers look up by name.
QX_INPROC_SERVER_EXPORTS(Module(), true)
