#pragma once
// The page of Anywhere: the locations (other phones the server may ring or use for the user's
// calls) in an editable cell list, each with its on/off check box, number, description and
// options, the alert-all choice, and behind a link the read-only list of the portals.
//
// The page edits a working copy of the record. A location row is committed to the copy as soon
// as one of its cells was edited (CommitLocationRow); the rows point at the copy's locations,
// which stay where they are while the copy lives (a renamed new location is filed again under its
// new number, the number the change writer sends it under). Saving copies the working copy into
// the configuration with bit 0x200000 when anything changed.
//
// Threads: the dialog's thread only.

#include "dialogs/ListControlEx.h"
#include "dialogs/ServicePage.h"

#include "core/ServiceVYConfig.h"

#include "platform/ui/GdiObject.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Static.h"

#include <initializer_list>
#include <string>

class CServiceAnyWherePage : public CServicePage {
public:
    static constexpr UINT IDD = 288;

    CServiceAnyWherePage();
    ~CServiceAnyWherePage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void SetConfig(CServiceConfig *config) override;
    void EnableControls() override;
    void DisableControls() override;
    void ClearControls() override;
    void ClearAndDisable() override;
    bool ValidateDialog() override;
    void SaveToConfig(CServiceConfig *config) override;
    int GetDialogId() override { return IDD; }

    // Commits the row's cells to the working copy after a change of `column` (-1: the number);
    // -1 with the error text set when the row is invalid.
    int CommitLocationRow(int row, int column);
    // Not empty, and only "+", "-" and digits.
    static bool IsValidPhoneNumber(const std::string &text);
    // Whether the selected row shows anything else than its location holds.
    bool IsRowChanged();
    void FillLocationList();
    void FillPortalList();
    void ShowLocationView(bool show);
    void ShowPortalView(bool show);
    void EnableLocationControls(bool enable);
    void EnableLocationOptions(bool enable);
    void ClearLocationOptions();
    void SetLinkUnderline(bool underline);

private:
    void LoadConfig();
    // Takes the options shown into the selected row's location before the selection moves on,
    // so that no option edit is lost. False, with the error shown and the row selected again,
    // when they are not valid.
    bool CommitSelectedOptions();
    LRESULT OnSelectRow(int row);
    LRESULT OnCellChanged(int row, int column);
    void OnAdd();
    void OnDelete();
    void OnShowPortals();
    void OnPortalsOK();
    LRESULT OnShowWindow(WPARAM show, LPARAM lParam);
    LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
    void OnOptionChanged();
    char RecordState() const;
    SVYLocation *LocationOf(int row) const;
    std::string CellText(int row, int column);
    // The description cell; the invitation a new row shows is no description.
    std::string DescriptionOf(int row);
    bool CheckOf(int row);
    void ShowOptionsOf(const SVYLocation &location);
    // Takes the option members and the outbound number into the location.
    void TakeOptions(SVYLocation &location);
    void MarkModified(SVYLocation &location);
    void DeselectAll();
    void ShowIds(std::initializer_list<int> ids, bool show);
    void EnableIds(std::initializer_list<int> ids, bool enable);

    CStatic m_link;
    CListControlEx m_locationList;
    CListCtrl m_portalList;
    int m_alertAll = 0;
    int m_diversionInhibitor = 0;
    int m_answerConfirmation = 0;
    int m_callControl = 0;
    int m_selectedRow = -1;
    BYTE m_linkHover = 0;
    BYTE m_newRowCommitted = 1;
    CServiceVYConfig m_workingCopy;
    CFont m_linkFont;
    // Set while the page writes the outbound number itself, which is no edit of the user's.
    bool m_settingOutbound = false;
    std::string m_numberTip, m_descriptionTip, m_checkTip, m_numberPlaceholder, m_descriptionPlaceholder;
};
