#pragma once
// CToolbarPlacement: where the add-in's bars stand and whether they show, kept for the user
// between Outlook runs. Each bar's shown state is a DWORD in the user's History key (0xFFFFFFFF
// shows; any other value hides; a missing or malformed value shows); its geometry (Left, Top,
// Width, Height, Position, RowIndex) goes through the settings store, whose missing values read
// as -1 and which never stores a negative value.

#include "core/ApplicationDataModel.h"

#include "platform/office/CommandBars.h"

class CToolbarPlacement {
public:
    // The names of the bars' shown-state values.
    static constexpr const char *kServicesVisibility = "visibleOLSToolbar";
    static constexpr const char *kCallControlVisibility = "visibleOLCCToolbar";

    // `settings` is the add-in's initialised data model; it outlives this object.
    explicit CToolbarPlacement(CApplicationDataModel &settings) : m_settings(settings) {}

    bool GetToolbarVisibility(const char *valueName) const;
    void SetToolbarVisibility(const char *valueName, bool visible) const;
    // Puts the bar where the stored geometry of `kind` says; without a complete stored place
    // (Left, Top, Position and RowIndex), at the left of the last row at the top. The position is
    // put first; a floating bar takes no row, and its stored size only when both Width and Height
    // are stored. Raises _com_error.
    void PositionToolbar(CommandBar *bar, EOLToolbarKind kind) const;
    // Stores the bar's geometry for `kind`. Raises _com_error.
    void SaveToolbarPosition(CommandBar *bar, EOLToolbarKind kind) const;

private:
    std::string HistoryKeyPath() const;

    CApplicationDataModel &m_settings;
};
