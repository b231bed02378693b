#include "firefox_proxy/QXTBProxyFFLib.h"

#include "firefox_proxy/IQXTBProxyFireFox.h"

const STypeLibrary &QXTBProxyFFLib()
{
    static const STypeLibrary library{
        LIBID_QXTBProxyFFLib, 1, 0, "QXTBProxyFFLib", "QXTBProxyFF 1.0 Type Library", {&IQXTBProxyFireFox::Table()}, {}};
    return library;
}
