#pragma once
// The main window without its start-up (no controller, no dialogs): the automation object's
// tests put a recording controller behind it instead.

#include "server_process/QX_Vst_Ent_SPDlg.h"

namespace qxsp_test {

class CBareMainDialog : public CQX_Vst_Ent_SPDlg {
public:
    void OnAppStartup() override {}
};

} // namespace qxsp_test
