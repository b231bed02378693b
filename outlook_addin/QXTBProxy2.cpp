#include "outlook_addin/QXTBProxy2.h"

#include "outlook_addin/SPKeepAlive.h"

#include "core/Logger.h"

namespace {

const char *const kRegistrarScript = R"(
HKCR
{
    CalVora.QXTBProxy2.1 = s 'QXTBProxy2 Class'
    {
        CLSID = s '{DD986421-023A-4079-B10F-966F7E6C2586}'
    }
    CalVora.QXTBProxy2 = s 'QXTBProxy2 Class'
    {
        CLSID = s '{DD986421-023A-4079-B10F-966F7E6C2586}'
        CurVer = s 'CalVora.QXTBProxy2.1'
    }
    NoRemove CLSID
    {
        ForceRemove {DD986421-023A-4079-B10F-966F7E6C2586} = s 'QXTBProxy2 Class'
        {
            ProgID = s 'CalVora.QXTBProxy2.1'
            VersionIndependentProgID = s 'CalVora.QXTBProxy2'
            Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            val AppID = s ''
            TypeLib = s '{653D3733-116F-441D-BBC8-FAB216A61A18}'
        }
    }
}
)";

void LogDisconnect(const char *text) { LogEntryText(LOG_DEBUG, "CQXTBProxy2", "Disconnect", text); }

} // namespace

CQXTBProxy2::CQXTBProxy2() { AddConnectionPoint(DIID__IQXTBProxy2Events); }

CQXTBProxy2::~CQXTBProxy2() { Disconnect(); }

HRESULT CQXTBProxy2::CreateInstance(CQXTBProxy2 **proxy)
{
    if (!proxy)
        return E_POINTER;
    *proxy = new CQXTBProxy2();
    return S_OK;
}

void CQXTBProxy2::SetCallback(IQX_SP_Events *target, IUnknown *keeper)
{
    m_target = target;
    m_keeper = keeper;
    if (m_routing)
        m_core.SetCallback(target, keeper);
}

HRESULT CQXTBProxy2::Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                            EXCEPINFO *, UINT *argError)
{
    return InvokeFromTable(Table(), static_cast<IQXTBProxy2 *>(this), dispid, flags, params, result, argError,
                           ENamedPut::AnyMember);
}

HRESULT CQXTBProxy2::Connect()
{
    m_routing = true;
    m_core.SetCallback(m_target, m_keeper);
    return m_core.Connect();
}

HRESULT CQXTBProxy2::Disconnect()
{
    LogDisconnect("Disconnect called. releasing resources");
    // An event the server sends while the unadvise waits, or later, reaches nobody.
    m_routing = false;
    m_core.SetCallback(nullptr);
    m_core.Disconnect(); // the Outlook contract drops the connection whatever the unadvise answers
    LogDisconnect("Released SP process reference");
    return S_OK;
}

HRESULT CQXTBProxy2::GetLocalizedString(UINT resourceId, BSTR *text)
{
    if (!m_core.IsConnected())
        return S_FALSE;
    // The server fails when it has no language library; the add-in then takes its own text.
    try {
        return m_core.Forward(&IQXSP::GetLocalizedString, static_cast<LONG>(resourceId), text);
    } catch (...) {
        return S_OK;
    }
}

HRESULT CQXTBProxy2::KeepSPAlive()
{
    // While the server answers, this thread serves other work; a stop of the keep-alive thread
    // among it must not wait for the thread that waits for this ping.
    CSPKeepAlive::CServedPing served;
    return TQXSPClientProxy::KeepSPAlive();
}

SClassEntry QXTBProxy2Class()
{
    return SClassEntry{CLSID_QXTBProxy2, &CreateClientProxyObject<CQXTBProxy2>, false, kRegistrarScript};
}
