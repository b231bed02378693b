#pragma once
// The main window's side of a changed service configuration.

class CServiceConfig;

class IDataCallback {
public:
    virtual ~IDataCallback() = default;

    // `config` stays the caller's.
    virtual void OnServiceConfigData(CServiceConfig *config) = 0;
};
