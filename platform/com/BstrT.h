#pragma once
// _bstr_t: the compiler support class of BSTR. Copies share one reference-counted BSTR; the text
// converts to narrow (UTF-8) and wide on demand. A null _bstr_t (default, or made from a null
// text) has length 0 and converts to null pointers. A BSTR that cannot be allocated raises
// _com_error(E_OUTOFMEMORY).

#include "platform/com/ComError.h"

#include "platform/win/Bstr.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class _bstr_t {
public:
    _bstr_t() noexcept = default;
    _bstr_t(const char *text);
    _bstr_t(const OLECHAR *text);
    // Takes `text` over (copy false) or copies it.
    _bstr_t(BSTR text, bool copy);

    _bstr_t &operator=(const char *text) { return *this = _bstr_t(text); }
    _bstr_t &operator=(const OLECHAR *text) { return *this = _bstr_t(text); }

    _bstr_t &operator+=(const _bstr_t &other);
    _bstr_t operator+(const _bstr_t &other) const { return _bstr_t(*this) += other; }
    friend _bstr_t operator+(const char *left, const _bstr_t &right) { return _bstr_t(left) += right; }
    friend _bstr_t operator+(const OLECHAR *left, const _bstr_t &right) { return _bstr_t(left) += right; }

    // Null or empty.
    bool operator!() const noexcept { return length() == 0; }
    // By their UTF-16 units; null equals empty.
    bool operator==(const _bstr_t &other) const noexcept { return BstrView(Wide()) == BstrView(other.Wide()); }
    bool operator==(const OLECHAR *text) const noexcept { return BstrView(Wide()) == std::u16string_view(text ? text : u""); }
    bool operator==(const char *text) const { return *this == _bstr_t(text); }
    bool operator<(const _bstr_t &other) const noexcept { return BstrView(Wide()) < BstrView(other.Wide()); }

    operator const OLECHAR *() const noexcept { return Wide(); }
    operator OLECHAR *() const noexcept { return Wide(); }
    // The UTF-8 text, made on first use and kept with the shared BSTR.
    operator const char *() const;

    unsigned int length() const noexcept { return SysStringLen(Wide()); }
    // A new BSTR for the caller to free (copy true), or the shared one itself.
    BSTR copy(bool copy = true) const;
    // Replaces the text with a copy of `text`.
    void Assign(BSTR text);
    // The shared BSTR itself.
    BSTR &GetBSTR();
    // Drops the text and gives the place for a new BSTR ([out] parameters).
    BSTR *GetAddress();
    // Takes `text` over; Detach hands the BSTR to the caller, leaving this null.
    void Attach(BSTR text);
    BSTR Detach();

private:
    struct SData {
        explicit SData(BSTR text) : wide(text) {}
        ~SData() { SysFreeString(wide); }
        BSTR wide;
        std::mutex narrowLock;
        std::unique_ptr<std::string> narrow;
    };

    BSTR Wide() const noexcept { return m_data ? m_data->wide : nullptr; }

    std::shared_ptr<SData> m_data;
};
