#pragma once
// The base of the server's hidden main dialog: the window that owns the application controller.

#include "server_process/ApplicationControllerAccess.h"

#include "platform/ui/Wnd.h"

class CMainDialog : public CWnd {
public:
    // The application controller, or null while there is none.
    virtual IApplicationControllerAccess *GetApplicationController() { return m_pApplicationController; }
    // The dialog does not own the controller.
    void SetApplicationController(IApplicationControllerAccess *controller)
    {
        m_pApplicationController = controller;
    }

private:
    IApplicationControllerAccess *m_pApplicationController = nullptr;
};
