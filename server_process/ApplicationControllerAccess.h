#pragma once
// The automation object's way to the application controller, handed out by the main dialog
// (CMainDialog::GetApplicationController): the controller's operations for the clients, and the
// attachment of the object's notifications (null detaches).

#include "control/ToolbarController.h"
#include "control/ToolbarOperationsProvider.h"

class IApplicationControllerAccess {
public:
    virtual ~IApplicationControllerAccess() = default;
    virtual IToolbarOperationsProvider *GetToolbarOperationsProvider() = 0;
    virtual void SetToolbarController(IToolbarController *controller) = 0;
};
