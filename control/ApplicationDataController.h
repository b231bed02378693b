#pragma once
// The application controller's facade over the settings store: it owns one
// CApplicationDataModel (subject 3), passes each settings operation through unchanged, and keeps
// the two histories the toolbars show (dialled numbers, search texts), newest first, at most
// kHistoryLength entries each, in the user's "History" key.
//
// The histories are read, changed and written back on the caller's thread; the toolbar
// operations that change them all run on the user-interface thread, but a dialled number is
// saved on a writer thread of its own (AddDialedNumberLater).

#include "control/DialHistoryWriter.h"
#include "core/ApplicationDataModel.h"
#include "platform/files/SharedUseMark.h"

#include <functional>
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
    // The browser's Dial menu entry is the user's, and the server program of each of the user's
    // desktop sessions adds it: the last of them to end removes it. Gives up this program's mark
    // (taken by Initialize) and removes the entry when no other program holds one; false when it
    // stays (logged) or cannot be removed.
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
    // kHistoryLength; an empty number changes nothing. False when the save did not land (logged).
    bool AddDialedNumber(const std::string &number);
    // The same on the dial history's writer thread (DialHistoryWriter.h), for the user-interface
    // thread, which must not wait for the settings store; `done` runs there once the number is
    // saved or its failure logged (at once, here, for an empty number). Until then
    // GetDialedNumbers shows it as saved.
    void AddDialedNumberLater(const std::string &number, std::function<void()> done);
    // Saves what is queued and ends the writer thread; a number added later is saved at once.
    void StopDialHistoryWriter();
    // The same for a search text; texts compare by their UTF-16 units, so case counts
    // ("ABC" and "abc" are two entries). Saving notifies the store's observers (type 12).
    void AddSearchKey(const std::u16string &text);

private:
    CApplicationDataModel m_model;
    platform::CSharedUseMark m_programMark; // held while this server program runs
    // Declared after the model, which its thread writes: it ends first.
    CDialHistoryWriter m_dialHistoryWriter{[this](const std::string &number) { return AddDialedNumber(number); }};
};
