#pragma once
// Outlook integration options.

// Contact lookup options of the Outlook page (a plain record).
class SOutlookOptions {
public:
    bool GetRetrieveAllFolders() const { return m_olRetrieveAllFolders; }
    void SetRetrieveAllFolders(bool value) { m_olRetrieveAllFolders = value; }
    bool GetPreferredCLIDLookup() const { return m_olPreferredCLIDLookup; }
    void SetPreferredCLIDLookup(bool value) { m_olPreferredCLIDLookup = value; }
    int GetVCardExtnLength() const { return m_vCardExtnLength; }
    void SetVCardExtnLength(int value) { m_vCardExtnLength = value; }
    int GetVCardDiffLength() const { return m_vCardDiffLength; }
    void SetVCardDiffLength(int value) { m_vCardDiffLength = value; }

private:
    // Read every Outlook contact folder, not only the default one.
    bool m_olRetrieveAllFolders = false;
    bool m_olPreferredCLIDLookup = false;
    // Numbers not longer than this are internal extensions.
    int m_vCardExtnLength = 5;
    // Trailing digits compared when two numbers are matched.
    int m_vCardDiffLength = 8;
};

class COptionsOLConfig {
public:
    COptionsOLConfig() = default;
    COptionsOLConfig(const COptionsOLConfig &) = default;
    COptionsOLConfig &operator=(const COptionsOLConfig &) = default;
    virtual ~COptionsOLConfig() = default;

    const SOutlookOptions &GetOutlookOptions() const { return m_outlookOptions; }
    SOutlookOptions &GetOutlookOptions() { return m_outlookOptions; }
    void SetOutlookOptions(const SOutlookOptions &value) { m_outlookOptions = value; }
    bool GetOlIntegration() const { return m_olIntegration; }
    void SetOLIntegration(bool value) { m_olIntegration = value; }

    // The contact readers ask the integration record directly for the folder choice.
    bool GetRetrieveAllFolders() const { return m_outlookOptions.GetRetrieveAllFolders(); }
    void SetRetrieveAllFolders(bool value) { m_outlookOptions.SetRetrieveAllFolders(value); }

private:
    SOutlookOptions m_outlookOptions;
    bool m_olIntegration = false;
};
