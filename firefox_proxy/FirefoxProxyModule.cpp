/*
 * Builds the module on the first call and returns that same object afterwards.
 */
#include "firefox_proxy/FirefoxProxyModule.h"

#include "firefox_proxy/QXTBProxyFFLib.h"
#include "firefox_proxy/QXTBProxyFireFox.h"

CComModule &FirefoxProxyModule()
{
    static CComModule module({QXTBProxyFireFoxClass()}, &QXTBProxyFFLib());
    return module;
}
