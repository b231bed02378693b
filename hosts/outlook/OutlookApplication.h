#pragma once
// Outlook's application object: the version, the "MAPI" namespace, the explorers and inspectors
// with the one in front of each, and the Quit event. It owns the run's default Contacts folder and
// an "Inbox" of mail (no items), where an explorer shows a folder of another item type.
// With "_Application=refused" it refuses _Application (it still answers IDispatch).

#include "hosts/browser/ThreadCheck.h"
#include "hosts/outlook/OutlookExplorers.h"
#include "hosts/outlook/OutlookFolder.h"
#include "hosts/outlook/OutlookItemWindows.h"

#include "platform/com/ConnectionPoint.h"

namespace outlook_host {

class COutlookApplication final
    : public CComObjectRoot<IDispatchImpl<_Application>, CConnectionPointContainerImpl> {
public:
    COutlookApplication();

    HRESULT GetNamespace(BSTR type, IDispatch **nameSpace) override;
    HRESULT get_Version(BSTR *version) override;
    HRESULT ActiveExplorer(IDispatch **explorer) override;
    HRESULT ActiveInspector(IDispatch **inspector) override;
    HRESULT get_Explorers(IDispatch **explorers) override;
    HRESULT get_Inspectors(IDispatch **inspectors) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) override;

    // The host's side (main thread).
    COutlookFolder &ContactsFolder() { return *m_contacts; }
    COutlookFolder &InboxFolder() { return *m_inbox; }
    COutlookExplorers &Explorers() { return *m_explorers; }
    COutlookItemWindows &Inspectors() { return *m_inspectors; }
    // The explorer or inspector in front (null: none, or it closed).
    void SetActiveExplorer(COutlookExplorer *explorer) { m_activeExplorer = explorer; }
    void SetActiveInspector(COutlookItemWindow *inspector) { m_activeInspector = inspector; }
    COutlookExplorer *FrontExplorer() const;
    COutlookItemWindow *FrontInspector() const;
    void FireQuit();

protected:
    void *FindInterface(REFIID riid) override;

private:
    browser_host::CThreadCheck m_check;
    CConnectionPoint &m_events;
    CComPtr<COutlookFolder> m_contacts;
    CComPtr<COutlookFolder> m_inbox;
    CComPtr<COutlookExplorers> m_explorers;
    CComPtr<COutlookItemWindows> m_inspectors;
    COutlookExplorer *m_activeExplorer = nullptr;
    COutlookItemWindow *m_activeInspector = nullptr;
};

} // namespace outlook_host
