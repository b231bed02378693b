#pragma once
// One incoming-call popup: the call it belongs to, the caller's contact, its own buttons (each
// with its enabled flag and place in the strip) and the hosted popup control. It is prepared on
// the controller's thread (CCallPopupManager::CreatePopup) and created, shown, closed and deleted
// on the main window's thread; deleting it destroys the control's window.

#include "server_process/Popupalertctl1.h"

#include "connection/UserProfile.h"
#include "core/QXContact.h"

#include "platform/image/Gdiplus.h"
#include "platform/ole/PictureHolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The two images of one popup button, loaded once and shared by every popup.
struct SPopupButtonImages {
    int index = -1;
    std::unique_ptr<Gdiplus::Bitmap> enabled;
    std::unique_ptr<Gdiplus::Bitmap> disabled;
};

// One button of one popup. Each popup keeps its own flag and place, so popups shown at the same
// time never change each other's buttons.
struct SPopupButton {
    const SPopupButtonImages *images = nullptr;
    bool enabled = true;
    RECT rect{};
};

// Numeric character references ("&#" decimal digits ";", 4 to 8 characters, value at least 1)
// become the UTF-16 unit of their value's low 16 bits; anything else is kept as it is.
std::u16string DecodeHtmlEntities(const std::u16string &text);

class CCallPopup {
public:
    // The longest caller name shown whole, in UTF-16 units; a longer one is cut between two
    // characters and marked with "...".
    static constexpr std::size_t kMaxNameLength = 20;

    // `background` stays the caller's; `serial` tells this popup from any other, even one that
    // later gets the same address.
    CCallPopup(int personality, const CQXContact &contact, const std::string &callId, CWnd *parent,
               Gdiplus::Bitmap *background, const SUserProfile &profile, std::uint64_t serial);
    CCallPopup(const CCallPopup &) = delete;
    CCallPopup &operator=(const CCallPopup &) = delete;

    // Appends a button in `rect`: buttons are hit-tested in the order they were appended.
    void AppendButton(const SPopupButtonImages &images, bool enabled, const RECT &rect);

    // Window thread: the control with its properties and button strip, and the text. False when
    // there is no parent or the control cannot be made (logged).
    bool Create();
    void Show();
    void Close();
    // The index of the first button whose rectangle holds the point (right and bottom edges
    // excluded); -1 when none does.
    int HitTest(int x, int y) const;
    // False for an index this popup has no button for.
    bool IsButtonEnabled(int index) const;

    CQXContact GetContact() const { return m_contact; }
    SUserProfile GetUserProfile() const { return m_profile; }
    int GetPersonality() const { return m_personality; }
    const std::string &GetCallId() const { return m_callId; }
    std::uint64_t GetSerial() const { return m_serial; }
    const std::u16string &GetText() const { return m_text; }
    // The hosted control; null before Create.
    CPopupalertctl1 *GetControl() const { return m_control.get(); }

private:
    void SetProperties();
    // The background with every button's image at its place, as a picture for the control; null
    // when there is no background or nothing could be drawn.
    LPPICTUREDISP ComposePicture();
    std::u16string BuildText() const;

    const std::string m_callId;
    const int m_personality;
    const CQXContact m_contact;
    const SUserProfile m_profile;
    const std::uint64_t m_serial;
    CWnd *const m_parent;
    Gdiplus::Bitmap *const m_background;
    std::vector<SPopupButton> m_buttons;
    CPictureHolder m_picture;
    std::unique_ptr<CPopupalertctl1> m_control;
    std::u16string m_text;
};
