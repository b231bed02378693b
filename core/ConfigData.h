#pragma once
// The application settings: what the installer writes for the whole machine (intervals and
// time-outs, installation folder, update source, branding, installed version), the log
// settings and two behaviour flags of the user. A plain value: copying copies every field.
// The settings store fills it; numbers are 0 until it does.

#include <string>

class CConfigData {
public:
    CConfigData() = default;
    CConfigData(const CConfigData &) = default;
    CConfigData &operator=(const CConfigData &) = default;
    virtual ~CConfigData() = default;

    int GetRetryInterval() const { return m_retryInterval; }
    void SetRetryInterval(int value) { m_retryInterval = value; }
    int GetLoginInterval() const { return m_loginInterval; }
    void SetLoginInterval(int value) { m_loginInterval = value; }
    int GetLoginTimeout() const { return m_loginTimeout; }
    void SetLoginTimeout(int value) { m_loginTimeout = value; }
    int GetServiceInterval() const { return m_serviceInterval; }
    void SetServiceInterval(int value) { m_serviceInterval = value; }
    int GetHTMLInterval() const { return m_HTMLInterval; }
    void SetHTMLInterval(int value) { m_HTMLInterval = value; }
    std::string GetSpPath() const { return m_spPath; }
    void SetSpPath(const std::string &value) { m_spPath = value; }
    std::string GetSpPort() const { return m_spPort; }
    void SetSpPort(const std::string &value) { m_spPort = value; }
    std::string GetLangExt() const { return m_langExt; }
    void SetLangExt(const std::string &value) { m_langExt = value; }
    int GetBackColor() const { return m_backColor; }
    void SetBackColor(int value) { m_backColor = value; }
    std::string GetBaseDirectory() const { return m_baseDirectory; }
    void SetBaseDirectory(const std::string &value) { m_baseDirectory = value; }
    int GetKeepAlive() const { return m_keepAlive; }
    void SetKeepAlive(int value) { m_keepAlive = value; }
    std::string GetLogoText() const { return m_logoText; }
    void SetLogoText(const std::string &value) { m_logoText = value; }
    std::string GetLogoToolTip() const { return m_logoToolTip; }
    void SetLogoToolTip(const std::string &value) { m_logoToolTip = value; }
    int GetLogFileSizeMax() const { return m_logFileSizeMax; }
    void SetLogFileSizeMax(int value) { m_logFileSizeMax = value; }
    int GetLogLevel() const { return m_logLevel; }
    void SetLogLevel(int value) { m_logLevel = value; }
    int GetRevision() const { return m_revision; }
    void SetRevision(int value) { m_revision = value; }
    std::string GetVersion() const { return m_version; }
    void SetVersion(const std::string &value) { m_version = value; }
    std::string GetFriendlyVersion() const { return m_friendlyVersion; }
    void SetFriendlyVersion(const std::string &value) { m_friendlyVersion = value; }
    std::string GetUpdateURL() const { return m_updateURL; }
    void SetUpdateURL(const std::string &value) { m_updateURL = value; }
    std::string GetInstallUpdaterPath() const { return m_installUpdaterPath; }
    void SetInstallUpdaterPath(const std::string &value) { m_installUpdaterPath = value; }
    bool GetAutoAnswerLA() const { return m_autoAnswerLA; }
    void SetAutoAnswerLA(bool value) { m_autoAnswerLA = value; }
    bool GetGroupDirectoryOnly() const { return m_groupDirectoryOnly; }
    void SetGroupDirectoryOnly(bool value) { m_groupDirectoryOnly = value; }

private:
    int m_retryInterval = 0;   // ms between automatic log-in attempts after a lost connection
    int m_loginInterval = 0;   // longest wait (ms) of the log-in thread before it logs in unprompted
    int m_loginTimeout = 0;    // ms allowed for one log-in attempt
    int m_serviceInterval = 0; // ms
    int m_HTMLInterval = 0;    // ms
    std::string m_spPath;      // full path of the server program
    std::string m_spPort;      // handed out on request, never interpreted
    std::string m_langExt;     // language code chosen by the installer
    int m_backColor = 0;       // background colour of the branded windows (0xBBGGRR)
    std::string m_baseDirectory;
    int m_keepAlive = 0; // keep-alive interval in ms; 0: no keep-alive timer
    std::string m_logoText;
    std::string m_logoToolTip;
    int m_logFileSizeMax = 0; // MiB
    int m_logLevel = 0;       // lowest level written, 0 DEBUG .. 4 CRITICAL
    int m_revision = 0;
    std::string m_version;
    std::string m_friendlyVersion;
    std::string m_updateURL;
    std::string m_installUpdaterPath;
    bool m_autoAnswerLA = false;
    bool m_groupDirectoryOnly = false;
};
