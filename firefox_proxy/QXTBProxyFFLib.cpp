/*
 * Describes the Firefox library's types for registration: version 1.0, one interface and the class
 * that implements it.
 */
#include "firefox_proxy/QXTBProxyFFLib.h"

#include "firefox_proxy/IQXTBProxyFireFox.h"

namespace {

const SCoclassDescription &CQXTBProxyFireFoxCoclass()
{
    // IMPLTYPEFLAG_FDEFAULT makes this the class's default interface, the one a scripting client
    // gets when it names none.
    static const SCoclassDescription coclass{CLSID_CQXTBProxyFireFox,
                                             "CQXTBProxyFireFox",
                                             "QXTBProxyFireFox Class",
                                             {{&IQXTBProxyFireFox::Table(), IMPLTYPEFLAG_FDEFAULT}}};
    return coclass;
}

} // namespace

const STypeLibrary &QXTBProxyFFLib()
{
    // The empty braces are the record list; they must stay, because the class list comes after it.
    static const STypeLibrary library{LIBID_QXTBProxyFFLib,
                                      1,
                                      0,
                                      "QXTBProxyFFLib",
                                      "QXTBProxyFF 1.0 Type Library",
                                      {&IQXTBProxyFireFox::Table()},
                                      {},
                                      {&CQXTBProxyFireFoxCoclass()}};
    return library;
}
