/*
 * Gives a call's display text in UTF-8; only the name is held as UTF-16 and needs converting.
 */
#include "ie_toolbars/common/LineEntry.h"

#include "platform/win/TextConversion.h"

std::string CLineEntry::GetDisplayName() const
{
    if (!m_name.empty())
        return Utf16ToUtf8(m_name);
    return m_number.empty() ? m_callId : m_number;
}
