/*
 * Describes the Office command bar interfaces to the COM layer and gives them typed C++ wrappers.
 * For each callable interface, a static table ties member names and dispatch ids to member
 * functions, and a proxy class turns the same member functions into calls by those same ids. A
 * wrapper such as CommandBar::GetName goes through ReadText to the virtual get_Name, which in a
 * proxy becomes a call with kBarName. Failures travel as HRESULTs up to the wrappers, which turn
 * them into exceptions. The event interfaces have tables but no proxies, and
 * RegisterCommandBarTypes hands over everything once per process.
 */
#include "platform/office/CommandBars.h"

#include "platform/com/Proxy.h"
#include "platform/com/TakeResult.h"

#include <mutex>

namespace {

// The two halves of a property share one name and one id, and only this flag tells them apart: id
// 1 of CommandBar is get_Name with kGet and put_Name with kPut. Proxy and table must use the same
// flag for a member.
constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;

// The dispatch ids of the members, one enum for each interface.
enum : DISPID { kBarsCount = 1, kBarsItem, kBarsAdd, kBarsReleaseFocus };
// Ids start again at 1 for each interface, so an id means something only together with its
// interface: 1 is Name here, Count on the collections and Caption on a control. The values after
// the first are implicit (kBarDelete comes out as 11), so a name inserted in the middle moves
// every id below it.
enum : DISPID {
    kBarName = 1,
    kBarVisible,
    kBarPosition,
    kBarLeft,
    kBarTop,
    kBarWidth,
    kBarHeight,
    kBarRowIndex,
    kBarProtection,
    kBarControls,
    kBarDelete
};
enum : DISPID { kControlsCount = 1, kControlsItem, kControlsAdd };
// A control's own members; a kind's members follow from kKindFirst.
enum : DISPID {
    kCaption = 1,
    kTag,
    kTooltipText,
    kVisible,
    kEnabled,
    kBeginGroup,
    kIndex,
    kType,
    kParent,
    kDelete,
    kSetFocus,
    // The gap leaves room for more common members: they run from 1 to 11 (kSetFocus) today and
    // must stay below 100, or they would collide with a kind's own ids in the joined tables.
    kKindFirst = 100
};
// Button ids run from 100 (kStyle) to 103 (kPicture). The combo box and popup enums start at 100
// as well, which is no clash because a control's table holds the members of a single kind.
enum : DISPID { kStyle = kKindFirst, kState, kPasteFace, kPicture };
enum : DISPID {
    kAddItem = kKindFirst,
    kRemoveItem,
    kClear,
    kList,
    kListCount,
    kListIndex,
    kText,
    kDropDownLines,
    kDropDownWidth,
    kWidth
};
// Not the same member as kBarControls: a bar answers Controls under id 10, a popup under id 100.
enum : DISPID { kPopupControls = kKindFirst };

// Stands in for a CommandBars object: no member does work of its own, each packs its arguments
// into a call by id. Properties go through CallAs with the kind of access, methods through Call,
// which takes no kind; the table entries below follow the same split.
class CCommandBarsProxy final : public CProxy<CommandBars> {
public:
    using CProxy::CProxy;
    HRESULT get_Count(LONG *count) override { return CallAs(kBarsCount, kGet, count); }
    // A property with an argument: the index goes ahead of the pointer that receives the result,
    // in the order of the member's own parameters.
    HRESULT get_Item(VARIANT index, IDispatch **bar) override { return CallAs(kBarsItem, kGet, index, bar); }
    HRESULT Add(VARIANT name, VARIANT position, VARIANT menuBar, VARIANT temporary, IDispatch **bar) override
    {
        return Call(kBarsAdd, name, position, menuBar, temporary, bar);
    }
    HRESULT ReleaseFocus() override { return Call(kBarsReleaseFocus); }
};

// Each property here needs three things to agree: the id, the flag in its proxy method and the
// entry in CommandBar::Table. Adding a property means touching the enum, this class and the table
// together.
class CCommandBarProxy final : public CProxy<CommandBar> {
public:
    using CProxy::CProxy;
    HRESULT get_Name(BSTR *name) override { return CallAs(kBarName, kGet, name); }
    HRESULT put_Name(BSTR name) override { return CallAs(kBarName, kPut, name); }
    HRESULT get_Visible(VARIANT_BOOL *visible) override { return CallAs(kBarVisible, kGet, visible); }
    HRESULT put_Visible(VARIANT_BOOL visible) override { return CallAs(kBarVisible, kPut, visible); }
    HRESULT get_Position(LONG *position) override { return CallAs(kBarPosition, kGet, position); }
    HRESULT put_Position(LONG position) override { return CallAs(kBarPosition, kPut, position); }
    HRESULT get_Left(LONG *left) override { return CallAs(kBarLeft, kGet, left); }
    HRESULT put_Left(LONG left) override { return CallAs(kBarLeft, kPut, left); }
    HRESULT get_Top(LONG *top) override { return CallAs(kBarTop, kGet, top); }
    HRESULT put_Top(LONG top) override { return CallAs(kBarTop, kPut, top); }
    HRESULT get_Width(LONG *width) override { return CallAs(kBarWidth, kGet, width); }
    HRESULT put_Width(LONG width) override { return CallAs(kBarWidth, kPut, width); }
    HRESULT get_Height(LONG *height) override { return CallAs(kBarHeight, kGet, height); }
    HRESULT put_Height(LONG height) override { return CallAs(kBarHeight, kPut, height); }
    HRESULT get_RowIndex(LONG *row) override { return CallAs(kBarRowIndex, kGet, row); }
    HRESULT put_RowIndex(LONG row) override { return CallAs(kBarRowIndex, kPut, row); }
    HRESULT get_Protection(LONG *protection) override { return CallAs(kBarProtection, kGet, protection); }
    HRESULT put_Protection(LONG protection) override { return CallAs(kBarProtection, kPut, protection); }
    HRESULT get_Controls(IDispatch **controls) override { return CallAs(kBarControls, kGet, controls); }
    HRESULT Delete() override { return Call(kBarDelete); }
};

// The collection behind both CommandBar::GetControls and CommandBarPopup::GetControls, so a
// popup's controls are reached with the same calls as those of a bar.
class CCommandBarControlsProxy final : public CProxy<CommandBarControls> {
public:
    using CProxy::CProxy;
    HRESULT get_Count(LONG *count) override { return CallAs(kControlsCount, kGet, count); }
    HRESULT get_Item(VARIANT index, IDispatch **control) override
    {
        return CallAs(kControlsItem, kGet, index, control);
    }
    HRESULT Add(VARIANT type, VARIANT id, VARIANT parameter, VARIANT before, VARIANT temporary,
                IDispatch **control) override
    {
        // All five arguments are passed on as variants, including the ones a caller leaves out;
        // the wrapper fills those with Missing() so that the later ones keep their positions.
        return Call(kControlsAdd, type, id, parameter, before, temporary, control);
    }
};

// The members every control has, for the proxy of each kind.
template <class I> class CControlProxy : public CProxy<I> {
public:
    using CProxy<I>::CProxy;
    // The calls in this template are written with this-> because the base class depends on I;
    // without it the compiler would not look for CallAs and Call in CProxy<I>.
    HRESULT get_Caption(BSTR *caption) override { return this->CallAs(kCaption, kGet, caption); }
    HRESULT put_Caption(BSTR caption) override { return this->CallAs(kCaption, kPut, caption); }
    HRESULT get_Tag(BSTR *tag) override { return this->CallAs(kTag, kGet, tag); }
    HRESULT put_Tag(BSTR tag) override { return this->CallAs(kTag, kPut, tag); }
    HRESULT get_TooltipText(BSTR *text) override { return this->CallAs(kTooltipText, kGet, text); }
    HRESULT put_TooltipText(BSTR text) override { return this->CallAs(kTooltipText, kPut, text); }
    HRESULT get_Visible(VARIANT_BOOL *visible) override { return this->CallAs(kVisible, kGet, visible); }
    HRESULT put_Visible(VARIANT_BOOL visible) override { return this->CallAs(kVisible, kPut, visible); }
    HRESULT get_Enabled(VARIANT_BOOL *enabled) override { return this->CallAs(kEnabled, kGet, enabled); }
    HRESULT put_Enabled(VARIANT_BOOL enabled) override { return this->CallAs(kEnabled, kPut, enabled); }
    HRESULT get_BeginGroup(VARIANT_BOOL *begins) override { return this->CallAs(kBeginGroup, kGet, begins); }
    HRESULT put_BeginGroup(VARIANT_BOOL begins) override { return this->CallAs(kBeginGroup, kPut, begins); }
    HRESULT get_Index(LONG *index) override { return this->CallAs(kIndex, kGet, index); }
    HRESULT get_Type(LONG *type) override { return this->CallAs(kType, kGet, type); }
    HRESULT get_Parent(IDispatch **bar) override { return this->CallAs(kParent, kGet, bar); }
    HRESULT Delete(VARIANT temporary) override { return this->Call(kDelete, temporary); }
    HRESULT SetFocus() override { return this->Call(kSetFocus); }
};

// Adds only the button's own members; caption, tag, visibility and the rest come from
// CControlProxy. The base is a concrete type here, so CallAs needs no this->.
class CCommandBarButtonProxy final : public CControlProxy<_CommandBarButton> {
public:
    using CControlProxy::CControlProxy;
    HRESULT get_Style(LONG *style) override { return CallAs(kStyle, kGet, style); }
    HRESULT put_Style(LONG style) override { return CallAs(kStyle, kPut, style); }
    HRESULT get_State(LONG *state) override { return CallAs(kState, kGet, state); }
    HRESULT put_State(LONG state) override { return CallAs(kState, kPut, state); }
    HRESULT PasteFace() override { return Call(kPasteFace); }
    HRESULT get_Picture(IDispatch **picture) override { return CallAs(kPicture, kGet, picture); }
    HRESULT put_Picture(IDispatch *picture) override { return CallAs(kPicture, kPut, picture); }
};

class CCommandBarComboBoxProxy final : public CControlProxy<_CommandBarComboBox> {
public:
    using CControlProxy::CControlProxy;
    HRESULT AddItem(BSTR text, VARIANT index) override { return Call(kAddItem, text, index); }
    HRESULT RemoveItem(LONG index) override { return Call(kRemoveItem, index); }
    HRESULT Clear() override { return Call(kClear); }
    HRESULT get_List(LONG index, BSTR *text) override { return CallAs(kList, kGet, index, text); }
    // Writes one row of the list: the index comes first and the new text last, matching the
    // parameters of put_List. The getter above it shares the id kList and differs by the flag.
    HRESULT put_List(LONG index, BSTR text) override { return CallAs(kList, kPut, index, text); }
    HRESULT get_ListCount(LONG *count) override { return CallAs(kListCount, kGet, count); }
    HRESULT get_ListIndex(LONG *index) override { return CallAs(kListIndex, kGet, index); }
    HRESULT put_ListIndex(LONG index) override { return CallAs(kListIndex, kPut, index); }
    HRESULT get_Text(BSTR *text) override { return CallAs(kText, kGet, text); }
    HRESULT put_Text(BSTR text) override { return CallAs(kText, kPut, text); }
    HRESULT get_DropDownLines(LONG *lines) override { return CallAs(kDropDownLines, kGet, lines); }
    HRESULT put_DropDownLines(LONG lines) override { return CallAs(kDropDownLines, kPut, lines); }
    HRESULT get_DropDownWidth(LONG *width) override { return CallAs(kDropDownWidth, kGet, width); }
    HRESULT put_DropDownWidth(LONG width) override { return CallAs(kDropDownWidth, kPut, width); }
    HRESULT get_Width(LONG *width) override { return CallAs(kWidth, kGet, width); }
    HRESULT put_Width(LONG width) override { return CallAs(kWidth, kPut, width); }
};

class CCommandBarPopupProxy final : public CControlProxy<CommandBarPopup> {
public:
    using CControlProxy::CControlProxy;
    HRESULT get_Controls(IDispatch **controls) override { return CallAs(kPopupControls, kGet, controls); }
};

template <class I> std::vector<SMethodEntry> ControlMembers()
{
    // Delete has two overloads, the interface's own with a VARIANT and the wrapper without
    // arguments, so its address is ambiguous until the cast names the signature. The other members
    // listed need no cast.
    return {DispMember<&I::get_Caption>("Caption", kCaption, kGet),
            DispMember<&I::put_Caption>("Caption", kCaption, kPut),
            DispMember<&I::get_Tag>("Tag", kTag, kGet),
            DispMember<&I::put_Tag>("Tag", kTag, kPut),
            DispMember<&I::get_TooltipText>("TooltipText", kTooltipText, kGet),
            DispMember<&I::put_TooltipText>("TooltipText", kTooltipText, kPut),
            DispMember<&I::get_Visible>("Visible", kVisible, kGet),
            DispMember<&I::put_Visible>("Visible", kVisible, kPut),
            DispMember<&I::get_Enabled>("Enabled", kEnabled, kGet),
            DispMember<&I::put_Enabled>("Enabled", kEnabled, kPut),
            DispMember<&I::get_BeginGroup>("BeginGroup", kBeginGroup, kGet),
            DispMember<&I::put_BeginGroup>("BeginGroup", kBeginGroup, kPut),
            DispMember<&I::get_Index>("Index", kIndex, kGet),
            DispMember<&I::get_Type>("Type", kType, kGet),
            DispMember<&I::get_Parent>("Parent", kParent, kGet),
            DispMember<static_cast<HRESULT (CommandBarControl::*)(VARIANT)>(&CommandBarControl::Delete)>("Delete", kDelete),
            DispMember<&I::SetFocus>("SetFocus", kSetFocus)};
}

// Returns the common members followed by those of one kind. The first list is taken by value, so
// the temporary from ControlMembers is moved in and extended rather than copied; the entries in
// the initializer list are copied, as its elements are const.
std::vector<SMethodEntry> Join(std::vector<SMethodEntry> members, std::initializer_list<SMethodEntry> more)
{
    members.insert(members.end(), more.begin(), more.end());
    return members;
}

} // namespace

// Add exists both as the interface method with four variants and as the typed wrapper, so the cast
// picks the one that callers reach by id. A plain &I::Add would not compile.
const SInterfaceTable &CommandBars::Table()
{
    using I = CommandBars;
    // Built on the first call and kept until the process ends. Registration passes on the table's
    // address, so it has to be static; the language also makes the first construction happen once
    // when several threads arrive together.
    static const SInterfaceTable table{
        Iid,
        "CommandBars",
        false,
        {DispMember<&I::get_Count>("Count", kBarsCount, kGet),
         DispMember<&I::get_Item>("Item", kBarsItem, kGet),
         DispMember<static_cast<HRESULT (I::*)(VARIANT, VARIANT, VARIANT, VARIANT, IDispatch **)>(&I::Add)>(
             "Add", kBarsAdd),
         DispMember<&I::ReleaseFocus>("ReleaseFocus", kBarsReleaseFocus)}};
    return table;
}

// Readable and writable properties take two entries with the same name and id. Controls has only a
// getter, and Delete is a method, so it is listed without a flag.
const SInterfaceTable &CommandBar::Table()
{
    using I = CommandBar;
    static const SInterfaceTable table{Iid,
                                       "CommandBar",
                                       false,
                                       {DispMember<&I::get_Name>("Name", kBarName, kGet),
                                        DispMember<&I::put_Name>("Name", kBarName, kPut),
                                        DispMember<&I::get_Visible>("Visible", kBarVisible, kGet),
                                        DispMember<&I::put_Visible>("Visible", kBarVisible, kPut),
                                        DispMember<&I::get_Position>("Position", kBarPosition, kGet),
                                        DispMember<&I::put_Position>("Position", kBarPosition, kPut),
                                        DispMember<&I::get_Left>("Left", kBarLeft, kGet),
                                        DispMember<&I::put_Left>("Left", kBarLeft, kPut),
                                        DispMember<&I::get_Top>("Top", kBarTop, kGet),
                                        DispMember<&I::put_Top>("Top", kBarTop, kPut),
                                        DispMember<&I::get_Width>("Width", kBarWidth, kGet),
                                        DispMember<&I::put_Width>("Width", kBarWidth, kPut),
                                        DispMember<&I::get_Height>("Height", kBarHeight, kGet),
                                        DispMember<&I::put_Height>("Height", kBarHeight, kPut),
                                        DispMember<&I::get_RowIndex>("RowIndex", kBarRowIndex, kGet),
                                        DispMember<&I::put_RowIndex>("RowIndex", kBarRowIndex, kPut),
                                        DispMember<&I::get_Protection>("Protection", kBarProtection, kGet),
                                        DispMember<&I::put_Protection>("Protection", kBarProtection, kPut),
                                        DispMember<&I::get_Controls>("Controls", kBarControls, kGet),
                                        DispMember<&I::Delete>("Delete", kBarDelete)}};
    return table;
}

// As in CommandBars::Table, the cast selects the Add with variants, here five of them before the
// result pointer, over the typed wrapper of the same name.
const SInterfaceTable &CommandBarControls::Table()
{
    using I = CommandBarControls;
    static const SInterfaceTable table{
        Iid,
        "CommandBarControls",
        false,
        {DispMember<&I::get_Count>("Count", kControlsCount, kGet),
         DispMember<&I::get_Item>("Item", kControlsItem, kGet),
         DispMember<static_cast<HRESULT (I::*)(VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, IDispatch **)>(
             &I::Add)>("Add", kControlsAdd)}};
    return table;
}

const SInterfaceTable &CommandBarControl::Table()
{
    // A plain control has no members beyond the common ones, so the list is used as it is, without
    // Join.
    static const SInterfaceTable table{Iid, "CommandBarControl", false, ControlMembers<CommandBarControl>()};
    return table;
}

// The common ids 1 to 11 are followed by 100 to 103. PasteFace is a method and carries no flag, in
// step with the Call in the button's proxy.
const SInterfaceTable &_CommandBarButton::Table()
{
    using I = _CommandBarButton;
    static const SInterfaceTable table{Iid,
                                       "_CommandBarButton",
                                       false,
                                       Join(ControlMembers<I>(),
                                            {DispMember<&I::get_Style>("Style", kStyle, kGet),
                                             DispMember<&I::put_Style>("Style", kStyle, kPut),
                                             DispMember<&I::get_State>("State", kState, kGet),
                                             DispMember<&I::put_State>("State", kState, kPut),
                                             DispMember<&I::PasteFace>("PasteFace", kPasteFace),
                                             DispMember<&I::get_Picture>("Picture", kPicture, kGet),
                                             DispMember<&I::put_Picture>("Picture", kPicture, kPut)})};
    return table;
}

// AddItem needs a cast because the typed wrappers overload it. ListCount has a getter only: the
// number of rows changes through AddItem, RemoveItem and Clear.
const SInterfaceTable &_CommandBarComboBox::Table()
{
    using I = _CommandBarComboBox;
    static const SInterfaceTable table{
        Iid,
        "_CommandBarComboBox",
        false,
        Join(ControlMembers<I>(),
             {DispMember<static_cast<HRESULT (I::*)(BSTR, VARIANT)>(&I::AddItem)>("AddItem", kAddItem),
              DispMember<&I::RemoveItem>("RemoveItem", kRemoveItem), DispMember<&I::Clear>("Clear", kClear),
              DispMember<&I::get_List>("List", kList, kGet), DispMember<&I::put_List>("List", kList, kPut),
              DispMember<&I::get_ListCount>("ListCount", kListCount, kGet),
              DispMember<&I::get_ListIndex>("ListIndex", kListIndex, kGet),
              DispMember<&I::put_ListIndex>("ListIndex", kListIndex, kPut),
              DispMember<&I::get_Text>("Text", kText, kGet), DispMember<&I::put_Text>("Text", kText, kPut),
              DispMember<&I::get_DropDownLines>("DropDownLines", kDropDownLines, kGet),
              DispMember<&I::put_DropDownLines>("DropDownLines", kDropDownLines, kPut),
              DispMember<&I::get_DropDownWidth>("DropDownWidth", kDropDownWidth, kGet),
              DispMember<&I::put_DropDownWidth>("DropDownWidth", kDropDownWidth, kPut),
              DispMember<&I::get_Width>("Width", kWidth, kGet), DispMember<&I::put_Width>("Width", kWidth, kPut)})};
    return table;
}

// The common members plus Controls, which leads to a nested CommandBarControls collection; that is
// how menus inside menus are walked.
const SInterfaceTable &CommandBarPopup::Table()
{
    using I = CommandBarPopup;
    static const SInterfaceTable table{
        Iid, "CommandBarPopup", false,
        Join(ControlMembers<I>(), {DispMember<&I::get_Controls>("Controls", kPopupControls, kGet)})};
    return table;
}

// An event table: the third value is true, where the callable interfaces pass false, and its
// entries give a name, an id and argument types instead of a member function. OnUpdate has an
// empty type list, so it carries no arguments.
const SInterfaceTable &CommandBarsEvents::Table()
{
    static const SInterfaceTable table{
        Iid, "CommandBarsEvents", true, {DispEvent("OnUpdate", DISPID_CommandBarsOnUpdate, {})}};
    return table;
}

// Click passes an object and a boolean by reference. VT_BYREF means the handler gets the address
// of the caller's variable and can write an answer into it, so the type must not be reduced to a
// plain VT_BOOL.
const SInterfaceTable &_CommandBarButtonEvents::Table()
{
    static const SInterfaceTable table{
        Iid,
        "_CommandBarButtonEvents",
        true,
        {DispEvent("Click", DISPID_CommandBarButtonClick, {VT_DISPATCH, VT_BYREF | VT_BOOL})}};
    return table;
}

// Change passes one object and nothing by reference, so a handler has no argument through which to
// answer.
const SInterfaceTable &_CommandBarComboBoxEvents::Table()
{
    static const SInterfaceTable table{
        Iid, "_CommandBarComboBoxEvents", true, {DispEvent("Change", DISPID_CommandBarComboBoxChange, {VT_DISPATCH})}};
    return table;
}

// Makes the interfaces known to the COM layer. It may be called repeatedly and from several
// threads: the first call does the work and callers that arrive meanwhile wait for it to finish.
// Should the registration throw, the flag stays unset and the next call starts again from the
// first table.
void RegisterCommandBarTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const SInterfaceTable *table :
             {&CommandBars::Table(), &CommandBar::Table(), &CommandBarControls::Table(),
              &CommandBarControl::Table(), &_CommandBarButton::Table(), &_CommandBarComboBox::Table(),
              &CommandBarPopup::Table(), &CommandBarsEvents::Table(), &_CommandBarButtonEvents::Table(),
              &_CommandBarComboBoxEvents::Table()})
            RegisterInterfaceTable(table);
        // Seven proxies stand against ten tables: the three event interfaces are left out, since
        // no class here makes calls on them. A new callable interface needs a line in both lists.
        RegisterProxyClass<CCommandBarsProxy>();
        RegisterProxyClass<CCommandBarProxy>();
        RegisterProxyClass<CCommandBarControlsProxy>();
        // The plain control has no proxy class of its own; the shared template already implements
        // all its members, so its instance for CommandBarControl is registered directly.
        RegisterProxyClass<CControlProxy<CommandBarControl>>();
        RegisterProxyClass<CCommandBarButtonProxy>();
        RegisterProxyClass<CCommandBarComboBoxProxy>();
        RegisterProxyClass<CCommandBarPopupProxy>();
    });
}

// The typed wrappers.

namespace {

using platform::com::TakeResult;

// Calls a string getter through a member pointer and returns the text with its ownership settled.
// The call is virtual, so the same helper works whether the object is a proxy or an implementation
// in this process.
template <class I> _bstr_t ReadText(I *object, HRESULT (I::*get)(BSTR *))
{
    BSTR text = nullptr;
    const HRESULT hr = (object->*get)(&text);
    // The false attaches the returned string instead of copying it, so held frees it. This has to
    // come before CheckError: if that throws, a string handed out along with a failure is still
    // released.
    _bstr_t held(text, false);
    _com_util::CheckError(hr);
    return held;
}
// Reads a property that needs no clean-up, such as a LONG. V is deduced from the getter's pointer
// type; strings and objects go through ReadText and ReadObject, because a raw value returned from
// here would have no owner.
template <class I, class V> V ReadValue(I *object, HRESULT (I::*get)(V *))
{
    // Starts at zero, so a getter that reports success without writing a result yields 0 rather
    // than an indeterminate value.
    V value{};
    _com_util::CheckError((object->*get)(&value));
    return value;
}
// Compares with VARIANT_FALSE (0) and not with VARIANT_TRUE (-1), so a getter that answers 1 for
// true is also read as true.
template <class I> bool ReadBool(I *object, HRESULT (I::*get)(VARIANT_BOOL *))
{
    return ReadValue(object, get) != VARIANT_FALSE;
}
// For getters that return an object as a bare IDispatch. The HRESULT is not checked here but goes
// to TakeResult along with the pointer, which turns the pair into a typed CComPtr<T>. T has to be
// named by the caller, as the getter's type says nothing about it.
template <class T, class I> CComPtr<T> ReadObject(I *object, HRESULT (I::*get)(IDispatch **))
{
    IDispatch *got = nullptr;
    const HRESULT hr = (object->*get)(&got);
    return TakeResult<T>(hr, got);
}
// Automation's true is -1, all bits set, while a C++ bool converts to 1; the explicit choice keeps
// a receiver that compares with VARIANT_TRUE working.
VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// The Automation way to leave out an optional argument: an error variant holding
// DISP_E_PARAMNOTFOUND. It keeps the argument's place in the list, which an empty variant would
// fill with a value of its own.
VARIANT Missing()
{
    VARIANT missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    return missing;
}
// Besides carrying the value, the VARIANT type steers overload resolution in the wrappers below:
// it selects the interface method over the typed wrapper of the same name.
VARIANT Number(LONG value)
{
    VARIANT number;
    number.vt = VT_I4;
    number.lVal = value;
    return number;
}
VARIANT Flag(bool value)
{
    VARIANT flag;
    flag.vt = VT_BOOL;
    flag.boolVal = Bool(value);
    return flag;
}

} // namespace

LONG CommandBars::GetCount() { return ReadValue(this, &CommandBars::get_Count); }
// Cannot use ReadObject, whose getter takes nothing but the result pointer, so the same steps are
// written out with the index in front. The number goes out as VT_I4, which marks a lookup by
// position rather than by name.
CComPtr<CommandBar> CommandBars::GetItem(LONG index)
{
    IDispatch *bar = nullptr;
    const HRESULT hr = get_Item(Number(index), &bar);
    return TakeResult<CommandBar>(hr, bar);
}
CComPtr<CommandBar> CommandBars::GetItem(const _bstr_t &name)
{
    VARIANT byName;
    byName.vt = VT_BSTR;
    // Only lends the string to the variant: name still owns it, so the variant must not be cleared
    // afterwards, or the string would be freed twice.
    byName.bstrVal = static_cast<BSTR>(name);
    IDispatch *bar = nullptr;
    const HRESULT hr = get_Item(byName, &bar);
    return TakeResult<CommandBar>(hr, bar);
}
CComPtr<CommandBar> CommandBars::Add(const _bstr_t &name, LONG position, bool temporary)
{
    VARIANT byName;
    byName.vt = VT_BSTR;
    byName.bstrVal = static_cast<BSTR>(name);
    IDispatch *bar = nullptr;
    // Five arguments select the interface's Add, not this wrapper. The menuBar argument is always
    // left out, and temporary is sent as a real VT_BOOL through Flag.
    const HRESULT hr = Add(byName, Number(position), Missing(), Flag(temporary), &bar);
    return TakeResult<CommandBar>(hr, bar);
}

_bstr_t CommandBar::GetName() { return ReadText(this, &CommandBar::get_Name); }
bool CommandBar::GetVisible() { return ReadBool(this, &CommandBar::get_Visible); }
// The pattern of all the Put wrappers: convert where the types differ, call the setter, and throw
// if it failed. On a normal return the setter has reported success.
void CommandBar::PutVisible(bool visible) { _com_util::CheckError(put_Visible(Bool(visible))); }
LONG CommandBar::GetPosition() { return ReadValue(this, &CommandBar::get_Position); }
void CommandBar::PutPosition(LONG position) { _com_util::CheckError(put_Position(position)); }
LONG CommandBar::GetLeft() { return ReadValue(this, &CommandBar::get_Left); }
void CommandBar::PutLeft(LONG left) { _com_util::CheckError(put_Left(left)); }
LONG CommandBar::GetTop() { return ReadValue(this, &CommandBar::get_Top); }
void CommandBar::PutTop(LONG top) { _com_util::CheckError(put_Top(top)); }
LONG CommandBar::GetWidth() { return ReadValue(this, &CommandBar::get_Width); }
void CommandBar::PutWidth(LONG width) { _com_util::CheckError(put_Width(width)); }
LONG CommandBar::GetHeight() { return ReadValue(this, &CommandBar::get_Height); }
void CommandBar::PutHeight(LONG height) { _com_util::CheckError(put_Height(height)); }
LONG CommandBar::GetRowIndex() { return ReadValue(this, &CommandBar::get_RowIndex); }
void CommandBar::PutRowIndex(LONG row) { _com_util::CheckError(put_RowIndex(row)); }
LONG CommandBar::GetProtection() { return ReadValue(this, &CommandBar::get_Protection); }
void CommandBar::PutProtection(LONG protection) { _com_util::CheckError(put_Protection(protection)); }
CComPtr<CommandBarControls> CommandBar::GetControls()
{
    return ReadObject<CommandBarControls>(this, &CommandBar::get_Controls);
}

LONG CommandBarControls::GetCount() { return ReadValue(this, &CommandBarControls::get_Count); }
// The result is typed as the general control whatever its kind; a caller that wants button or
// combo box members has to ask the object for that interface.
CComPtr<CommandBarControl> CommandBarControls::GetItem(LONG index)
{
    IDispatch *control = nullptr;
    const HRESULT hr = get_Item(Number(index), &control);
    return TakeResult<CommandBarControl>(hr, control);
}
// Id, parameter and before are left out, so the caller chooses only the kind of control and
// whether it is temporary; there is no way to give a position through this wrapper.
CComPtr<CommandBarControl> CommandBarControls::Add(LONG type, bool temporary)
{
    IDispatch *control = nullptr;
    const HRESULT hr = Add(Number(type), Missing(), Missing(), Missing(), Flag(temporary), &control);
    return TakeResult<CommandBarControl>(hr, control);
}

_bstr_t CommandBarControl::GetCaption() { return ReadText(this, &CommandBarControl::get_Caption); }
// The _bstr_t converts to its BSTR without a copy, so the setter sees a string that the caller
// still owns and that is only lent for the call.
void CommandBarControl::PutCaption(const _bstr_t &caption) { _com_util::CheckError(put_Caption(caption)); }
_bstr_t CommandBarControl::GetTag() { return ReadText(this, &CommandBarControl::get_Tag); }
void CommandBarControl::PutTag(const _bstr_t &tag) { _com_util::CheckError(put_Tag(tag)); }
_bstr_t CommandBarControl::GetTooltipText() { return ReadText(this, &CommandBarControl::get_TooltipText); }
void CommandBarControl::PutTooltipText(const _bstr_t &text) { _com_util::CheckError(put_TooltipText(text)); }
bool CommandBarControl::GetVisible() { return ReadBool(this, &CommandBarControl::get_Visible); }
void CommandBarControl::PutVisible(bool visible) { _com_util::CheckError(put_Visible(Bool(visible))); }
bool CommandBarControl::GetEnabled() { return ReadBool(this, &CommandBarControl::get_Enabled); }
void CommandBarControl::PutEnabled(bool enabled) { _com_util::CheckError(put_Enabled(Bool(enabled))); }
bool CommandBarControl::GetBeginGroup() { return ReadBool(this, &CommandBarControl::get_BeginGroup); }
void CommandBarControl::PutBeginGroup(bool begins) { _com_util::CheckError(put_BeginGroup(Bool(begins))); }
LONG CommandBarControl::GetIndex() { return ReadValue(this, &CommandBarControl::get_Index); }
LONG CommandBarControl::GetType() { return ReadValue(this, &CommandBarControl::get_Type); }
CComPtr<CommandBar> CommandBarControl::GetParent()
{
    return ReadObject<CommandBar>(this, &CommandBarControl::get_Parent);
}
// Passing Missing() selects the overload with a VARIANT; calling Delete() without an argument here
// would call this wrapper again without end.
void CommandBarControl::Delete() { _com_util::CheckError(Delete(Missing())); }

LONG _CommandBarButton::GetStyle() { return ReadValue(this, &_CommandBarButton::get_Style); }
void _CommandBarButton::PutStyle(LONG style) { _com_util::CheckError(put_Style(style)); }
LONG _CommandBarButton::GetState() { return ReadValue(this, &_CommandBarButton::get_State); }
void _CommandBarButton::PutState(LONG state) { _com_util::CheckError(put_State(state)); }
CComPtr<IPictureDisp> _CommandBarButton::GetPicture()
{
    return ReadObject<IPictureDisp>(this, &_CommandBarButton::get_Picture);
}
// IPictureDisp derives from IDispatch, so the pointer fits put_Picture as it is. No reference is
// added or released here; the caller keeps its own.
void _CommandBarButton::PutPicture(IPictureDisp *picture) { _com_util::CheckError(put_Picture(picture)); }

// Leaves the index out, so where the row goes is up to the combo box; the overload below names the
// row.
void _CommandBarComboBox::AddItem(const _bstr_t &text) { _com_util::CheckError(AddItem(text, Missing())); }
void _CommandBarComboBox::AddItem(const _bstr_t &text, LONG index)
{
    // Number() is what leads to the interface method. With the bare LONG, the best match would be
    // this very overload, and the call would recurse.
    _com_util::CheckError(AddItem(text, Number(index)));
}
// ReadText with an index: its getter type has no room for the extra argument, so the steps are
// repeated. The order matters here too, with the string attached before the check so that a throw
// cannot leak it.
_bstr_t _CommandBarComboBox::GetList(LONG index)
{
    BSTR text = nullptr;
    const HRESULT hr = get_List(index, &text);
    _bstr_t held(text, false);
    _com_util::CheckError(hr);
    return held;
}
LONG _CommandBarComboBox::GetListCount() { return ReadValue(this, &_CommandBarComboBox::get_ListCount); }
LONG _CommandBarComboBox::GetListIndex() { return ReadValue(this, &_CommandBarComboBox::get_ListIndex); }
void _CommandBarComboBox::PutListIndex(LONG index) { _com_util::CheckError(put_ListIndex(index)); }
_bstr_t _CommandBarComboBox::GetText() { return ReadText(this, &_CommandBarComboBox::get_Text); }
void _CommandBarComboBox::PutText(const _bstr_t &text) { _com_util::CheckError(put_Text(text)); }
void _CommandBarComboBox::PutDropDownLines(LONG lines) { _com_util::CheckError(put_DropDownLines(lines)); }
void _CommandBarComboBox::PutDropDownWidth(LONG width) { _com_util::CheckError(put_DropDownWidth(width)); }
LONG _CommandBarComboBox::GetWidth() { return ReadValue(this, &_CommandBarComboBox::get_Width); }
void _CommandBarComboBox::PutWidth(LONG width) { _com_util::CheckError(put_Width(width)); }

// Gives the same collection type as CommandBar::GetControls, so code that fills a bar can fill a
// popup's menu unchanged.
CComPtr<CommandBarControls> CommandBarPopup::GetControls()
{
    return ReadObject<CommandBarControls>(this, &CommandBarPopup::get_Controls);
}
