#pragma once
// The application controller's facade over the settings store: it owns one
// CApplicationDataModel (subject 3), passes each settings operation through unchanged, and keeps
// the two histories the toolbars show (dialled numbers, search texts), newest first, at most
// kHistoryLength entries each, in the user's "History" key.
//
// The histories are read, changed and written back on the caller's thread; the toolbar
// operations that change them all run on the user-interface thread.

#include "core/ApplicationDataModel.h"

#include <string>
#include <vector>

class CApplicationDataController {
public:
    static constexpr std::size_t kHistoryLength = 10;

    CApplicationDataController() = default;
    CApplicationDataController(const CApplicationDataController &) = delete;
    CApplicationDataController &operator=(const CApplicationDataController &) = delete;

    // The store itself, for what the controller reads beyond the operations below.
    CApplicationDataModel &GetModel() { return m_model; }

    void Initialize(const std::string &productName, const std::string &programFileName);
    void AttachObserver(IObserver *observer);
    void DetachObserver(IObserver *observer);
    bool GetConfigData(CConfigData &configData) const;
    bool GetPortalLoginInfo(SPortalLoginInfo &info) const;
    void LoadUserSettings(COptionsConfig &options);
    bool SaveUserSettings(COptionsConfig &options);
    bool UserSettingsUnread() const { return m_model.UserSettingsUnread(); }
    void UpdateServiceAvailability(const SServiceFlags &flags);

    std::string GetLinkWebpageURL(int index) const;
    std::string GetLinkWebpageText(int index) const;
    std::string GetLinkWebpageToolTip(int index) const;
    bool GetLinkWebpageIsNewGroup(int index) const;

    bool GetIncrementedIESReferenceCount(int &count);
    bool GetIncrementedIECCReferenceCount(int &count);
    bool AddIEDialMenuExtension();
    bool RemoveIEMenuExtension();

    // Outlook toolbar places by toolbar kind (EOLToolbarKind).
    int LoadOLToolbarLeft(int kind) const;
    int LoadOLToolbarTop(int kind) const;
    int LoadOLToolbarWidth(int kind) const;
    int LoadOLToolbarHeight(int kind) const;
    int LoadOLToolbarPosition(int kind) const;
    int LoadOLToolbarRowIndex(int kind) const;
    void SaveOLToolbarLeft(int kind, int value);
    void SaveOLToolbarTop(int kind, int value);
    void SaveOLToolbarWidth(int kind, int value);
    void SaveOLToolbarHeight(int kind, int value);
    void SaveOLToolbarPosition(int kind, int value);
    void SaveOLToolbarRowIndex(int kind, int value);

    // Histories, newest first.
    std::vector<std::string> GetDialedNumbers() const;
    std::vector<std::u16string> GetSearchKeys() const;
    // Moves the number (exact comparison) or adds it at the front, dropping the oldest beyond
    // kHistoryLength; an empty number changes nothing.
    void AddDialedNumber(const std::string &number);
    // The same for a search text; texts compare by their UTF-16 units, so case counts
    // ("ABC" and "abc" are two entries). Saving notifies the store's observers (type 12).
    void AddSearchKey(const std::u16string &text);

private:
    CApplicationDataModel m_model;
};
