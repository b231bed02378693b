#pragma once
// Do not disturb, switched from the toolbars through the application controller.

class IServiceInterface {
public:
    virtual ~IServiceInterface() = default;
    // Switch the service on or off and send the change; see CServiceController.
    virtual bool EnableDND() = 0;
    virtual bool DisableDND() = 0;
};
