#pragma once
// CQXSPEventSink: the Outlook proxy's sink on the server's _IQXSPEvents (sink id 1) is the clients'
// receiver (clients/QXSPEventReceiver.h) with the routing table every client shares, made by the
// proxy's core with no type information or names (GetTypeInfoCount, GetTypeInfo and
// GetIDsOfNames answer E_NOTIMPL: it is driven by DISPID alone). Being a counted object of its
// own, an event or release that arrives after the proxy has gone finds a living sink that routes
// nothing.

#include "clients/QXSPEventReceiver.h"

using CQXSPEventSink = CQXSPEventReceiver;
