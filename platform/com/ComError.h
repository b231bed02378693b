#pragma once
// The COM error of the compiler support classes: the typed wrappers of automation interfaces and
// _bstr_t/_variant_t raise a _com_error for a failing HRESULT (through _com_issue_error), which
// the caller catches where it cares. Like the platform's, it derives from no standard exception.

#include "platform/win/Types.h"

#include <string>

class _com_error {
public:
    explicit _com_error(HRESULT hr) noexcept : m_hr(hr) {}

    HRESULT Error() const noexcept { return m_hr; }
    // The system's text for the result ("Unspecified error", "Class not registered", ...), or
    // "Unknown error 0x8004XXXX" for a result without one.
    const char *ErrorMessage() const;

private:
    HRESULT m_hr;
    mutable std::string m_message;
};

// Throws _com_error(hr).
[[noreturn]] void _com_issue_error(HRESULT hr);

namespace _com_util {
// What a typed wrapper does with the HRESULT of the call it wraps.
inline void CheckError(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}
} // namespace _com_util
