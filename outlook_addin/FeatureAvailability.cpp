/*
 * Reduces the server's feature state to shown or hidden, starting from hidden.
 */
#include "outlook_addin/FeatureAvailability.h"

bool IsFeatureAvailable(IQXTBProxy2 *proxy, LONG feature)
{
    LONG state = keSPFSHidden;
    return proxy && proxy->GetFeatureAvailability(feature, &state) == S_OK && state != keSPFSHidden;
}
