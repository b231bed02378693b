/*
 * Passes an object between threads as a number that fits a message result. LresultFromObject
 * marshals the object into a stream and files it under a fresh number; ObjectFromLresult takes the
 * stream out and unmarshals it.
 */
#include "platform/ole/Accessibility.h"

#include "platform/com/CoApi.h"
#include "platform/com/Stream.h"

#include <map>
#include <mutex>

namespace {

// Marshalled objects waiting for their ObjectFromLresult, by the reference handed out.
struct SHandOvers {
    std::mutex lock;
    std::map<LRESULT, IStream *> streams;
    // Starts at 1 and counts up, so a reference is never confused with 0 or a negative HRESULT.
    LRESULT next = 1;
};

SHandOvers &HandOvers()
{
    static auto *handOvers = new SHandOvers;
    return *handOvers;
}

} // namespace

extern "C" LRESULT LresultFromObject(REFIID riid, WPARAM, IUnknown *object)
{
    if (!object)
        return E_INVALIDARG;
    IStream *stream = nullptr;
    const HRESULT hr = CoMarshalInterThreadInterfaceInStream(riid, object, &stream);
    if (FAILED(hr))
        return hr;
    SHandOvers &handOvers = HandOvers();
    std::lock_guard lock(handOvers.lock);
    const LRESULT reference = handOvers.next++;
    handOvers.streams.emplace(reference, stream);
    return reference;
}

extern "C" HRESULT ObjectFromLresult(LRESULT result, REFIID riid, WPARAM, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IStream *stream = nullptr;
    {
        SHandOvers &handOvers = HandOvers();
        std::lock_guard lock(handOvers.lock);
        const auto found = handOvers.streams.find(result);
        if (found == handOvers.streams.end())
            return E_INVALIDARG;
        stream = found->second;
        // Erasing under the lock lets just one caller have the stream; the unmarshalling, which
        // releases it, then runs without the lock.
        handOvers.streams.erase(found);
    }
    return CoGetInterfaceAndReleaseStream(stream, riid, object);
}
