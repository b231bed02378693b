/*
 * Turns each stored notification into the matching Fire_ call on the automation object, converting
 * flags, state numbers and narrow text to automation types just before the call. Every Fire first
 * takes ownership of its own object, so a message must come from new, can be fired once only, and
 * must not be touched afterwards.
 */
#include "server_process/FireEventsMsg.h"

#include "server_process/QXSPProxy.h"

#include <memory>

namespace {

// A BSTR made from narrow text, freed when the event has fired.
class CTempBstr {
public:
    explicit CTempBstr(const std::string &text) : m_text(Utf8ToBstr(text)) {}
    ~CTempBstr() { SysFreeString(m_text); }
    CTempBstr(const CTempBstr &) = delete;
    CTempBstr &operator=(const CTempBstr &) = delete;
    // Lends the string without giving it up. A temporary lives to the end of the full expression,
    // so the BSTR stays valid until the Fire_ call has returned and is freed right after.
    operator BSTR() const { return m_text; }

private:
    BSTR m_text;
};

// VARIANT_TRUE is -1, not 1, so a C++ bool cannot simply be passed through.
VARIANT_BOOL Flag(bool set) { return set ? VARIANT_TRUE : VARIANT_FALSE; }

// A history list, read from the object now, fired and freed.
void FireList(CQXSPProxy *object, HRESULT (CQXSPProxy::*get)(SAFEARRAY **),
              HRESULT (CProxy_IQXSPEvents::*fire)(SAFEARRAY *))
{
    // Starts as null, so a getter that stores nothing leads to a null list being fired, not a
    // stray pointer.
    SAFEARRAY *list = nullptr;
    (object->*get)(&list);
    (object->*fire)(list);
    SafeArrayDestroy(list);
}

// Each Fire ends by deleting its message, also when firing throws.
#define QX_OWN_THIS std::unique_ptr<IFireEventsMsg> self(this)

} // namespace

void CFireOptionsDialogVisible::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    object->Fire_OnOptionsDialogVisible(Flag(m_visible));
}

void CFireServicesDialogVisible::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    object->Fire_OnServicesDialogVisible(Flag(m_visible));
}

void CFireSessionStateChanged::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    object->Fire_OnSessionStateChanged(static_cast<ESPSessionState>(m_state));
}

void CFireServicesStateChanged::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    object->Fire_OnServiceStateChanged(static_cast<ESPSessionState>(m_state));
}

void CFireAddVCard::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    object->Fire_AddVCard(CTempBstr(m_countryCode), CTempBstr(m_number), CTempBstr(m_name));
}

void CFireTelephonyAddCall::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    // m_name is already a BSTR and goes out as it is; the message's destructor frees it when
    // `self` goes, after the call.
    object->Fire_TelephonyAddCall(CTempBstr(m_callId), static_cast<ESPCallState>(m_state), m_name,
                                  CTempBstr(m_number), m_personality);
}

void CFireTelephonyUpdateCall::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    object->Fire_TelephonyUpdateCall(CTempBstr(m_callId), static_cast<ESPCallState>(m_state), m_name,
                                     CTempBstr(m_number));
}

void CFireTelephonyRemoveCall::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    object->Fire_TelephonyRemoveCall(CTempBstr(m_callId));
}

void CFireTelephonyCallControlInfo::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    // Each bit becomes a flag of its own: m_controls 10 (2 + 8) fires true, false, true, which is
    // answer and unhold but not hold.
    object->Fire_TelephonyCallControlInfo(CTempBstr(m_callId), Flag(m_controls & 2), Flag(m_controls & 4),
                                          Flag(m_controls & 8));
}

void CFireTelephonyClearSwitchboard::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    object->Fire_TelephonyClearSwitchboard();
}

void CFireShowHTML::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    object->Fire_OnShowHTML(CTempBstr(m_path), m_cookie);
}

void CFireServiceConfigChanged::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    object->Fire_OnServiceConfigChanged(static_cast<ESPModifyServices>(m_service),
                                        static_cast<ESPServiceState>(m_state));
}

void CFireTarvexUpdate::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    object->Fire_OnTarvexConfigChanged(static_cast<ESPServiceState>(m_state), m_profile);
}

void CFireRefreshSearchMRUList::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    // Getter and event are passed as a pair and must belong to the same history, since both list
    // types are plain SAFEARRAYs and the compiler would accept a mix-up.
    FireList(object, &CQXSPProxy::GetSearchMRUList, &CProxy_IQXSPEvents::Fire_OnRefreshSearchMRU);
}

void CFireRefreshDialMRUList::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    FireList(object, &CQXSPProxy::GetDialMRUList, &CProxy_IQXSPEvents::Fire_OnRefreshDialMRU);
}

void CFireOnLinesBoxSelectionChange::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    object->Fire_OnLinesBoxSelectionChange(CTempBstr(m_callId));
}

void CFireVoiceMailUpdated::Fire(CQXSPProxy *object)
{
    QX_OWN_THIS;
    // The flags are stored as bytes; any value but zero counts as set.
    object->Fire_UpdateVoiceMail(Flag(m_hasVoiceMessages), Flag(m_active));
}
