/*
 * Runs a make-believe Outlook on one thread that owns the application object and its windows;
 * operations such as OpenExplorer and Select pass their work to it through Run. They look up a
 * window by number, act on it inside the task and return the result through captured locals, so a
 * number with no open window leaves the preset failure value. Run may be nested, since on the main
 * thread it calls the task directly. Start opens the first explorer before loading the add-ins;
 * Quit closes the windows and then disconnects the add-ins, and the destructor ends the thread.
 */
#include "hosts/outlook/OutlookHost.h"

#include "hosts/outlook/OfficeButton.h"
#include "hosts/outlook/OfficeComboBox.h"
#include "hosts/outlook/OutlookContactItem.h"
#include "hosts/outlook/OutlookFiles.h"

#include "platform/com/CoApi.h"
#include "platform/office/CommandBars.h"
#include "platform/outlook/OutlookObjectModel.h"
#include "platform/registry/Registry.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace outlook_host {

namespace {

constexpr const char *kMainClass = "QxOutlookMain";

// The application that the class object hands out: the one of the host that serves.
COutlookApplication *g_served = nullptr;

// Each activation gets an interface on the one served application, not a new object. g_served
// holds no reference, so StopServing has to clear it before the application is released.
HRESULT CreateServedApplication(REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return g_served ? g_served->QueryInterface(riid, object) : E_FAIL; // Outlook is quitting
}

// HKCU "Software\Microsoft\Office\N.0", N the major version.
void CreateOfficeKey(int major)
{
    const std::string path = "Software\\Microsoft\\Office\\" + std::to_string(major) + ".0";
    HKEY key = nullptr;
    // RegCreateKeyEx opens the key when it already exists, so repeated starts keep its contents; a
    // failure is ignored and startup goes on.
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                       nullptr) == ERROR_SUCCESS)
        RegCloseKey(key);
}

} // namespace

COutlookHost::COutlookHost(EMode mode) : m_mode(mode)
{
    // The clock is installed before the thread starts, so it is in place when that thread makes
    // its first window.
    SetTimerClock(&m_clock);
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_thread = StartThread(
        [this, ready] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            RegisterOutlookTypes();
            RegisterOfficeTypes();
            RegisterCommandBarTypes();
            RegisterWindowClass(kMainClass);
            m_main =
                CreateWindowEx(0, kMainClass, "Outlook", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
            m_application.Attach(new COutlookApplication());
            // Signalled only once m_main and m_application are set, because the constructor goes
            // on to Run, which needs that window, and to Start, which uses the application.
            SetEvent(ready);
            RunMessageLoop();
            // The class objects are revoked first, so that no client obtains an application about
            // to go. The inspectors and the application are released before CoFreeUnusedLibraries,
            // which can then unload DLLs they kept in use, and before COM closes on this thread.
            StopServing();
            m_inspectors.clear();
            m_application.Release();
            DestroyWindow(m_main);
            CoFreeUnusedLibraries();
            CoUninitialize();
        },
        &m_threadId);
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
    if (m_mode == EMode::Running)
        Run([this] { Start(); });
}

COutlookHost::~COutlookHost()
{
    if (m_mode == EMode::Running)
        Quit();
    // PostQuitMessage has to run on the thread whose loop it ends, hence the posted task. The wait
    // lets the teardown finish while the members it uses still exist; only then is the clock,
    // itself a member, uninstalled.
    PostThreadTask(m_threadId, [] { PostQuitMessage(0); });
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    SetTimerClock(nullptr);
}

void COutlookHost::Run(const std::function<void()> &task)
{
    // A task already on the main thread, as when Start calls OpenExplorer, runs in place.
    // Capturing `task` by reference below is valid because RunOnWindowThread waits until it has
    // run.
    if (GetCurrentThreadId() == m_threadId) {
        task();
        return;
    }
    RunOnWindowThread(m_main, [&task] {
        task();
        return LRESULT(0);
    });
}

void COutlookHost::Start()
{
    const std::string version = Knob("version", kDefaultVersion);
    // atoi stops at the first dot: a version of "12.0.1" gives 12 and so the key
    // "Software\Microsoft\Office\12.0".
    CreateOfficeKey(std::atoi(version.c_str()));
    Record("started " + version);
    if (Knob("explorer") != "none")
        OpenExplorer();
    // Loaded after the explorer opens, so that add-ins find an active explorer when they connect,
    // unless the knob turned it off.
    m_addIns.LoadAtStartup(static_cast<_Application *>(m_application.p()));
}

HRESULT COutlookHost::Serve()
{
    HRESULT hr = E_FAIL;
    Run([&] {
        // Set before registration, because a client may ask for the class as soon as it is
        // registered. REGCLS_MULTIPLEUSE lets the one registration answer many clients.
        g_served = m_application;
        m_module = std::make_unique<CComModule>(
            std::vector<SClassEntry>{{CLSID_OutlookApplication, &CreateServedApplication, true, nullptr}});
        hr = m_module->RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE);
    });
    return hr;
}

void COutlookHost::StopServing()
{
    // Quit and the end of the main thread both come here; a second call finds m_module null and
    // merely clears g_served again.
    if (m_module)
        m_module->RevokeClassObjects();
    m_module.reset();
    g_served = nullptr;
}

int COutlookHost::OpenExplorer()
{
    int number = 0;
    Run([&] {
        // Numbers are not reused: if explorer 1 closes, the next to open is 2 or higher, so an old
        // number cannot reach a new window.
        number = m_nextExplorer++;
        CComPtr<COutlookExplorer> explorer;
        explorer.Attach(new COutlookExplorer(number, &m_application->ContactsFolder()));
        m_application->Explorers().List().push_back(explorer);
        Record("explorer " + std::to_string(number) + " opened");
        m_application->SetActiveExplorer(explorer);
        explorer->Activate();
    });
    return number;
}

COutlookExplorer *COutlookHost::ExplorerNumbered(int explorer) const
{
    for (const auto &each : m_application->Explorers().List())
        if (each->Number() == explorer)
            return each.p();
    return nullptr;
}

COutlookItemWindow *COutlookHost::InspectorNumbered(int inspector) const
{
    // CloseInspector leaves its entry in m_inspectors, so a closed window is still found here and
    // has to be filtered out by Closed().
    const auto found = m_inspectors.find(inspector);
    return found == m_inspectors.end() || found->second->Closed() ? nullptr : found->second.p();
}

COfficeCommandBars *COutlookHost::BarsOf(bool inspector, int number) const
{
    if (inspector) {
        const COutlookItemWindow *found = InspectorNumbered(number);
        return found ? found->Bars() : nullptr;
    }
    const COutlookExplorer *found = ExplorerNumbered(number);
    return found && !found->Closed() ? found->Bars() : nullptr;
}

bool COutlookHost::OnControl(bool inspector, int number, const std::string &bar, const std::string &caption,
                             const std::function<bool(IOfficeControlSlot *)> &act)
{
    bool done = false;
    Run([&] {
        COfficeCommandBars *bars = BarsOf(inspector, number);
        COfficeCommandBar *found = bars ? bars->Find(bar) : nullptr;
        // A missing window, bar or caption ends in null here; `act` is then not called and the
        // result stays false.
        if (IOfficeControlSlot *control = found ? found->Controls().FindCaption(caption) : nullptr)
            done = act(control);
    });
    return done;
}

bool COutlookHost::ClickControl(bool inspector, int number, const std::string &bar, const std::string &caption)
{
    return OnControl(inspector, number, bar, caption, [](IOfficeControlSlot *control) {
        auto *button = dynamic_cast<COfficeButton *>(control);
        return button && button->Click();
    });
}

bool COutlookHost::TypeIntoControl(bool inspector, int number, const std::string &bar, const std::string &caption,
                                   const std::string &text)
{
    return OnControl(inspector, number, bar, caption, [&](IOfficeControlSlot *control) {
        auto *box = dynamic_cast<COfficeComboBox *>(control);
        return box && box->TypeAndCommit(text);
    });
}

bool COutlookHost::PickInControl(bool inspector, int number, const std::string &bar, const std::string &caption,
                                 LONG index)
{
    return OnControl(inspector, number, bar, caption, [&](IOfficeControlSlot *control) {
        auto *box = dynamic_cast<COfficeComboBox *>(control);
        return box && box->Pick(index);
    });
}

std::vector<std::string> COutlookHost::ListInControl(bool inspector, int number, const std::string &bar,
                                                     const std::string &caption)
{
    std::vector<std::string> items;
    OnControl(inspector, number, bar, caption, [&](IOfficeControlSlot *control) {
        if (auto *box = dynamic_cast<COfficeComboBox *>(control))
            items = box->Items();
        // OnControl's result is dropped, so a missing control and a combo box with no items both
        // come back as an empty vector.
        return true;
    });
    return items;
}

std::vector<std::string> COutlookHost::OpenContextMenu(bool inspector, int number)
{
    std::vector<std::string> shown;
    Run([&] {
        if (COfficeCommandBars *bars = BarsOf(inspector, number))
            shown = bars->OpenContextMenu();
    });
    return shown;
}

bool COutlookHost::OnExplorer(int explorer, const std::function<bool(COutlookExplorer &)> &act)
{
    bool done = false;
    Run([&] {
        if (COutlookExplorer *found = ExplorerNumbered(explorer))
            done = act(*found);
    });
    return done;
}

bool COutlookHost::OnInspector(int inspector, const std::function<bool(COutlookItemWindow &)> &act)
{
    bool done = false;
    Run([&] {
        if (COutlookItemWindow *found = InspectorNumbered(inspector))
            done = act(*found);
    });
    return done;
}

bool COutlookHost::CloseExplorer(int explorer)
{
    return OnExplorer(explorer, [this](COutlookExplorer &found) {
        // This reference keeps the explorer alive once the list has dropped its own. The search
        // below cannot miss, as OnExplorer took the explorer from the same list on this thread.
        const CComPtr<COutlookExplorer> closing(&found);
        auto &list = m_application->Explorers().List();
        list.erase(std::find_if(list.begin(), list.end(), [&](const auto &each) { return each.p() == closing.p(); }));
        closing->Close();
        return true;
    });
}

bool COutlookHost::ActivateExplorer(int explorer)
{
    return OnExplorer(explorer, [this](COutlookExplorer &found) {
        m_application->SetActiveExplorer(&found);
        found.Activate();
        return true;
    });
}

bool COutlookHost::DeactivateExplorer(int explorer)
{
    return OnExplorer(explorer, [](COutlookExplorer &found) {
        found.Deactivate();
        return true;
    });
}

HRESULT COutlookHost::Select(int explorer, const std::vector<std::string> &entryIds)
{
    HRESULT hr = E_INVALIDARG;
    Run([&] {
        COutlookExplorer *found = ExplorerNumbered(explorer);
        if (!found)
            return;
        // Items are gathered first and applied together: an unknown id returns early with
        // E_INVALIDARG and the current selection untouched. An empty `entryIds` succeeds and
        // passes on an empty selection.
        std::vector<CComPtr<IDispatch>> items;
        for (const std::string &entryId : entryIds) {
            if (entryId == kMailItem) {
                CComPtr<COutlookMailItem> mail;
                mail.Attach(new COutlookMailItem(EMailForm::HtmlRead));
                items.emplace_back(static_cast<_MailItem *>(mail.p()));
                continue;
            }
            const CComPtr<COutlookContactItem> contact = FindStoredContact(entryId);
            if (!contact)
                return;
            items.emplace_back(static_cast<_ContactItem *>(contact.p()));
        }
        found->Select(std::move(items));
        hr = S_OK;
    });
    return hr;
}

HRESULT COutlookHost::SwitchFolder(int explorer, const std::string &path)
{
    HRESULT hr = E_INVALIDARG;
    Run([&] {
        COutlookExplorer *found = ExplorerNumbered(explorer);
        const std::string contacts = "Contacts";
        if (found && path == m_application->InboxFolder().Name()) {
            found->SwitchTo(&m_application->InboxFolder());
            hr = S_OK;
            return;
        }
        if (!found || path.compare(0, contacts.size(), contacts) != 0)
            return;
        // For "Contacts/Team", 13 characters long, the part after the slash starts at 9 and
        // `below` is "Team"; for "Contacts" it is empty and Find answers the Contacts folder
        // itself. The check that follows turns away "ContactsOld", where index 8 holds 'O' instead
        // of a slash.
        const std::string below = path.size() > contacts.size() + 1 ? path.substr(contacts.size() + 1) : "";
        if (path.size() > contacts.size() && path[contacts.size()] != '/')
            return;
        if (COutlookFolder *folder = m_application->ContactsFolder().Find(below)) {
            found->SwitchTo(folder);
            hr = S_OK;
        }
    });
    return hr;
}

bool COutlookHost::TogglePreview(int explorer)
{
    return OnExplorer(explorer, [](COutlookExplorer &found) {
        found.TogglePreview();
        return true;
    });
}

bool COutlookHost::SelectInPreview(int explorer, const std::string &text, const std::string &type)
{
    return OnExplorer(explorer, [&](COutlookExplorer &found) { return found.SelectInPreview(text, type); });
}

bool COutlookHost::FreezePreview(int explorer, bool frozen)
{
    return OnExplorer(explorer, [&](COutlookExplorer &found) { return found.FreezePreview(frozen); });
}

bool COutlookHost::SelectInInspector(int inspector, const std::string &text, const std::string &type)
{
    return OnInspector(inspector, [&](COutlookItemWindow &found) { return found.SelectInView(text, type); });
}

bool COutlookHost::AddFrameToView(bool inspector, int number, const std::string &selected)
{
    const auto add = [&](browser_host::CHtmlViewThread *view) {
        if (view)
            view->AddFrame(selected);
        return view != nullptr;
    };
    return inspector ? OnInspector(number, [&](COutlookItemWindow &found) { return add(found.View()); })
                     : OnExplorer(number, [&](COutlookExplorer &found) { return add(found.PreviewView()); });
}

// Does not switch threads itself, so a caller must already be inside Run, as the two below are.
// The reference in m_inspectors keeps the window alive after the caller's own pointer goes.
int COutlookHost::OpenInspector(COutlookItemWindow *inspector, const std::string &ribbonType)
{
    const int number = m_nextInspector++;
    m_inspectors.emplace(number, inspector);
    Record("inspector " + std::to_string(number) + " opened");
    m_application->Inspectors().Opened(inspector);
    // The window shows in front with its ribbon: the ribbon's callbacks find it the active one.
    m_application->SetActiveInspector(inspector);
    m_ribbon.InspectorOpened(number, static_cast<_Inspector *>(inspector), ribbonType, m_addIns);
    inspector->Activate();
    return number;
}

int COutlookHost::OpenContactInspector(const std::string &entryId)
{
    int number = 0;
    Run([&] {
        const CComPtr<COutlookContactItem> contact = FindStoredContact(entryId);
        if (!contact)
            return;
        CComPtr<COutlookItemWindow> inspector;
        // The callback captures its own reference to the contact, so it can still describe it
        // after this function has returned.
        inspector.Attach(new COutlookItemWindow(static_cast<_ContactItem *>(contact.p()), olEditorText,
                                               [contact] { return contact->Describe(); }));
        number = OpenInspector(inspector, kContactRibbon);
    });
    return number;
}

int COutlookHost::OpenMailInspector(EMailForm form)
{
    int number = 0;
    Run([&] {
        CComPtr<COutlookMailItem> mail;
        mail.Attach(new COutlookMailItem(form));
        CComPtr<COutlookItemWindow> inspector;
        inspector.Attach(new COutlookItemWindow(static_cast<_MailItem *>(mail.p()), EditorTypeOf(form),
                                               [] { return std::string("mail"); }, form == EMailForm::HtmlCompose));
        // Only HtmlRead gets the reading ribbon; every other form opens with the compose ribbon.
        number = OpenInspector(inspector, form == EMailForm::HtmlRead ? kReadMailRibbon : kComposeMailRibbon);
    });
    return number;
}

// Does not go through Run, so the caller has to be on the main thread already or wrap the call in
// Run.
CComPtr<IDispatch> COutlookHost::AddInObject(const std::string &progId) const
{
    for (const COutlookAddIns::SAddIn &addIn : m_addIns.List())
        if (addIn.progId == progId)
            return CComPtr<IDispatch>(static_cast<IDispatch *>(addIn.object.p()));
    return nullptr;
}

bool COutlookHost::ActivateInspector(int inspector)
{
    return OnInspector(inspector, [this](COutlookItemWindow &found) {
        m_application->SetActiveInspector(&found);
        return SUCCEEDED(found.Activate());
    });
}

bool COutlookHost::CloseInspector(int inspector)
{
    return OnInspector(inspector, [&](COutlookItemWindow &found) {
        m_application->Inspectors().Close(&found);
        m_ribbon.InspectorClosed(inspector);
        return true;
    });
}

std::vector<SRibbonTab> COutlookHost::RibbonTabs(int inspector)
{
    std::vector<SRibbonTab> tabs;
    // The window itself is not used; OnInspector serves as the check that it is open, so a closed
    // inspector gives no tabs.
    OnInspector(inspector, [&](COutlookItemWindow &) {
        tabs = m_ribbon.Tabs(inspector);
        return true;
    });
    return tabs;
}

bool COutlookHost::ClickRibbonButton(int inspector, const std::string &id)
{
    return OnInspector(inspector, [&](COutlookItemWindow &) { return m_ribbon.Click(inspector, id); });
}

bool COutlookHost::Foreground(bool inspector, int number)
{
    // False for a window without a handle, and also when the system refuses the change of
    // foreground window.
    const auto front = [](HWND window) { return window && SetForegroundWindow(window); };
    return inspector ? OnInspector(number, [&](COutlookItemWindow &found) { return front(found.Window()); })
                     : OnExplorer(number, [&](COutlookExplorer &found) { return front(found.Window()); });
}

HRESULT COutlookHost::DisconnectAddIn(const std::string &progId)
{
    HRESULT hr = E_FAIL;
    Run([&] {
        // The ribbon lets go of the add-in first, while it is still connected, so that it does not
        // refer to one already disconnected.
        m_ribbon.Forget(progId);
        hr = m_addIns.Disconnect(progId);
    });
    return hr;
}

HRESULT COutlookHost::ConnectAddIn(const std::string &progId)
{
    HRESULT hr = E_FAIL;
    Run([&] { hr = m_addIns.Connect(progId, static_cast<_Application *>(m_application.p())); });
    return hr;
}

void COutlookHost::Quit()
{
    Run([&] {
        if (m_quitted)
            return;
        // Set before any event fires, so a handler that calls Quit again returns at once instead
        // of closing everything a second time.
        m_quitted = true;
        StopServing();
        for (const auto &[number, inspector] : m_inspectors)
            if (!inspector->Closed())
                m_application->Inspectors().Close(inspector);
        // A copy, because a Close handler may change the collection during the loop; its
        // references also keep the explorers alive until the loop is done.
        const auto explorers = m_application->Explorers().List();
        for (const auto &explorer : explorers)
            explorer->Close();
        m_application->Explorers().List().clear();
        // Fired while the add-ins are still connected, so they can receive it. The ribbon then
        // forgets them before they are told of the shutdown and disconnected.
        m_application->FireQuit();
        m_ribbon.ForgetAll();
        m_addIns.BeginShutdown();
        m_addIns.DisconnectAll();
        Record("quit");
    });
}

} // namespace outlook_host
