/*
 * Adds querying to CComPtr, which keeps the reference counting. A pointer already of type T goes
 * straight to the base class, while one of another interface passes through Query. A failed query
 * is not reported, so callers test the pointer for null.
 */
#pragma once
// CComQIPtr: a CComPtr that asks for its interface (QueryInterface) when given a pointer of
// another interface; it stays null when the object has none.

#include "platform/com/Unknown.h"

#include <type_traits>

template <class T, const IID *piid = &T::Iid> class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() = default;
    // Without this overload, nullptr would fit both T * and IUnknown * and be ambiguous.
    CComQIPtr(std::nullptr_t) {}
    CComQIPtr(T *pointer) : CComPtr<T>(pointer) {}
    CComQIPtr(const CComQIPtr &other) : CComPtr<T>(other.p()) {}
    CComQIPtr(IUnknown *unknown)
        requires(!std::is_same_v<T, IUnknown>)
    {
        Query(unknown);
    }
    template <class Q>
        requires(!std::is_same_v<Q, T>)
    CComQIPtr(const CComPtr<Q> &other)
    {
        Query(other.p());
    }

    CComQIPtr &operator=(const CComQIPtr &other)
    {
        CComPtr<T>::operator=(other.p());
        return *this;
    }
    CComQIPtr &operator=(T *pointer)
    {
        CComPtr<T>::operator=(pointer);
        return *this;
    }
    CComQIPtr &operator=(IUnknown *unknown)
        requires(!std::is_same_v<T, IUnknown>)
    {
        // Letting go first means a failed query leaves null, not the previous object.
        CComPtr<T>::Release();
        Query(unknown);
        return *this;
    }

private:
    void Query(IUnknown *unknown)
    {
        T *found = nullptr;
        // QueryInterface returns a reference already counted, so Attach takes it over without
        // adding another.
        if (unknown && SUCCEEDED(unknown->QueryInterface(*piid, reinterpret_cast<void **>(&found))))
            CComPtr<T>::Attach(found);
    }
};
