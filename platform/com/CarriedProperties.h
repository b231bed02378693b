#pragma once
// Objects whose property values travel with them. When such an object is handed to another
// process as an argument of a call (an event carrying a record-like object, say), the reference
// carries the values of one interface's properties, read on the object's own thread as the call
// is sent; while that call runs, the receiver's proxy answers the query for that interface and
// the reads of those properties without crossing back. Any other call through the proxy (a put,
// a method) lets the values go, and so does the end of the call: later reads reach the object.

#include "platform/com/BusWire.h"

#include <memory>

class ICarriedProperties {
public:
    virtual ~ICarriedProperties();
    // The interface whose property gets without arguments are carried.
    virtual const IID &CarriedInterface() const = 0;
    // An object that holds its values ready may lend them instead of answering a get for each:
    // it appends the DISPID of each of those gets with the value the get would give a copy of
    // (numbers, and texts it keeps as BSTRs), and returns true. The values are read as the
    // reference is written, on the object's thread, and are let go before the writing returns:
    // they are never freed nor kept. False (the default): the gets are called.
    virtual bool LendCarriedValues(std::vector<std::pair<DISPID, CComVariant>> &values) const;
};

// The carried values of `object`, read through its interface table on the calling thread (the
// object's own): null when the object carries none. A get that fails, or that gives anything but
// a number or a string, is not carried (its read crosses as before).
std::shared_ptr<const SCarriedValues> ReadCarriedValues(IUnknown *object);
