#pragma once
// Base of the library's objects: counted as live from construction to the last Release, so the
// accounting shows an object a caller never released.

#include "hosts/mapi_provider/MapiProvider.h"

#include "platform/mapi/MapiInterfaces.h"

namespace mapi_provider {

template <class... Interfaces> class CMapiObject : public CComObjectRoot<Interfaces...> {
public:
    CMapiObject() { CMapiProvider::Instance().ObjectMade(); }
    ~CMapiObject() override { CMapiProvider::Instance().ObjectGone(); }
};

// Hands out a newly made object as `iid` (null: `Default`); the caller's reference is then the
// only one.
template <class Default, class T> HRESULT HandOut(T *made, LPCIID iid, void **object)
{
    const HRESULT hr = made->QueryInterface(iid ? *iid : IidOf<Default>(), object);
    made->Release();
    return hr;
}

} // namespace mapi_provider
