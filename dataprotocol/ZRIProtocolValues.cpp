/*
 * Keeps the shared protocol values in one struct behind one lock. The public accessors are thin
 * wrappers that name a field by member pointer and leave the locking to Read and Write. Each call
 * locks for one field only, so two reads in a row, such as group id and provider id, may straddle
 * a write.
 */
#include "dataprotocol/ZRIProtocolValues.h"

#include "platform/sync/CriticalSection.h"

namespace {

struct SProtocolValues {
    CCriticalSection lock;
    std::string serverVersion;
    std::string groupId;
    std::string serviceProviderId;
    std::string softwareVersion;
    bool feature34345 = false;
    bool feature51625 = false;
};

// Made on first use, so no static-initialisation order can bite.
SProtocolValues &Values()
{
    // The language guarantees that a function-local static is initialised once, even when several
    // threads arrive together.
    static SProtocolValues values;
    return values;
}

template <typename T> T Read(T SProtocolValues::*field)
{
    SProtocolValues &values = Values();
    CSingleLock lock(&values.lock);
    // The returned copy is made before the lock is released, so callers never hold a reference
    // into the shared struct.
    return values.*field;
}

template <typename T> void Write(T SProtocolValues::*field, const T &value)
{
    SProtocolValues &values = Values();
    CSingleLock lock(&values.lock);
    values.*field = value;
}

} // namespace

std::string GetServerVersion() { return Read(&SProtocolValues::serverVersion); }
void SetServerVersionValue(const std::string &version) { Write(&SProtocolValues::serverVersion, version); }

std::string GetGroupId() { return Read(&SProtocolValues::groupId); }
void SetGroupId(const std::string &groupId) { Write(&SProtocolValues::groupId, groupId); }
std::string GetServiceProviderId() { return Read(&SProtocolValues::serviceProviderId); }
void SetServiceProviderId(const std::string &serviceProviderId)
{
    Write(&SProtocolValues::serviceProviderId, serviceProviderId);
}

std::string GetServerSoftwareVersion() { return Read(&SProtocolValues::softwareVersion); }
void SetServerSoftwareVersion(const std::string &version)
{
    Write(&SProtocolValues::softwareVersion, version);
}

bool IsActivatableFeature34345Active() { return Read(&SProtocolValues::feature34345); }
void SetActivatableFeature34345Active(bool active) { Write(&SProtocolValues::feature34345, active); }
bool IsActivatableFeature51625Active() { return Read(&SProtocolValues::feature51625); }
void SetActivatableFeature51625Active(bool active) { Write(&SProtocolValues::feature51625, active); }
