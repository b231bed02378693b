/*
 * Prepares and drives the popup control that announces a call: it draws the button strip into one
 * picture, builds the text beside it and tells which button lies under a point. Buttons have to be
 * appended before Create, because Create paints them into the picture and hands that to the
 * control once. The same button list later answers the hit tests, so the painted and the clickable
 * areas agree. Show and Close act only after Create has succeeded, and do nothing otherwise.
 */
#include "server_process/CallPopup.h"

#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"
#include "core/ResourceLoader.h"

#include "platform/ui/BitmapPixels.h"
#include "platform/ui/DeviceContext.h"
#include "platform/win/TextConversion.h"
#include "platform/win/UnicodeText.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char *kClass = "CCallPopup";
constexpr int kOutgoingCallString = 10079;
constexpr int kIncomingCallString = 10063;
constexpr int kNumberWithheldString = 138;
constexpr int kOutgoing = 1;

// The control's properties, set in this order when the popup is created. Their meaning is the
// control's own (colours, flags, timings); the width and height are the button strip's.
enum class EValue { Long, Bool, Unsigned, StripWidth, StripHeight };
// One row of the table below. The kind picks the setter in SetProperties; for the two strip kinds
// the value is ignored and the background's size is used.
struct SPopupProperty {
    DISPID dispid;
    EValue kind;
    unsigned value;
};
constexpr SPopupProperty kProperties[] = {
    {0x6803001C, EValue::Long, 0},        {0x68030016, EValue::Bool, 1},
    {0x6803001E, EValue::Bool, 0},        {0x68030001, EValue::Unsigned, 0x344348},
    {0x68030004, EValue::Unsigned, 0xFFFFFF}, {0x68030018, EValue::Long, 7},
    {0x6803000B, EValue::Long, 0},        {0x6803001D, EValue::Bool, 0},
    {0x6803000A, EValue::StripWidth, 0},  {0x68030009, EValue::StripHeight, 0},
};

// Expects a candidate that starts with "&#" and ends with ";", and checks only the length and what
// lies between. The sizes 4 to 8 allow one to five digits.
bool IsDecimalReference(std::u16string_view candidate)
{
    // "&#" digits ";"
    if (candidate.size() < 4 || candidate.size() > 8)
        return false;
    // Removes two characters in front and one behind: "&#233;" has 6, which leaves the 3 digits.
    const std::u16string_view digits = candidate.substr(2, candidate.size() - 3);
    return std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

// Replaces decimal references by their character: "&#1078;" becomes U+0436. Named and hexadecimal
// references stay as they are. Only the source is searched, never the output, so "&#38;#65;" gives
// the text "&#65;" and is not decoded a second time.
std::u16string DecodeHtmlEntities(const std::u16string &text)
{
    std::u16string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t start = text.find(u"&#", at);
        if (start == std::u16string::npos)
            break;
        out.append(text, at, start - at);
        const std::size_t end = text.find(u';', start + 2);
        if (end == std::u16string::npos) {
            // No semicolon follows any more, so the remainder is copied unchanged by the append
            // after the loop.
            at = start;
            break;
        }
        const std::u16string_view candidate = std::u16string_view(text).substr(start, end - start + 1);
        unsigned long value = 0;
        if (IsDecimalReference(candidate)) {
            for (char16_t digit : candidate.substr(2, candidate.size() - 3))
                value = value * 10 + static_cast<unsigned long>(digit - u'0');
        }
        // Zero means that the candidate was no decimal reference or was "&#0;"; either way it is
        // copied literally.
        if (value >= 1)
            out.push_back(static_cast<char16_t>(value & 0xFFFF));
        else
            out.append(candidate);
        at = end + 1;
    }
    out.append(text, at);
    return out;
}

CCallPopup::CCallPopup(int personality, const CQXContact &contact, const std::string &callId, CWnd *parent,
                       Gdiplus::Bitmap *background, const SUserProfile &profile, std::uint64_t serial)
    : m_callId(callId), m_personality(personality), m_contact(contact), m_profile(profile), m_serial(serial),
      m_parent(parent), m_background(background)
{
}

void CCallPopup::AppendButton(const SPopupButtonImages &images, bool enabled, const RECT &rect)
{
    // Keeps the address of the images, not a copy, so they must outlive the use of this popup:
    // painting reads the bitmaps, and the hit tests read the index.
    m_buttons.push_back(SPopupButton{&images, enabled, rect});
}

bool CCallPopup::Create()
{
    if (m_parent == nullptr)
        return false;
    DWORD style = CPopupalertctl1::kStyle;
    if (IsRtlSupported() == 1 && GetLanguageCode() == "ar_custom")
        style |= CPopupalertctl1::kRightToLeftStyle;
    auto control = std::make_unique<CPopupalertctl1>();
    if (!control->Create(style, m_parent)) {
        // Without the control the call goes on; it only shows no popup.
        LogErrorEntry(LOG_ERROR, static_cast<int>(GetLastError()), kClass, "Create",
                      "The incoming-call popup control could not be created; no popup is shown for call " +
                          m_callId);
        return false;
    }
    // Set only once the control window exists; Show and Close rely on this to tell whether there
    // is a popup.
    m_control = std::move(control);
    SetProperties();
    // Without a picture the popup is still created. The reference ComposePicture returns belongs
    // to this method, which releases it after handing the picture over.
    if (LPPICTUREDISP picture = ComposePicture()) {
        m_control->PutPicture(picture);
        picture->Release();
    }
    // Built once here, so each Show displays the same text.
    m_text = BuildText();
    return true;
}

void CCallPopup::SetProperties()
{
    // Without a background both sizes are 0, and ComposePicture gives no picture either.
    const long width = m_background ? static_cast<long>(m_background->GetWidth()) : 0;
    const long height = m_background ? static_cast<long>(m_background->GetHeight()) : 0;
    for (const SPopupProperty &property : kProperties) {
        switch (property.kind) {
        case EValue::Long:
            m_control->PutLong(property.dispid, static_cast<long>(property.value));
            break;
        case EValue::Bool:
            m_control->PutBool(property.dispid, property.value != 0);
            break;
        case EValue::Unsigned:
            m_control->PutUnsigned(property.dispid, property.value);
            break;
        case EValue::StripWidth:
            m_control->PutLong(property.dispid, width);
            break;
        case EValue::StripHeight:
            m_control->PutLong(property.dispid, height);
            break;
        }
    }
}

// Draws the background and then the buttons over it, at its full pixel size, so button rectangles
// count from the background's top left corner.
LPPICTUREDISP CCallPopup::ComposePicture()
{
    if (m_background == nullptr)
        return nullptr;
    const int width = static_cast<int>(m_background->GetWidth());
    const int height = static_cast<int>(m_background->GetHeight());
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    {
        // The inner scope ends the Graphics object before the bitmap is taken out of the device
        // context and the context is deleted.
        Gdiplus::Graphics graphics(memory);
        graphics.DrawImage(m_background, 0, 0, width, height);
        for (const SPopupButton &button : m_buttons) {
            // A missing image leaves the background visible at that place, but the button still
            // counts in HitTest.
            Gdiplus::Bitmap *image = button.enabled ? button.images->enabled.get() : button.images->disabled.get();
            if (image != nullptr)
                graphics.DrawImage(image, button.rect.left, button.rect.top, button.rect.right - button.rect.left,
                                   button.rect.bottom - button.rect.top);
        }
    }
    // A bitmap must not stay selected in a device context when it is handed on or deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // The picture takes the bitmap over.
    if (bitmap == nullptr || !m_picture.CreateFromBitmap(bitmap, nullptr, TRUE)) {
        // Ownership passes only on success, so a failed transfer leaves the bitmap to be deleted
        // here.
        if (bitmap != nullptr)
            DeleteObject(bitmap);
        return nullptr;
    }
    return m_picture.GetPictureDispatch();
}

// Gives the heading, then the name with the category in brackets, then the number. With neither
// name nor category the number moves up to the second line and a line feed follows it, so the text
// has two line feeds of its own in both cases.
std::u16string CCallPopup::BuildText() const
{
    // Any personality other than kOutgoing is announced as an incoming call.
    const int direction = m_personality == kOutgoing ? kOutgoingCallString : kIncomingCallString;
    std::u16string text = Utf8ToUtf16(ResourceLoader::GetString(direction)) + u":\n";
    std::u16string name = m_contact.GetFullName();
    if (!name.empty()) {
        // Decoded before it is measured, so a reference counts as one character and the cut cannot
        // fall inside it. The dots are added after the cut and are not counted in the limit.
        name = DecodeHtmlEntities(name);
        if (name.size() > kMaxNameLength)
            name = CutAtCharacterBoundary(std::move(name), kMaxNameLength) + u"...";
        text += name;
    }
    const std::u16string category = m_contact.GetAttributeBstr("CallCategory");
    if (!category.empty())
        text += u" (" + category + u")";
    const bool named = !name.empty() || !category.empty();
    if (named)
        text += u"\n";
    const std::u16string number = m_contact.GetAttributeBstr("DefaultPhone");
    text += number.empty() ? Utf8ToUtf16(ResourceLoader::GetString(kNumberWithheldString)) : number;
    if (!named)
        text += u"\n";
    return text;
}

void CCallPopup::Show()
{
    if (m_control)
        m_control->ShowPopup(m_text, m_callId);
}

void CCallPopup::Close()
{
    if (m_control)
        m_control->ClosePopup();
}

// Returns the index stored with the button's images, not its position in the list, or -1 for a
// miss. Disabled buttons are found too; IsButtonEnabled tells them apart.
int CCallPopup::HitTest(int x, int y) const
{
    for (const SPopupButton &button : m_buttons)
        if (x >= button.rect.left && x < button.rect.right && y >= button.rect.top && y < button.rect.bottom)
            return button.images->index;
    return -1;
}

bool CCallPopup::IsButtonEnabled(int index) const
{
    for (const SPopupButton &button : m_buttons)
        if (button.images->index == index)
            return button.enabled;
    // An index that no button has counts as disabled.
    return false;
}
