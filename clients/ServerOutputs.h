#pragma once
// What a client's server call handed over, freed when the handler that asked stops before it could
// use it (its host or window went while the call waited). An input is left alone.

#include "platform/com/SafeArray.h"
#include "platform/win/Bstr.h"

inline void FreeServerOutput(BSTR *text)
{
    SysFreeString(*text);
    *text = nullptr;
}
inline void FreeServerOutput(SAFEARRAY **array)
{
    SafeArrayDestroy(*array);
    *array = nullptr;
}
template <class T> void FreeServerOutput(const T &) {}
