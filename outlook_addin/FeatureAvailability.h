#pragma once
// IsFeatureAvailable: whether a control gated by a feature shows. The server says so: S_OK with a
// state other than hidden (enabled and disabled both show). Any other answer hides it, S_FALSE
// of a proxy that is not connected included, and so does a missing proxy.

#include "outlook_addin/IQXTBProxy2.h"

bool IsFeatureAvailable(IQXTBProxy2 *proxy, LONG feature);
