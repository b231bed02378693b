#pragma once
// Option of the password-change dialog.

#include "core/ExportedClass.h"

class QX_EXPORTED_CLASS COptionsChangePasswordConfig {
public:
    COptionsChangePasswordConfig();
    COptionsChangePasswordConfig(const COptionsChangePasswordConfig &) = default;
    COptionsChangePasswordConfig &operator=(const COptionsChangePasswordConfig &) = default;
    virtual ~COptionsChangePasswordConfig();

    int GetNumberofdaystodisplaypswdchangedlgbeforeexpiry() const { return m_daysBeforeExpiry; }
    void SetNumberofdaystodisplaypswdchangedlgbeforeexpiry(int value) { m_daysBeforeExpiry = value; }

private:
    // How many days before the password expires the change-password dialog is offered.
    int m_daysBeforeExpiry = 0;
};
