#pragma once
// Options of the general and language pages.

#include <optional>
#include <string>

class COptionsGeneralConfig {
public:
    // Language values the user took from the installer's machine-wide settings in the options,
    // each one the installer has: the next save copies them into the user's "Language" key with
    // the other options, and clears them once stored.
    struct SInstallerLanguage {
        std::optional<std::string> ext, customExt, displayName;
    };

    COptionsGeneralConfig() = default;
    COptionsGeneralConfig(const COptionsGeneralConfig &) = default;
    COptionsGeneralConfig &operator=(const COptionsGeneralConfig &) = default;
    virtual ~COptionsGeneralConfig() = default;

    bool GetUseToast() const { return m_useToast; }
    void SetUseToast(bool value) { m_useToast = value; }
    bool GetAutoLoginStartup() const { return m_autoLoginStartup; }
    void SetAutoLoginStartup(bool value) { m_autoLoginStartup = value; }
    bool GetAutoReconnect() const { return m_autoReconnect; }
    void SetAutoReconnect(bool value) { m_autoReconnect = value; }
    bool GetLangSync() const { return m_langSync; }
    void SetLangSync(bool value) { m_langSync = value; }
    char GetFeatureState() const { return m_featureState; }
    void SetFeatureState(char value) { m_featureState = value; }
    int GetDirectorySearchTimeout() const { return m_directorySearchTimeout; }
    void SetDirectorySearchTimeout(int value) { m_directorySearchTimeout = value; }
    int GetDialVoiceMailType() const { return m_dialVoiceMailType; }
    void SetDialVoiceMailType(int value) { m_dialVoiceMailType = value; }
    std::string GetCustomVoiceMailNumber() const { return m_customVoiceMailNumber; }
    void SetCustomVoiceMailNumber(const std::string &value) { m_customVoiceMailNumber = value; }
    std::string GetLangExt() const { return m_langExt; }
    void SetLangExt(const std::string &value) { m_langExt = value; }
    std::string GetLangCustomDisplayName() const { return m_langCustomDisplayName; }
    void SetLangCustomDisplayName(const std::string &value) { m_langCustomDisplayName = value; }
    std::string GetLangCustomExt() const { return m_langCustomExt; }
    void SetLangCustomExt(const std::string &value) { m_langCustomExt = value; }
    const SInstallerLanguage &GetInstallerLanguage() const { return m_installerLanguage; }
    void SetInstallerLanguage(const SInstallerLanguage &value) { m_installerLanguage = value; }

private:
    bool m_useToast = true;
    bool m_autoLoginStartup = false;
    // Also forces auto login at start-up on when the settings are loaded.
    bool m_autoReconnect = false;
    bool m_langSync = false;
    // Availability letter of the page: 'E' available, 'D' disabled, 'H' hidden; 0 until the
    // settings store sets it.
    char m_featureState = 0;
    int m_directorySearchTimeout = 30000; // milliseconds
    // Voice-mail dialling choice; 0 until the settings store sets it.
    int m_dialVoiceMailType = 0;
    std::string m_customVoiceMailNumber;
    std::string m_langExt;
    std::string m_langCustomDisplayName;
    std::string m_langCustomExt;
    SInstallerLanguage m_installerLanguage;
};
