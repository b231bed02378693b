#pragma once
// The incoming-call popup control, hosted as a child window of the main window. The control
// itself is not part of this system: it is found by its class id, and this wrapper only sets
// its properties, hands it the button strip and shows or closes it through its dispatch ids.
// Its click event (dispatch id 11) reaches the parent's handler for control id 1016.
// Every call runs on the parent window's thread.

#include "platform/ole/OleInterfaces.h"
#include "platform/ole/OlePicture.h"
#include "platform/ui/Wnd.h"

#include <string>

class CPopupalertctl1 : public CWnd {
public:
    static constexpr CLSID kClassId = MakeGuid("7B39FADA-5351-4922-ADE0-B706BADF491A");
    static constexpr UINT kControlId = 1016;
    static constexpr DISPID kClickEvent = 11;
    // The style of a popup, and the bit added for a right-to-left user interface.
    static constexpr DWORD kStyle = 0x50000000u;
    static constexpr DWORD kRightToLeftStyle = 0x00400000u;

    // The control as a child of `parent`, with an empty name and rectangle; FALSE when the
    // control is not installed or cannot be made.
    BOOL Create(DWORD style, CWnd *parent);

    HRESULT PutLong(DISPID dispid, long value);
    HRESULT PutBool(DISPID dispid, bool value);
    HRESULT PutUnsigned(DISPID dispid, unsigned value);
    // The button strip, put by reference.
    HRESULT PutPicture(LPPICTUREDISP picture);
    // Shows the popup with its text; `popupId` comes back with every click.
    HRESULT ShowPopup(const std::u16string &text, const std::string &popupId);
    HRESULT ClosePopup();
};
