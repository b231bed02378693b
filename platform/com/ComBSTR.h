#pragma once
// CComBSTR: a BSTR that frees itself (ATL's). It owns m_str; narrow text is UTF-8. A BSTR that
// cannot be allocated raises _com_error(E_OUTOFMEMORY). Taking its address for an [out]
// parameter frees what it held first.

#include "platform/com/ComError.h"

#include "platform/win/Bstr.h"

#include <memory>
#include <string_view>
#include <utility>

class CComBSTR {
public:
    BSTR m_str = nullptr;

    CComBSTR() = default;
    CComBSTR(LPCOLESTR text) : m_str(Checked(text, text ? SysAllocString(text) : nullptr)) {}
    CComBSTR(int length, LPCOLESTR text)
        : m_str(Checked(text, SysAllocStringLen(text, static_cast<UINT>(length > 0 ? length : 0))))
    {
    }
    CComBSTR(LPCSTR text) : m_str(Checked(text, text ? Utf8ToBstr(text) : nullptr)) {}
    CComBSTR(const CComBSTR &other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR &&other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR &operator=(const CComBSTR &other)
    {
        if (this != std::addressof(other))
            Attach(other.Copy());
        return *this;
    }
    CComBSTR &operator=(CComBSTR &&other) noexcept
    {
        if (this != std::addressof(other))
            Attach(std::exchange(other.m_str, nullptr));
        return *this;
    }
    CComBSTR &operator=(LPCOLESTR text) { return *this = CComBSTR(text); }
    CComBSTR &operator=(LPCSTR text) { return *this = CComBSTR(text); }

    operator BSTR() const { return m_str; }
    BSTR *operator&()
    {
        Empty();
        return &m_str;
    }
    bool operator!() const { return m_str == nullptr; }

    // In UTF-16 units; a null BSTR has length 0.
    unsigned int Length() const { return SysStringLen(m_str); }
    unsigned int ByteLength() const { return SysStringByteLen(m_str); }

    // A new copy for the caller to free (null for a null BSTR).
    BSTR Copy() const { return Checked(m_str, m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr); }
    HRESULT CopyTo(BSTR *out) const
    {
        if (!out)
            return E_POINTER;
        *out = m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr;
        return m_str && !*out ? E_OUTOFMEMORY : S_OK;
    }
    void Attach(BSTR text)
    {
        if (text != m_str) {
            SysFreeString(m_str);
            m_str = text;
        }
    }
    BSTR Detach() { return std::exchange(m_str, nullptr); }
    void Empty() { SysFreeString(std::exchange(m_str, nullptr)); }

    HRESULT Append(LPCOLESTR text, int length)
    {
        if (length < 0)
            return E_INVALIDARG;
        std::u16string joined(BstrView(m_str));
        if (text)
            joined.append(text, static_cast<std::size_t>(length));
        BSTR result = Utf16ToBstr(joined);
        if (!result)
            return E_OUTOFMEMORY;
        Attach(result);
        return S_OK;
    }
    HRESULT Append(LPCOLESTR text) { return Append(text, text ? static_cast<int>(std::u16string_view(text).size()) : 0); }
    HRESULT Append(const CComBSTR &text) { return Append(text.m_str, static_cast<int>(text.Length())); }
    HRESULT Append(LPCSTR text) { return Append(CComBSTR(text)); }
    HRESULT AppendBSTR(BSTR text) { return Append(text, static_cast<int>(SysStringLen(text))); }
    CComBSTR &operator+=(const CComBSTR &text)
    {
        _com_util::CheckError(Append(text));
        return *this;
    }
    CComBSTR &operator+=(LPCOLESTR text)
    {
        _com_util::CheckError(Append(text));
        return *this;
    }

    // By their UTF-16 units; a null BSTR equals an empty one.
    bool operator==(const CComBSTR &other) const { return BstrView(m_str) == BstrView(other.m_str); }
    bool operator==(LPCOLESTR text) const { return BstrView(m_str) == std::u16string_view(text ? text : u""); }
    bool operator==(std::nullptr_t) const { return m_str == nullptr; }

private:
    // A failed allocation of a text that was there is out of memory.
    static BSTR Checked(const void *source, BSTR made)
    {
        if (source && !made)
            _com_issue_error(E_OUTOFMEMORY);
        return made;
    }
};
