/*
 * Changes the connection and account fields a login needs in the stored user settings, saves them,
 * and loads them again to confirm that host, user name and password can be read back.
 */
#include "testing/sp_client/UserSetup.h"

#include "core/ApplicationDataModel.h"
#include "core/OptionsConfig.h"
#include "core/SecurityManager.h"

namespace qx_sp_client {

bool WriteUserSetup(const SUserSetup &setup)
{
    CApplicationDataModel model;
    model.Initialize("QX Vistrel", "QX_Vistrel_Enterprise_SP");
    COptionsConfig options;
    // Loaded first so that options not set below keep their stored values.
    model.LoadUserSettings(options);
    COptionsConnectionConfig &connection = options.GetConnectionConfig();
    connection.SetHostAddress(setup.host);
    connection.SetSecureHostPort(setup.securePort);
    connection.SetUseSecureConn(true);
    COptionsAccountsConfig &account = options.GetAccountsConfig();
    account.SetUsername(setup.user);
    account.SetSaveUsername(true);
    account.SetStoredPassword(CSecurityManager::Encrypt(setup.password));
    account.SetSavePassword(true);
    if (!model.SaveUserSettings(options))
        return false;
    // A fresh object, so the comparison sees the stored values and not those set above.
    COptionsConfig written;
    model.LoadUserSettings(written);
    return written.GetConnectionConfig().GetHostAddress() == setup.host &&
           written.GetAccountsConfig().GetUsername() == setup.user &&
           CSecurityManager::Decrypt(written.GetAccountsConfig().GetStoredPassword()) == setup.password;
}

} // namespace qx_sp_client
