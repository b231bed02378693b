/*
 * Serves as the root object that add-ins reach: from it they get the namespace, the explorer and
 * inspector collections, and the Quit event. The constructor builds the folders and collections,
 * which live as long as the application. The host marks which window is in front, and that mark is
 * checked against the open windows on each request.
 */
#include "hosts/outlook/OutlookApplication.h"

#include "hosts/outlook/OutlookFiles.h"
#include "hosts/outlook/OutlookNameSpace.h"

#include "platform/win/TextConversion.h"

#include <algorithm>

namespace outlook_host {

// The connection point container is a base class and so is already built when m_events is bound to
// the point it adds.
COutlookApplication::COutlookApplication()
    : m_check(Recorder()), m_events(AddConnectionPoint(ApplicationEvents::Iid))
{
    // Attach takes over the reference each object is created with, so none is added.
    m_contacts.Attach(new COutlookFolder("Contacts", olContactItem, true));
    m_inbox.Attach(new COutlookFolder("Inbox", olMailItem, false));
    m_explorers.Attach(new COutlookExplorers());
    m_inspectors.Attach(new COutlookItemWindows());
}

// Only a query for _Application is turned down, and only while the switch says "refused"; other
// interfaces go to the base class. The switch is read on each such query.
void *COutlookApplication::FindInterface(REFIID riid)
{
    if (riid == _Application::Iid && Knob("_Application") == "refused") {
        Record("QueryInterface _Application refused");
        return nullptr;
    }
    return CComObjectRoot::FindInterface(riid);
}

HRESULT COutlookApplication::GetNamespace(BSTR type, IDispatch **nameSpace)
{
    const std::string name = BstrToUtf8(type);
    if (const HRESULT hr = Enter(m_check, "GetNamespace", name); hr != S_OK)
        return hr;
    // The comparison is exact, so "mapi" fails as well.
    if (name != "MAPI")
        return E_FAIL;
    return HandNew(new COutlookNameSpace(m_contacts), nameSpace);
}

HRESULT COutlookApplication::get_Version(BSTR *version)
{
    // The version is looked up on each call, with kDefaultVersion as the fallback.
    return Answer(m_check, "Version", version, [&] { return Utf8ToBstr(Knob("version", kDefaultVersion)); });
}

// m_activeExplorer is not counted and may outlast its window, so it is only compared by address
// with the open explorers before it is returned. A window that has closed gives null.
COutlookExplorer *COutlookApplication::FrontExplorer() const
{
    const auto &list = m_explorers->List();
    const bool open =
        std::any_of(list.begin(), list.end(), [&](const auto &each) { return each.p() == m_activeExplorer; });
    return open ? m_activeExplorer : nullptr;
}

// Works as FrontExplorer does, on the list of inspectors.
COutlookItemWindow *COutlookApplication::FrontInspector() const
{
    const auto &list = m_inspectors->List();
    const bool open = std::any_of(list.begin(), list.end(),
                                  [&](const auto &each) { return each.p() == m_activeInspector; });
    return open ? m_activeInspector : nullptr;
}

HRESULT COutlookApplication::ActiveExplorer(IDispatch **explorer)
{
    if (const HRESULT hr = Enter(m_check, "ActiveExplorer"); hr != S_OK)
        return hr;
    // The cast selects the interface whose IDispatch is handed out; a null window stays null
    // through it.
    return Hand(static_cast<_Explorer *>(FrontExplorer()), explorer);
}

HRESULT COutlookApplication::ActiveInspector(IDispatch **inspector)
{
    if (const HRESULT hr = Enter(m_check, "ActiveInspector"); hr != S_OK)
        return hr;
    return Hand(static_cast<_Inspector *>(FrontInspector()), inspector);
}

HRESULT COutlookApplication::get_Explorers(IDispatch **explorers)
{
    if (const HRESULT hr = Enter(m_check, "Explorers"); hr != S_OK)
        return hr;
    return Hand(static_cast<_Explorers *>(m_explorers.p()), explorers);
}

HRESULT COutlookApplication::get_Inspectors(IDispatch **inspectors)
{
    if (const HRESULT hr = Enter(m_check, "Inspectors"); hr != S_OK)
        return hr;
    return Hand(static_cast<_Inspectors *>(m_inspectors.p()), inspectors);
}

HRESULT COutlookApplication::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    return FindPoint(m_check, *this, iid, point);
}

void COutlookApplication::FireQuit()
{
    // Recorded before the event fires, so anything the listeners cause to be recorded comes after
    // it.
    Record("application Quit");
    m_events.FireDispatch(DISPID_ApplicationQuit, {});
}

} // namespace outlook_host
