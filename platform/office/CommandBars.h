#pragma once
// The Office command-bar object model that the add-ins call: a window's bars (CommandBars), a bar
// (CommandBar) with its controls (CommandBarControls), and the controls themselves: buttons,
// combo boxes and drop-downs, pop-ups. Objects travel as IDispatch; the caller asks each for the
// interface it expects. The host (hosts/outlook) serves them.
//
// Beside each raw member stands a typed wrapper that raises _com_error for a failing result:
// GetX/PutX for a property X, the method's own name for a method with arguments (the methods
// without, such as ReleaseFocus, Delete and SetFocus, are called raw).

#include "platform/com/BstrT.h"
#include "platform/com/ComError.h"
#include "platform/com/Dispatch.h"
#include "platform/ole/OlePicture.h"

#include <tuple>

// MsoBarPosition: docked at an edge, or floating.
constexpr LONG msoBarLeft = 0;
constexpr LONG msoBarTop = 1;
constexpr LONG msoBarRight = 2;
constexpr LONG msoBarBottom = 3;
constexpr LONG msoBarFloating = 4;
// MsoControlType values that can be added.
constexpr LONG msoControlButton = 1;
constexpr LONG msoControlDropdown = 3;
constexpr LONG msoControlComboBox = 4;
constexpr LONG msoControlPopup = 10;
// MsoButtonStyle and MsoButtonState.
constexpr LONG msoButtonAutomatic = 0;
constexpr LONG msoButtonIcon = 1;
constexpr LONG msoButtonCaption = 2;
constexpr LONG msoButtonIconAndCaption = 3;
constexpr LONG msoButtonUp = 0;
constexpr LONG msoButtonDown = -1;
// MsoBarProtection flags.
constexpr LONG msoBarNoProtection = 0;
constexpr LONG msoBarNoCustomize = 1;
constexpr LONG msoBarNoResize = 2;
constexpr LONG msoBarNoMove = 4;
constexpr LONG msoBarNoChangeVisible = 8;
constexpr LONG msoBarNoChangeDock = 16;

struct CommandBar;
struct CommandBarControls;
struct CommandBarControl;

struct CommandBars : IDispatch {
    static constexpr IID Iid = MakeGuid("000C0302-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    virtual HRESULT get_Count(LONG *count) = 0;
    // The bar at the position from 1 (an integer) or of the name (VT_BSTR).
    virtual HRESULT get_Item(VARIANT index, IDispatch **bar) = 0;
    // A new bar; each argument may be missing (VT_ERROR, DISP_E_PARAMNOTFOUND): name (VT_BSTR),
    // position (an MsoBarPosition, default msoBarFloating), menu bar (VT_BOOL), temporary (VT_BOOL).
    virtual HRESULT Add(VARIANT name, VARIANT position, VARIANT menuBar, VARIANT temporary, IDispatch **bar) = 0;
    // Gives the keyboard focus back from the bars to the window.
    virtual HRESULT ReleaseFocus() = 0;

    LONG GetCount();
    CComPtr<CommandBar> GetItem(LONG index);
    CComPtr<CommandBar> GetItem(const _bstr_t &name);
    // Menu bar missing.
    CComPtr<CommandBar> Add(const _bstr_t &name, LONG position, bool temporary);
};

struct CommandBar : IDispatch {
    static constexpr IID Iid = MakeGuid("000C0304-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    virtual HRESULT get_Name(BSTR *name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Visible(VARIANT_BOOL *visible) = 0;
    virtual HRESULT put_Visible(VARIANT_BOOL visible) = 0;
    // An MsoBarPosition.
    virtual HRESULT get_Position(LONG *position) = 0;
    virtual HRESULT put_Position(LONG position) = 0;
    // The effective geometry in pixels: a docked bar's follows from its row.
    virtual HRESULT get_Left(LONG *left) = 0;
    virtual HRESULT put_Left(LONG left) = 0;
    virtual HRESULT get_Top(LONG *top) = 0;
    virtual HRESULT put_Top(LONG top) = 0;
    virtual HRESULT get_Width(LONG *width) = 0;
    virtual HRESULT put_Width(LONG width) = 0;
    virtual HRESULT get_Height(LONG *height) = 0;
    virtual HRESULT put_Height(LONG height) = 0;
    // The row of a docked bar from 1; -1 puts it on the last row.
    virtual HRESULT get_RowIndex(LONG *row) = 0;
    virtual HRESULT put_RowIndex(LONG row) = 0;
    // MsoBarProtection flags.
    virtual HRESULT get_Protection(LONG *protection) = 0;
    virtual HRESULT put_Protection(LONG protection) = 0;
    // The bar's CommandBarControls.
    virtual HRESULT get_Controls(IDispatch **controls) = 0;
    virtual HRESULT Delete() = 0;

    _bstr_t GetName();
    bool GetVisible();
    void PutVisible(bool visible);
    LONG GetPosition();
    void PutPosition(LONG position);
    LONG GetLeft();
    void PutLeft(LONG left);
    LONG GetTop();
    void PutTop(LONG top);
    LONG GetWidth();
    void PutWidth(LONG width);
    LONG GetHeight();
    void PutHeight(LONG height);
    LONG GetRowIndex();
    void PutRowIndex(LONG row);
    LONG GetProtection();
    void PutProtection(LONG protection);
    CComPtr<CommandBarControls> GetControls();
};

struct CommandBarControls : IDispatch {
    static constexpr IID Iid = MakeGuid("000C0306-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    virtual HRESULT get_Count(LONG *count) = 0;
    // The control at the position from 1.
    virtual HRESULT get_Item(VARIANT index, IDispatch **control) = 0;
    // A new control; each argument may be missing: type (an MsoControlType, default
    // msoControlButton), id and parameter (ignored), before (the position from 1 it takes; missing:
    // last) and temporary (VT_BOOL).
    virtual HRESULT Add(VARIANT type, VARIANT id, VARIANT parameter, VARIANT before, VARIANT temporary,
                        IDispatch **control) = 0;

    LONG GetCount();
    CComPtr<CommandBarControl> GetItem(LONG index);
    // Id, parameter and before missing.
    CComPtr<CommandBarControl> Add(LONG type, bool temporary);
};

// What every control has.
struct CommandBarControl : IDispatch {
    static constexpr IID Iid = MakeGuid("000C0308-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    virtual HRESULT get_Caption(BSTR *caption) = 0;
    virtual HRESULT put_Caption(BSTR caption) = 0;
    virtual HRESULT get_Tag(BSTR *tag) = 0;
    virtual HRESULT put_Tag(BSTR tag) = 0;
    virtual HRESULT get_TooltipText(BSTR *text) = 0;
    virtual HRESULT put_TooltipText(BSTR text) = 0;
    virtual HRESULT get_Visible(VARIANT_BOOL *visible) = 0;
    virtual HRESULT put_Visible(VARIANT_BOOL visible) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL *enabled) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL enabled) = 0;
    virtual HRESULT get_BeginGroup(VARIANT_BOOL *begins) = 0;
    virtual HRESULT put_BeginGroup(VARIANT_BOOL begins) = 0;
    // The position from 1 on its bar.
    virtual HRESULT get_Index(LONG *index) = 0;
    // An MsoControlType.
    virtual HRESULT get_Type(LONG *type) = 0;
    // The CommandBar that holds it.
    virtual HRESULT get_Parent(IDispatch **bar) = 0;
    // Removes it from its bar; `temporary` may be missing.
    virtual HRESULT Delete(VARIANT temporary) = 0;
    // Fails for a hidden or disabled control.
    virtual HRESULT SetFocus() = 0;

    _bstr_t GetCaption();
    void PutCaption(const _bstr_t &caption);
    _bstr_t GetTag();
    void PutTag(const _bstr_t &tag);
    _bstr_t GetTooltipText();
    void PutTooltipText(const _bstr_t &text);
    bool GetVisible();
    void PutVisible(bool visible);
    bool GetEnabled();
    void PutEnabled(bool enabled);
    bool GetBeginGroup();
    void PutBeginGroup(bool begins);
    LONG GetIndex();
    LONG GetType();
    CComPtr<CommandBar> GetParent();
    // Temporary missing.
    void Delete();
};

struct _CommandBarButton : CommandBarControl {
    static constexpr IID Iid = MakeGuid("000C030E-0000-0000-C000-000000000046");
    using Bases = std::tuple<CommandBarControl, IDispatch>;
    static const SInterfaceTable &Table();
    // An MsoButtonStyle.
    virtual HRESULT get_Style(LONG *style) = 0;
    virtual HRESULT put_Style(LONG style) = 0;
    // An MsoButtonState.
    virtual HRESULT get_State(LONG *state) = 0;
    virtual HRESULT put_State(LONG state) = 0;
    // The face becomes the clipboard's bitmap (CF_BITMAP); fails when it holds none.
    virtual HRESULT PasteFace() = 0;
    // The face as a picture (an IPictureDisp).
    virtual HRESULT get_Picture(IDispatch **picture) = 0;
    virtual HRESULT put_Picture(IDispatch *picture) = 0;

    LONG GetStyle();
    void PutStyle(LONG style);
    LONG GetState();
    void PutState(LONG state);
    CComPtr<IPictureDisp> GetPicture();
    void PutPicture(IPictureDisp *picture);
};

// A combo box (text and list) or a drop-down (list only); its items are numbered from 1.
struct _CommandBarComboBox : CommandBarControl {
    static constexpr IID Iid = MakeGuid("000C030C-0000-0000-C000-000000000046");
    using Bases = std::tuple<CommandBarControl, IDispatch>;
    static const SInterfaceTable &Table();
    // Inserts at the position from 1 (VT_I4; missing: last); a position beyond ListCount + 1 fails.
    virtual HRESULT AddItem(BSTR text, VARIANT index) = 0;
    virtual HRESULT RemoveItem(LONG index) = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT get_List(LONG index, BSTR *text) = 0;
    virtual HRESULT put_List(LONG index, BSTR text) = 0;
    virtual HRESULT get_ListCount(LONG *count) = 0;
    // The chosen item from 1; 0 for none.
    virtual HRESULT get_ListIndex(LONG *index) = 0;
    virtual HRESULT put_ListIndex(LONG index) = 0;
    virtual HRESULT get_Text(BSTR *text) = 0;
    virtual HRESULT put_Text(BSTR text) = 0;
    virtual HRESULT get_DropDownLines(LONG *lines) = 0;
    virtual HRESULT put_DropDownLines(LONG lines) = 0;
    virtual HRESULT get_DropDownWidth(LONG *width) = 0;
    virtual HRESULT put_DropDownWidth(LONG width) = 0;
    virtual HRESULT get_Width(LONG *width) = 0;
    virtual HRESULT put_Width(LONG width) = 0;

    // Index missing: the item goes last.
    void AddItem(const _bstr_t &text);
    void AddItem(const _bstr_t &text, LONG index);
    _bstr_t GetList(LONG index);
    LONG GetListCount();
    LONG GetListIndex();
    void PutListIndex(LONG index);
    _bstr_t GetText();
    void PutText(const _bstr_t &text);
    void PutDropDownLines(LONG lines);
    void PutDropDownWidth(LONG width);
    LONG GetWidth();
    void PutWidth(LONG width);
};

struct CommandBarPopup : CommandBarControl {
    static constexpr IID Iid = MakeGuid("000C030A-0000-0000-C000-000000000046");
    using Bases = std::tuple<CommandBarControl, IDispatch>;
    static const SInterfaceTable &Table();
    // The pop-up's own CommandBarControls.
    virtual HRESULT get_Controls(IDispatch **controls) = 0;

    CComPtr<CommandBarControls> GetControls();
};

// The event interfaces (dispinterfaces: sinks are reached through IDispatch::Invoke), each with
// its one event at DISPID 1:
// - OnUpdate (no arguments): the host is about to show or refresh its bars, context menus too;
// - Click (the button, VT_DISPATCH; CancelDefault, VT_BYREF | VT_BOOL);
// - Change (the combo box, VT_DISPATCH).
struct CommandBarsEvents {
    static constexpr IID Iid = MakeGuid("000C0352-0000-0000-C000-000000000046");
    static const SInterfaceTable &Table();
};
struct _CommandBarButtonEvents {
    static constexpr IID Iid = MakeGuid("000C0351-0000-0000-C000-000000000046");
    static const SInterfaceTable &Table();
};
struct _CommandBarComboBoxEvents {
    static constexpr IID Iid = MakeGuid("000C0354-0000-0000-C000-000000000046");
    static const SInterfaceTable &Table();
};
constexpr DISPID DISPID_CommandBarsOnUpdate = 1;
constexpr DISPID DISPID_CommandBarButtonClick = 1;
constexpr DISPID DISPID_CommandBarComboBoxChange = 1;

// Registers the tables and the proxy classes in the process. Idempotent, any thread.
void RegisterCommandBarTypes();
