#pragma once
// The automation object in the test's own process: the hidden dialog on the test thread (the
// user-interface thread), the recording controller, and a sink advised on the object. Events
// posted by notifications fire when the test pumps the thread's messages.

#include "testing/qxsp_events/EventSink.h"
#include "tests/server_process/support/BareMainDialog.h"
#include "tests/server_process/support/RecordingController.h"

#include "server_process/QXSPProxy.h"
#include "server_process/QX_Vst_Ent_SPApp.h"
#include "server_process/QX_Vst_Ent_SPDlg.h"
#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/ui/MessageLoop.h"
#include "testing/support/StateRootFixture.h"

namespace qxsp_test {

class QXSPProxyFixture : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        RegisterQXSPTypes();
        ASSERT_TRUE(m_dialog.Create());
        m_dialog.SetApplicationController(&m_controller);
        CQX_Vst_Ent_SPApp::Instance().m_pMainDlg = &m_dialog;
        m_object = new CQXSPProxy;
        m_object->Release(); // the CComPtr holds the one reference
        m_sink = new CEventSink;
        m_sink->Release();
        ASSERT_EQ(
            AtlAdvise(static_cast<IQXSP *>(m_object.p()), m_sink.p(), DIID__IQXSPEvents, &m_adviseCookie),
            S_OK);
    }
    void TearDown() override
    {
        m_dialog.DestroyWindow();
        m_sink.Release();
        m_object.Release();
        CQX_Vst_Ent_SPApp::Instance().m_pMainDlg = nullptr;
        CoUninitialize();
    }

    // Fires what is queued.
    static void Pump()
    {
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
    }
    std::vector<std::string> Fired()
    {
        Pump();
        return m_sink->Events();
    }
    // The controller's side: attached by the first cookie.
    IToolbarController *Toolbar()
    {
        LONG cookie = 0;
        if (!m_controller.Attached())
            m_object->GetHTMLDisplayCookie(&cookie);
        return m_controller.Attached();
    }

    CRecordingController m_controller;
    CBareMainDialog m_dialog;
    CComPtr<CQXSPProxy> m_object;
    CComPtr<CEventSink> m_sink;
    DWORD m_adviseCookie = 0;
};

} // namespace qxsp_test
