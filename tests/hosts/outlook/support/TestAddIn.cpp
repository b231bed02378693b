// The test add-in (TestAddIn.h).
#include "tests/hosts/outlook/support/TestAddIn.h"
#include "tests/hosts/outlook/support/ClipboardBackup.h"

#include "hosts/standin/StandInFiles.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/office/CommandBars.h"
#include "platform/office/Extensibility.h"
#include "platform/office/Ribbon.h"
#include "platform/ole/OlePicture.h"
#include "platform/outlook/OutlookObjectModel.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/BitmapPixels.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/WindowQueries.h"
#include "platform/win/Bstr.h"
#include "platform/win/TextConversion.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The calling thread's id goes on every line, which lets a test pick out what ran on the host's
// main thread. The files object is made anew for each line, so a global destructor can still
// record while the library goes.
void Note(const std::string &text)
{
    standin::CStandInFiles("testaddin").Record(text + " thread=" + std::to_string(GetCurrentThreadId()));
}

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Records "unloaded" when the library goes.
struct SUnloadNote {
    // Runs when the library's globals are destroyed, so a reference that keeps the library loaded
    // delays this line or loses it.
    ~SUnloadNote() { Note("unloaded"); }
} g_unloadNote;

// A sink of one event interface: each event is recorded by its name and handed to `handler`.
class CEventSink final : public CComObjectRoot<IDispatchWithoutTypeInfo<>> {
public:
    using Handler = std::function<void(DISPID event, DISPPARAMS *params)>;
    CEventSink(REFIID iid, std::string source, std::map<DISPID, std::string> names, Handler handler = nullptr)
        : m_iid(iid), m_source(std::move(source)), m_names(std::move(names)), m_handler(std::move(handler))
    {
    }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                   UINT *) override
    {
        // A named event gives "explorer SelectionChange" or, with an empty source, "Quit"; an
        // event the table lacks is recorded by its number. The line comes before the handler runs,
        // so what the handler records follows its event.
        const auto name = m_names.find(dispid);
        Note(m_source + (m_source.empty() ? "" : " ") +
             (name == m_names.end() ? std::to_string(dispid) : name->second));
        if (m_handler)
            m_handler(dispid, params);
        return S_OK;
    }

protected:
    // A connection point may ask the sink for the event interface itself. That interface is called
    // through IDispatch, so the IDispatch pointer is the right answer to its iid; the base handles
    // the rest.
    void *FindInterface(REFIID riid) override
    {
        if (riid == m_iid)
            return static_cast<IDispatch *>(this);
        return CComObjectRoot::FindInterface(riid);
    }

private:
    IID m_iid;
    std::string m_source;
    std::map<DISPID, std::string> m_names;
    Handler m_handler;
};

// An advised sink, unadvised when it goes.
struct SConnection {
    // Keeps the source alive as long as the entry stands, so an object nobody else holds, such as
    // the inspectors collection, goes on firing. The entry has no destructor of its own:
    // OnDisconnection unadvises with these three values before it drops the list.
    CComPtr<IUnknown> source;
    IID iid;
    DWORD cookie = 0;
};

// The ribbon markup the switch "ribbon=<kind>" asks for: a tab with a group of three large dial
// buttons whose callbacks are the add-in's; "ampersand" puts an unescaped "&" into a label, "other
// namespace" roots it in another namespace, "unknown callback" names a getEnabled the add-in lacks.
std::string RibbonMarkup(const std::string &kind)
{
    const std::string space = kind == "other namespace"
                                  ? "http://schemas.microsoft.com/office/2009/07/customui"
                                  : kCustomUiNamespace;
    std::string buttons;
    // The name "Home" gives the id "QxDialHome" and the label and tag "Home"; the callbacks tell
    // the buttons apart by that id. With "unknown callback" the Mobile button alone gets the name
    // that GetIDsOfNames cannot resolve.
    for (const char *name : {"Business", "Home", "Mobile"}) {
        const std::string getEnabled =
            kind == "unknown callback" && std::string(name) == "Mobile" ? "GetEnabledMobile" : "GetEnabled";
        buttons += std::string("<button id=\"QxDial") + name + "\" label=\"" + name +
                   "\" size=\"large\" tag=\"" + name + "\" getEnabled=\"" + getEnabled +
                   "\" getImage=\"GetImage\" onAction=\"OnAction\"/>";
    }
    return "<customUI xmlns=\"" + space +
           "\" onLoad=\"Ribbon_OnLoad\"><ribbon><tabs>"
           "<tab id=\"QxTelephony\" label=\"Telephony\"><group id=\"QxDial\" label=\"" +
           (kind == "ampersand" ? "Dial & Call" : "Dial") + "\">" + buttons +
           "</group></tab></tabs></ribbon></customUI>";
}

// The ribbon callbacks the markup names, answered by name beside _IDTExtensibility2's members.
enum : DISPID { kRibbonOnLoad = 201, kGetEnabled, kGetImage, kOnAction };
// The ids run without a gap from 201 to 204 and Invoke tests for that range, so a further callback
// has to extend it at the end and move the upper bound. Names are matched exactly, case included.
const std::map<std::u16string, DISPID> &RibbonCallbacks()
{
    static const std::map<std::u16string, DISPID> callbacks = {{u"Ribbon_OnLoad", kRibbonOnLoad},
                                                               {u"GetEnabled", kGetEnabled},
                                                               {u"GetImage", kGetImage},
                                                               {u"OnAction", kOnAction}};
    return callbacks;
}

// Both bases bring an IDispatch; late-bound calls go through the overrides below, which answer the
// four ribbon names and leave the rest to _IDTExtensibility2. OnConnection takes the references
// and advises the sinks, and OnDisconnection gives both back, so what the object holds of the host
// lasts for one connection.
class CTestAddIn final
    : public CComObjectRoot<IDispatchImpl<_IDTExtensibility2>, IDispatchImpl<IRibbonExtensibility>> {
public:
    // The switch "ribbon=<kind>" (RibbonMarkup) gives markup for every ribbon type; none without it.
    HRESULT GetCustomUI(BSTR ribbonId, BSTR *ribbonXml) override
    {
        Note("GetCustomUI " + BstrToUtf8(ribbonId));
        if (!ribbonXml)
            return E_POINTER;
        // No switch means success with a null string, which is how the add-in says it has no
        // markup for this type.
        const std::string kind = Files().Value("ribbon");
        *ribbonXml = kind.empty() ? nullptr : Utf8ToBstr(RibbonMarkup(kind));
        return S_OK;
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID locale, DISPID *dispids) override
    {
        // Ribbon callbacks are looked up one name at a time; a call with several names, or with a
        // name not in the table, goes on to the base.
        if (count == 1 && names && dispids) {
            const auto found = RibbonCallbacks().find(names[0]);
            if (found != RibbonCallbacks().end()) {
                *dispids = found->second;
                return S_OK;
            }
        }
        return IDispatchImpl<_IDTExtensibility2>::GetIDsOfNames(riid, names, count, locale, dispids);
    }
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID locale, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *exception, UINT *argError) override
    {
        if (dispid < kRibbonOnLoad || dispid > kOnAction)
            return IDispatchImpl<_IDTExtensibility2>::Invoke(dispid, riid, locale, flags, params, result,
                                                             exception, argError);
        // Each of the four callbacks takes exactly one object, the ribbon or the control. Any
        // other shape gets the same error, a wrong type as well as a wrong count, before the
        // pointer is used.
        if (!params || params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH ||
            !params->rgvarg[0].pdispVal)
            return DISP_E_BADPARAMCOUNT;
        IDispatch *argument = params->rgvarg[0].pdispVal;
        if (dispid == kRibbonOnLoad) {
            // The query writes straight into the pointer, so the reference from an earlier load is
            // released first. With several ribbon types loaded the last one stays, and later
            // invalidations go to it.
            m_ribbon.Release();
            const HRESULT hr = argument->QueryInterface(IRibbonUI::Iid, reinterpret_cast<void **>(&m_ribbon));
            Note("Ribbon_OnLoad " + Hex(hr));
            return S_OK;
        }
        return RibbonControlCallback(dispid, argument, result);
    }

    HRESULT OnConnection(IDispatch *application, ext_ConnectMode mode, IDispatch *, SAFEARRAY **) override
    {
        // Refused before any reference is taken or sink advised, so there is nothing to undo.
        if (standin::CStandInFiles("testaddin").Has("fail OnConnection")) {
            Note("OnConnection mode=" + std::to_string(mode) + " refused");
            return E_FAIL;
        }
        const HRESULT hr =
            application->QueryInterface(_Application::Iid, reinterpret_cast<void **>(&m_application));
        if (FAILED(hr)) {
            Note("OnConnection mode=" + std::to_string(mode) + " without _Application " + Hex(hr));
            return E_INVALIDARG;
        }
        // The wrappers report failure by throwing. A failure is recorded and the add-in stays
        // connected with the sinks advised so far; letting the exception pass would carry it
        // across the COM call into the host.
        try {
            Note("OnConnection mode=" + std::to_string(mode) +
                 " version=" + static_cast<const char *>(m_application->GetVersion()));
            Advise(m_application, ApplicationEvents::Iid, "", {{DISPID_ApplicationQuit, "Quit"}});
            if (CComPtr<_Explorer> explorer = m_application->ActiveExplorer())
                Advise(explorer, ExplorerEvents::Iid, "explorer",
                       {{DISPID_ExplorerActivate, "Activate"},
                        {DISPID_ExplorerFolderSwitch, "FolderSwitch"},
                        {DISPID_ExplorerDeactivate, "Deactivate"},
                        {DISPID_ExplorerSelectionChange, "SelectionChange"},
                        {DISPID_ExplorerClose, "Close"}},
                       [this](DISPID event, DISPPARAMS *) {
                           if (event == DISPID_ExplorerSelectionChange)
                               NoteSelection();
                       });
            else
                Note("no explorer");
            if (Files().Has("bars"))
                if (CComPtr<_Explorer> explorer = m_application->ActiveExplorer())
                    BuildBar(explorer);
            Advise(m_application->GetInspectors(), InspectorsEvents::Iid, "",
                   {{DISPID_InspectorsNewInspector, "NewInspector"}}, [this](DISPID, DISPPARAMS *params) {
                       if (params && params->cArgs == 1 && params->rgvarg[0].vt == VT_DISPATCH)
                           OnNewInspector(params->rgvarg[0].pdispVal);
                   });
        } catch (const _com_error &error) {
            Note("error OnConnection " + Hex(error.Error()));
        }
        return S_OK;
    }
    HRESULT OnDisconnection(ext_DisconnectMode mode, SAFEARRAY **) override
    {
        Note("OnDisconnection mode=" + std::to_string(mode));
        // Unadvising comes before the references go: the handlers use m_application, and an event
        // that arrived after its release would find it null.
        for (const SConnection &connection : m_connections)
            AtlUnadvise(connection.source, connection.iid, connection.cookie);
        m_connections.clear();
        m_application.Release();
        m_ribbon.Release();
        return S_OK;
    }
    HRESULT OnAddInsUpdate(SAFEARRAY **) override { return Noted("OnAddInsUpdate"); }
    HRESULT OnStartupComplete(SAFEARRAY **) override { return Noted("OnStartupComplete"); }
    HRESULT OnBeginShutdown(SAFEARRAY **) override { return Noted("OnBeginShutdown"); }

private:
    // Made for each question, so the switches in force are those on file at that moment; a test
    // can change them between two callbacks.
    static standin::CStandInFiles Files() { return standin::CStandInFiles("testaddin"); }

    // getEnabled ("disable <id>" answers false), getImage (a 32 x 32 picture) and onAction (the
    // switch "invalidate on action" invalidates the ribbon, "invalidate=<id>" one control).
    HRESULT RibbonControlCallback(DISPID dispid, IDispatch *argument, VARIANT *result)
    {
        CComPtr<IRibbonControl> control;
        if (FAILED(argument->QueryInterface(IRibbonControl::Iid, reinterpret_cast<void **>(&control))))
            return E_INVALIDARG;
        BSTR id = nullptr;
        BSTR tag = nullptr;
        IDispatch *context = nullptr;
        control->get_Id(&id);
        control->get_Tag(&tag);
        control->get_Context(&context);
        CComPtr<_Inspector> inspector;
        // The context is a plain object; whether it answers as _Inspector decides between "in an
        // inspector" and "without a context", so another kind of object counts as no context too.
        if (context) {
            context->QueryInterface(_Inspector::Iid, reinterpret_cast<void **>(&inspector));
            context->Release();
        }
        const std::string controlId = BstrToUtf8(id);
        SysFreeString(id);
        const std::string where =
            " tag=" + BstrToUtf8(tag) + (inspector ? " in an inspector" : " without a context");
        SysFreeString(tag);
        if (dispid == kGetEnabled) {
            Note("GetEnabled " + controlId + where);
            if (result) {
                result->vt = VT_BOOL;
                result->boolVal = Files().Has("disable " + controlId) ? VARIANT_FALSE : VARIANT_TRUE;
            }
        } else if (dispid == kGetImage) {
            Note("GetImage " + controlId + where);
            PICTDESC picture;
            picture.picType = PICTYPE_BITMAP;
            picture.bmp.hbitmap = CreateBitmapFromPixels(SPixels(32, 32, 0xFF3366CC));
            IDispatch *image = nullptr;
            // TRUE hands the bitmap to the picture, which deletes it when it goes. The picture's
            // own reference passes to the caller in `result`.
            if (result && SUCCEEDED(OleCreatePictureIndirect(&picture, IPictureDisp::Iid, TRUE,
                                                             reinterpret_cast<void **>(&image)))) {
                result->vt = VT_DISPATCH;
                result->pdispVal = image;
            }
        } else {
            Note("OnAction " + controlId + where);
            // Both switches can act on one click, the whole ribbon first. The ribbon is called
            // from inside the host's own OnAction call, so the host must bear an invalidation
            // while its click is still running.
            if (m_ribbon && Files().Has("invalidate on action"))
                m_ribbon->Invalidate();
            if (const std::string one = Files().Value("invalidate"); m_ribbon && !one.empty()) {
                BSTR text = Utf8ToBstr(one);
                m_ribbon->InvalidateControl(text);
                SysFreeString(text);
            }
        }
        return S_OK;
    }

    // Null in, or an interface the object lacks, gives null out without an error, so the result
    // serves as a type test in ListenToControls.
    template <class T> static CComPtr<T> As(IUnknown *object)
    {
        CComPtr<T> typed;
        if (object)
            object->QueryInterface(IidOf<T>(), reinterpret_cast<void **>(&typed));
        return typed;
    }

    // The switch "bars": the explorer's bar "Qx Telephony" with the buttons "Dial" and "Redial"
    // (both of tag "QxDial"), the combo box "Number" and the pop-up "Anywhere" with the dial item
    // "Configure...". A bar left by an earlier connection is found by name and listened to again:
    // "bar found: <captions>". Clicks are recorded "click <caption>", changes "change <text>".
    void BuildBar(_Explorer *explorer)
    {
        try {
            CComPtr<CommandBars> bars = As<CommandBars>(explorer->GetCommandBars());
            VARIANT name;
            name.vt = VT_BSTR;
            name.bstrVal = Utf8ToBstr("Qx Telephony");
            IDispatch *found = nullptr;
            const HRESULT hr = bars->get_Item(name, &found);
            SysFreeString(name.bstrVal);
            CComPtr<CommandBar> bar;
            if (SUCCEEDED(hr) && found) {
                // Detach and Attach move the reference over without counting it again; the one
                // get_Item gave is released on its own. After that `found` is no longer used as an
                // object, just tested against null below.
                bar.Attach(As<CommandBar>(found).Detach());
                found->Release();
            } else {
                bar = bars->Add("Qx Telephony", msoBarTop, true);
                MakeControls(*bar->GetControls());
                bar->PutVisible(true);
                Note("bar built");
            }
            ListenToControls(*bar->GetControls(), found != nullptr);
        } catch (const _com_error &error) {
            Note("error BuildBar " + Hex(error.Error()));
        }
    }

    void MakeControls(CommandBarControls &controls)
    {
        CComPtr<_CommandBarButton> dial = As<_CommandBarButton>(controls.Add(msoControlButton, true));
        dial->PutCaption("Dial");
        dial->PutTag("QxDial");
        PasteFace(*dial);
        CComPtr<_CommandBarButton> redial = As<_CommandBarButton>(controls.Add(msoControlButton, true));
        redial->PutCaption("Redial");
        redial->PutTag("QxDial");
        CComPtr<_CommandBarComboBox> number = As<_CommandBarComboBox>(controls.Add(msoControlComboBox, true));
        number->PutCaption("Number");
        number->AddItem("555 0101");
        number->AddItem("555 0102");
        CComPtr<CommandBarPopup> anywhere = As<CommandBarPopup>(controls.Add(msoControlPopup, true));
        anywhere->PutCaption("Anywhere");
        As<_CommandBarButton>(anywhere->GetControls()->Add(msoControlButton, true))
            ->PutCaption("Configure...");
    }

    // A 16 x 16 face through the clipboard, whose formats are backed up before and put back after.
    static void PasteFace(_CommandBarButton &button)
    {
        CClipboardBackup backup;
        // With no backup the paste is skipped: the button goes without a face, but the clipboard
        // keeps its contents.
        if (!backup.Take()) {
            Note("face: clipboard busy");
            return;
        }
        HRESULT pasted = E_FAIL;
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            SetClipboardData(CF_BITMAP, CreateBitmapFromPixels(SPixels(16, 16, 0xFF20A040)));
            // Closed before the paste, since PasteFace reads the clipboard itself and must be free
            // to open it.
            CloseClipboard();
            pasted = button.PasteFace();
        }
        const bool restored = backup.Restore();
        Note("face " + Hex(pasted) + " formats kept " + std::to_string(backup.Count()) +
             (restored ? " restored" : " not restored"));
    }

    void ListenToControls(CommandBarControls &controls, bool found)
    {
        std::string captions;
        for (LONG at = 1; at <= controls.GetCount(); ++at) {
            CComPtr<CommandBarControl> control = controls.GetItem(at);
            const std::string caption = static_cast<const char *>(control->GetCaption());
            captions += (captions.empty() ? "" : " ") + caption;
            // The pop-up is no source of its own: its items are listened to by recursion. `false`
            // keeps the inner call from writing a second "bar found" line, and the inner captions
            // do not join the outer list, which names "Anywhere" but not "Configure...".
            if (CComPtr<CommandBarPopup> popup = As<CommandBarPopup>(control))
                ListenToControls(*popup->GetControls(), false);
            else if (As<_CommandBarComboBox>(control))
                Advise(control, _CommandBarComboBoxEvents::Iid, "",
                       {{DISPID_CommandBarComboBoxChange, "Change"}}, [](DISPID, DISPPARAMS *params) {
                           // Automation passes arguments in reverse, so the first declared one,
                           // the combo box, stands last in rgvarg.
                           if (params && params->cArgs >= 1 &&
                               params->rgvarg[params->cArgs - 1].vt == VT_DISPATCH)
                               if (CComPtr<_CommandBarComboBox> box =
                                       As<_CommandBarComboBox>(params->rgvarg[params->cArgs - 1].pdispVal))
                                   Note("change " + std::string(static_cast<const char *>(box->GetText())));
                       });
            else
                Advise(control, _CommandBarButtonEvents::Iid, "click",
                       {{DISPID_CommandBarButtonClick, caption}});
        }
        if (found)
            Note("bar found: " + captions);
    }

    static HRESULT Noted(const char *call)
    {
        Note(call);
        return S_OK;
    }

    void Advise(IUnknown *source, REFIID iid, const std::string &name, std::map<DISPID, std::string> names,
                CEventSink::Handler handler = nullptr)
    {
        CComPtr<CEventSink> sink;
        // Attach adopts the reference the new object starts with; the source holds its own after
        // the advise, so the sink outlives this function.
        sink.Attach(new CEventSink(iid, name, std::move(names), std::move(handler)));
        SConnection connection{source, iid, 0};
        const HRESULT hr = AtlAdvise(source, static_cast<IDispatch *>(sink.p()), iid, &connection.cookie);
        // A source that cannot be advised is noted and passed over. The entry is stored after
        // success alone, so OnDisconnection meets no cookie that was not given.
        if (FAILED(hr)) {
            Note("error Advise " + Hex(hr));
            return;
        }
        m_connections.push_back(connection);
    }

    void NoteSelection()
    {
        // Called from within an event, so errors end here as a record; the sink's Invoke catches
        // nothing.
        try {
            CComPtr<Selection> selection = m_application->ActiveExplorer()->GetSelection();
            const LONG count = selection->GetCount();
            std::string text = "selection " + std::to_string(count);
            // Only the first item is read, at position 1. "selection 0" stands alone, while two
            // chosen contacts give "selection 2: " and the first one's name and numbers. An item
            // that is no contact fails the query and is recorded as an error.
            if (count > 0) {
                CComPtr<_ContactItem> contact;
                _com_util::CheckError(selection->Item(1)->QueryInterface(
                    _ContactItem::Iid, reinterpret_cast<void **>(&contact)));
                text += std::string(": ") + static_cast<const char *>(contact->GetFullName()) +
                        " business=" + static_cast<const char *>(contact->GetBusinessTelephoneNumber()) +
                        " home=" + static_cast<const char *>(contact->GetHomeTelephoneNumber()) +
                        " mobile=" + static_cast<const char *>(contact->GetMobileTelephoneNumber());
            }
            Note(text);
        } catch (const _com_error &error) {
            Note("error Selection " + Hex(error.Error()));
        }
    }

    void OnNewInspector(IDispatch *object)
    {
        try {
            CComPtr<_Inspector> inspector;
            _com_util::CheckError(
                object->QueryInterface(_Inspector::Iid, reinterpret_cast<void **>(&inspector)));
            CComPtr<IDispatch> item = inspector->GetCurrentItem();
            CComPtr<IUnknown> mail;
            // The query for _MailItem decides; whatever is not mail is recorded as "contact".
            const char *kind =
                SUCCEEDED(item->QueryInterface(_MailItem::Iid, reinterpret_cast<void **>(&mail))) ? "mail"
                                                                                                  : "contact";
            CComPtr<IOleWindow> window;
            _com_util::CheckError(
                inspector->QueryInterface(IOleWindow::Iid, reinterpret_cast<void **>(&window)));
            HWND hwnd = nullptr;
            // The window must exist by the time of this event; without it the record is an error
            // line and the Close sink below is not advised.
            _com_util::CheckError(window->GetWindow(&hwnd));
            char className[64] = "";
            GetClassName(hwnd, className, sizeof className);
            Note(std::string("NewInspector ") + kind +
                 " editor=" + std::to_string(inspector->GetEditorType()) + " class=" + className);
            // A raw pointer, since a counted one inside the sink would hold the inspector from its
            // own sink until unadvised. The stored connection keeps the inspector alive, so the
            // pointer stays good while the sink is advised.
            _Inspector *raw = inspector;
            Advise(inspector, InspectorEvents::Iid, "inspector",
                   {{DISPID_InspectorActivate, "Activate"}, {DISPID_InspectorClose, "Close"}},
                   [raw](DISPID event, DISPPARAMS *) {
                       if (event != DISPID_InspectorClose)
                           return;
                       IDispatch *item = nullptr;
                       // The get_ form returns its HRESULT, so the outcome during Close can be
                       // recorded whether or not an item still comes.
                       Note("CurrentItem after Close " + Hex(raw->get_CurrentItem(&item)));
                       if (item)
                           item->Release();
                   });
        } catch (const _com_error &error) {
            Note("error NewInspector " + Hex(error.Error()));
        }
    }

    CComPtr<_Application> m_application;
    std::vector<SConnection> m_connections;
    CComPtr<IRibbonUI> m_ribbon;
};

// Runs for every object the class factory is asked for; the two registrations come first, so the
// types are known before the add-in's constructor runs.
HRESULT CreateAddIn(REFIID riid, void **object)
{
    RegisterOfficeTypes();
    RegisterOutlookTypes();
    return CreateObject<CTestAddIn>(riid, object);
}

CComModule &Module()
{
    static CComModule module({{CLSID_TestAddIn, &CreateAddIn, false, nullptr}});
    return module;
}

} // namespace

QX_INPROC_SERVER_EXPORTS(Module(), false)
