/*
 * Builds, joins and converts reference-counted strings. A constructor wraps its BSTR in a shared
 * SData, whose destructor frees it, or leaves m_data empty for null text. Appending, Assign,
 * Attach and GetAddress replace only this object's m_data, while Detach and GetBSTR act on the
 * SData that copies share.
 */
#include "platform/com/BstrT.h"

#include <string_view>
#include <utility>

namespace {

BSTR Checked(bool wanted, BSTR made)
{
    // A null result raises only where text was wanted, so copying a null BSTR just yields null.
    if (wanted && !made)
        _com_issue_error(E_OUTOFMEMORY);
    return made;
}

// Copies by stored length, so embedded null characters survive.
BSTR CopyOf(BSTR text) { return Checked(text != nullptr, text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr); }

} // namespace

_bstr_t::_bstr_t(const char *text)
{
    if (text)
        m_data = std::make_shared<SData>(Checked(true, Utf8ToBstr(text)));
}

_bstr_t::_bstr_t(const OLECHAR *text)
{
    if (text)
        m_data = std::make_shared<SData>(Checked(true, SysAllocString(text)));
}

_bstr_t::_bstr_t(BSTR text, bool copy)
{
    if (text)
        m_data = std::make_shared<SData>(copy ? CopyOf(text) : text);
}

_bstr_t &_bstr_t::operator+=(const _bstr_t &other)
{
    if (!m_data && !other.m_data)
        return *this;
    // Joined before m_data is replaced, so appending a string to itself works.
    std::u16string joined(BstrView(Wide()));
    joined.append(BstrView(other.Wide()));
    m_data = std::make_shared<SData>(Checked(true, Utf16ToBstr(joined)));
    return *this;
}

_bstr_t::operator const char *() const
{
    if (!m_data)
        return nullptr;
    std::lock_guard lock(m_data->narrowLock);
    if (!m_data->narrow)
        m_data->narrow = std::make_unique<std::string>(BstrToUtf8(m_data->wide));
    return m_data->narrow->c_str();
}

BSTR _bstr_t::copy(bool copy) const { return copy ? CopyOf(Wide()) : Wide(); }

void _bstr_t::Assign(BSTR text) { *this = _bstr_t(text, true); }

BSTR &_bstr_t::GetBSTR()
{
    if (!m_data)
        m_data = std::make_shared<SData>(nullptr);
    return m_data->wide;
}

BSTR *_bstr_t::GetAddress()
{
    m_data = std::make_shared<SData>(nullptr);
    return &m_data->wide;
}

void _bstr_t::Attach(BSTR text) { m_data = text ? std::make_shared<SData>(text) : nullptr; }

BSTR _bstr_t::Detach()
{
    if (!m_data)
        return nullptr;
    // The BSTR leaves every copy that shares it, as it does on the platform.
    const std::lock_guard lock(m_data->narrowLock);
    // The cached UTF-8 came from the departing text; if kept, the narrow conversion would still
    // return it.
    m_data->narrow.reset();
    return std::exchange(m_data->wide, nullptr);
}
