#pragma once
// The project's one incoming-call popup control, for tests only (the product registers none): an
// in-process library (qx_popup_control) with the popup control's class id and exactly the
// members the popups call. It records every call it receives, in order, with the argument types
// as they arrived; reads a picture put by reference through its bitmap handle and through
// SaveAsFile; and, through IPopupControlTest, raises the click event 11 (popup id, button,
// shift, x, y) on its default event interface. RegisterPopupControl registers it in the
// calling test's registry, as an installer runs DllRegisterServer.
//
// A driver outside the hosting process reads what the popups show through the stand-in files
// "popup" (hosts/standin): while the switches hold kPopupRecordSwitch, every control appends to
// the record "shown <popup id>: <text, its lines joined by " / ">" when it shows its popup and
// "closed <popup id>" when it closes it.

#include "platform/ole/OleInterfaces.h"
#include "platform/ui/BitmapPixels.h"

#include <string>
#include <vector>

inline constexpr CLSID CLSID_PopupControl = MakeGuid("7B39FADA-5351-4922-ADE0-B706BADF491A");
// The control's default event dispinterface.
inline constexpr IID DIID_PopupControlEvents = MakeGuid("5C0F7E21-93B4-4A0D-8E6A-2F1B7C4D9E10");
constexpr DISPID DISPID_PopupClick = 11;

inline constexpr const char *kPopupStandInFiles = "popup";
inline constexpr const char *kPopupRecordSwitch = "record popups";

// One call the control received: DISPATCH_METHOD, DISPATCH_PROPERTYPUT or
// DISPATCH_PROPERTYPUTREF; the arguments in declaration order, each with its type as received and
// its value as text (numbers in decimal, texts as UTF-8, "true"/"false", "object" or "null").
struct SPopupCall {
    WORD kind = 0;
    DISPID dispid = 0;
    std::vector<VARTYPE> types;
    std::vector<std::string> values;
};

// The last picture put by reference, as the control sees it.
struct SPopupPicture {
    short type = 0;
    LONG himetricWidth = 0;
    LONG himetricHeight = 0;
    SPixels fromHandle; // the pixels of the bitmap behind the picture's Handle
    SPixels fromFile;   // the pixels of the BMP written by the picture's SaveAsFile
};

// The control's test interface (in process only).
struct IPopupControlTest : IUnknown {
    static constexpr IID Iid = MakeGuid("5C0F7E21-93B4-4A0D-8E6A-2F1B7C4D9E11");
    virtual std::vector<SPopupCall> Calls() = 0;
    // The OLE calls of the container, in order: "SetClientSite", "DoVerb -5", "Close",
    // "SetClientSite null".
    virtual std::vector<std::string> OleCalls() = 0;
    // False when no picture was put, or it cannot be read.
    virtual bool Picture(SPopupPicture *picture) = 0;
    // Raises event 11 with the popup id, pointers to the button and shift state, and pointers to
    // x and y in picture pixels; the HRESULT of the sink (S_OK when none is advised).
    virtual HRESULT Click(const std::string &popupId, short button, short shift, float x, float y) = 0;
};

// Registers the control's library (per user, in the current state root).
HRESULT RegisterPopupControl();
HRESULT UnregisterPopupControl();
