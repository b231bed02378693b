#pragma once
// Connection points across apartments and processes. A proxy's IConnectionPointContainer is a
// local object whose connection points call the object's side through the table-described
// interface IRemoteConnections, which the stub side answers with a bridge over the object's own
// connection points.

#include "platform/com/ConnectionPoint.h"
#include "platform/com/Proxy.h"

struct IRemoteConnections : IUnknown {
    static constexpr IID Iid = MakeGuid("7A1E0C55-92D4-4F0B-8C3E-5D6A2B9F0E11");
    static const SInterfaceTable &Table();
    virtual HRESULT Advise(BSTR connectionIid, IUnknown *sink, LONG *cookie) = 0;
    virtual HRESULT Unadvise(BSTR connectionIid, LONG cookie) = 0;
};

// The bridge for `object` (the object side of a call to IRemoteConnections).
IRemoteConnections *CreateRemoteConnectionsBridge(IUnknown *object);
// The container a proxy hands out for IConnectionPointContainer.
IConnectionPointContainer *CreateRemoteConnectionPointContainer(std::shared_ptr<IRpcChannel> channel);
