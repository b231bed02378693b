/*
 * Supplies the proxy's creator, its table-driven late-bound Invoke and the class entry that
 * carries its registrar script.
 */
#include "ie_toolbars/common/QXTBProxy.h"

namespace {

// NoRemove keeps the shared CLSID key when the class is unregistered; ForceRemove clears the
// class's own key before writing it anew. The CLSID is spelled out three times and must stay equal
// to CLSID_QXTBProxy.
const char *const kRegistrarScript = R"(
HKCR
{
    CalVora.QXTBProxy.1 = s 'CQXTBProxy Object'
    {
        CLSID = s '{7C85CD78-B9A8-4FA2-BA42-92666F90150E}'
    }
    CalVora.QXTBProxy = s 'CQXTBProxy Object'
    {
        CLSID = s '{7C85CD78-B9A8-4FA2-BA42-92666F90150E}'
        CurVer = s 'CalVora.QXTBProxy.1'
    }
    NoRemove CLSID
    {
        ForceRemove {7C85CD78-B9A8-4FA2-BA42-92666F90150E} = s 'CQXTBProxy Object'
        {
            ProgID = s 'CalVora.QXTBProxy.1'
            VersionIndependentProgID = s 'CalVora.QXTBProxy'
            Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            TypeLib = s '%LIBID%'
        }
    }
}
)";

} // namespace

HRESULT CQXTBProxy::CreateInstance(CQXTBProxy **proxy)
{
    if (!proxy)
        return E_POINTER;
    *proxy = new CQXTBProxy();
    return S_OK;
}

HRESULT CQXTBProxy::Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                           EXCEPINFO *, UINT *argError)
{
    // The cast picks the interface that the table's methods belong to. The interface id, locale
    // and exception arguments are ignored.
    return InvokeFromTable(Table(), static_cast<IQXTBProxy *>(this), dispid, flags, params, result, argError,
                           ENamedPut::AnyMember);
}

SClassEntry QXTBProxyClass()
{
    return SClassEntry{CLSID_QXTBProxy, &CreateClientProxyObject<CQXTBProxy>, false, kRegistrarScript};
}
