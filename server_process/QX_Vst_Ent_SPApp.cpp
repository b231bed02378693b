#include "server_process/QX_Vst_Ent_SPApp.h"

CQX_Vst_Ent_SPApp::CQX_Vst_Ent_SPApp() : m_pMainDlg(nullptr) {}

CQX_Vst_Ent_SPApp &CQX_Vst_Ent_SPApp::Instance()
{
    static CQX_Vst_Ent_SPApp application;
    return application;
}

// Without the automation server and the main dialog there is nothing to serve yet.
BOOL CQX_Vst_Ent_SPApp::InitInstance() { return FALSE; }

int CQX_Vst_Ent_SPApp::ExitInstance() { return 0; }
