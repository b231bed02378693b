#pragma once
// The process-wide values of the data protocol, one each for the whole process. They are written
// on the socket reader thread (or the login thread) and read on the user-interface thread and by
// the controllers, so every accessor takes one lock and the readers return copies.
//
//   server version            written by CZRIManager::SetServerVersion, "" until then
//   group id, provider id     written by the LoginResponse14sp4 parse
//   server software version   emptied when a software-version response is made, set by its parse
//   feature 34345 and 51625   written by the activatable-feature response, cleared by the service
//                             controller when the ZRI login completes

#include <string>

std::string GetServerVersion();
// Only the ZRI manager writes the server version.
void SetServerVersionValue(const std::string &version);

std::string GetGroupId();
void SetGroupId(const std::string &groupId);
std::string GetServiceProviderId();
void SetServiceProviderId(const std::string &serviceProviderId);

std::string GetServerSoftwareVersion();
void SetServerSoftwareVersion(const std::string &version);

bool IsActivatableFeature34345Active();
void SetActivatableFeature34345Active(bool active);
bool IsActivatableFeature51625Active();
void SetActivatableFeature51625Active(bool active);
