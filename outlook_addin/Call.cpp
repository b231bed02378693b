/*
 * Converts the server's BSTRs into a call's fields and picks the text that stands for the call.
 */
#include "outlook_addin/Call.h"

#include "platform/win/Bstr.h"
#include "platform/win/TextConversion.h"

CCall::CCall(BSTR callId, ESPCallState state, BSTR name, BSTR number)
    : m_strCallId(BstrToUtf8(callId)), m_eState(state), m_strName(BstrView(name)), m_strNumber(BstrToUtf8(number))
{
}

CCall::CCall(BSTR callId, ESPCallState state, BSTR name, BSTR number, VARIANT_BOOL canAnswer, VARIANT_BOOL canHold,
             VARIANT_BOOL canUnhold)
    : CCall(callId, state, name, number)
{
    // Compared with VARIANT_FALSE because VARIANT_TRUE is -1: a flag of 1 allows as well.
    m_bCanAnswer = canAnswer != VARIANT_FALSE;
    m_bCanHold = canHold != VARIANT_FALSE;
    m_bCanUnhold = canUnhold != VARIANT_FALSE;
}

std::u16string CCall::GetDisplayName() const
{
    if (!m_strName.empty())
        return m_strName;
    // Only the name is already UTF-16; the number or id is converted.
    return Utf8ToUtf16(m_strNumber.empty() ? m_strCallId : m_strNumber);
}
