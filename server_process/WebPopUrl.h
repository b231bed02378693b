#pragma once
// The web screen pop: the user's address template filled with the call's, the caller's and the
// user's data and opened in the default web browser. Every value is percent-encoded (UTF-8,
// unreserved characters kept) before it goes into the address, and the browser is started with
// the address as its one argument, never through a shell. Made for one launch.

#include "connection/UserProfile.h"

#include <string>

class CWebPopUrl {
public:
    explicit CWebPopUrl(const std::string &urlTemplate) : m_url(urlTemplate) {}

    void SetRemotePhone(const std::string &value) { m_remotePhone = value; }
    void SetRemoteName(const std::string &value) { m_remoteName = value; }
    void SetUser(const std::string &value) { m_user = value; }
    void SetCallType(const std::string &value) { m_callType = value; }
    void SetUserProfile(const SUserProfile &profile) { m_profile = profile; }

    // Fills the template and opens the address in the browser. False when nothing was started:
    // no browser is known, the address would read as an option ("-" first), or the start failed.
    bool Launch();
    // The filled address: each placeholder of the template replaced by its encoded value in one
    // pass (no value is read as template), trimmed, blanks as "%20".
    std::string FillTemplate();

    // Replaces each occurrence of `placeholder` by `value` as it stands, continuing after the
    // inserted value; with `replaceAll` false only tests for one. Whether one occurred.
    bool ReplacePlaceholder(const std::string &placeholder, const std::string &value, bool replaceAll);
    const std::string &GetUrl() const { return m_url; }

    // The program of the default web browser (HKEY_CLASSES_ROOT "http\shell\open\command"):
    // one leading quote skipped, cut after the first ".exe" in any case, or, without one, a
    // quoted path ends at its closing quote. "" when nothing is registered.
    static std::string GetDefaultBrowser();

private:
    std::string m_url;
    std::string m_remotePhone;
    std::string m_remoteName;
    std::string m_user;
    std::string m_callType;
    SUserProfile m_profile;
};
