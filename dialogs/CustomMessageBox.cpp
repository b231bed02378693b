/*
 * Builds a dialog from a template held in code, fits the message and link to the text when the
 * dialog opens, and unfolds or folds the details on a link click. That click moves OK, shows or
 * hides the separator and the details, and resizes the window by the same amount both ways. The
 * hover state, kept between cursor messages, decides when the link's underline is taken off.
 */
#include "dialogs/CustomMessageBox.h"

#include "core/ResourceLoader.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/DC.h"
#include "platform/ui/DataExchange.h"

namespace {

constexpr int kMoreString = 10130;
constexpr int kHideString = 10131;
// Messages up to this many characters are set narrower than their text; longer ones keep the
// control's width. The link stands this far right of the message.
constexpr std::size_t kShortMessage = 100;
constexpr int kLinkGap = 55;
// Space between OK and the details, above or below them.
constexpr int kButtonGap = 10;

constexpr DWORD kTab = WS_VISIBLE | WS_TABSTOP;

// Collapsed, OK stands 10 above the details and the window ends just below OK; expanded, the
// window grows by OK's height and twice the gap to take the details.
const SDialogTemplate kTemplate{
    CCustomMessageBox::IDD,
    "Title",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
    {0, 0, 260, 66},
    "MS Shell Dlg",
    8,
    {{"Button", IDOK, "OK", kTab | BS_DEFPUSHBUTTON, {105, 40, 155, 56}},
     {"Static", CCustomMessageBox::kMessageId, "Static", WS_VISIBLE | SS_LEFT, {35, 7, 200, 36}},
     {"Static", CCustomMessageBox::kLinkId, "Static", WS_VISIBLE | SS_NOTIFY, {205, 7, 253, 17}},
     {"Static", CCustomMessageBox::kPictureId, "", WS_VISIBLE | SS_BITMAP, {7, 7, 28, 28}},
     {"Static", CCustomMessageBox::kSeparatorId, "", SS_ETCHEDHORZ, {7, 59, 253, 60}},
     {"Static", CCustomMessageBox::kDetailsId, "Static", SS_LEFT, {7, 62, 253, 70}}}};

int Width(const RECT &rect) { return rect.right - rect.left; }
int Height(const RECT &rect) { return rect.bottom - rect.top; }

} // namespace

CCustomMessageBox::CCustomMessageBox() : CCustomMessageBox("", "", "", "") {}

CCustomMessageBox::CCustomMessageBox(const std::string &message, const std::string &caption,
                                     const std::string &linkText, const std::string &details)
    : CDialog(IDD), m_message(message), m_caption(caption), m_linkText(linkText), m_details(details)
{
    // The template is registered under IDD before the dialog can be opened, and its static storage
    // keeps the pointer valid after this box is gone.
    RegisterDialogTemplate(AfxGetResourceHandle(), &kTemplate);
    OnMessage(WM_CTLCOLORSTATIC, [this](WPARAM wParam, LPARAM lParam) { return OnCtlColorStatic(wParam, lParam); });
    OnMessage(WM_SETCURSOR, [this](WPARAM wParam, LPARAM lParam) { return OnSetCursor(wParam, lParam); });
    OnCommand(kLinkId, [this] { OnLinkClicked(); }, STN_CLICKED);
}

CCustomMessageBox::~CCustomMessageBox()
{
    if (m_linkCursor)
        DestroyCursor(m_linkCursor);
}

void CCustomMessageBox::DoDataExchange(CDataExchange *dx) { DDX_Control(dx, kLinkId, m_link); }

BOOL CCustomMessageBox::OnInitDialog()
{
    CDialog::OnInitDialog();
    PlaceMessageAndLink();
    SetWindowText(m_caption);
    SetDlgItemText(kMessageId, m_message);
    SetDlgItemText(kDetailsId, "Details: " + m_details);
    // The static control borrows the bitmap handle, so m_picture must live as long as the window.
    if (m_picture.LoadBitmap(kPictureBitmap))
        ::SendMessage(::GetDlgItem(m_hWnd, kPictureId), STM_SETIMAGE, 0, reinterpret_cast<LPARAM>(HBITMAP(m_picture)));
    return TRUE;
}

RECT CCustomMessageBox::ClientRectOf(int id) const
{
    RECT rect;
    ::GetWindowRect(::GetDlgItem(m_hWnd, id), &rect);
    // MoveWindow takes a child's place in the parent's client coordinates, while GetWindowRect
    // answers in screen coordinates.
    ScreenToClient(&rect);
    return rect;
}

void CCustomMessageBox::PlaceMessageAndLink()
{
    const HWND message = ::GetDlgItem(m_hWnd, kMessageId);
    const RECT messageRect = ClientRectOf(kMessageId);
    int width = 0;
    {
        CClientDC dc(this);
        width = dc.GetTextExtent(m_message).cx;
    }
    if (m_message.size() <= kShortMessage) {
        // Cutting a quarter makes the text wrap onto further lines: a 200 pixel text gets 150
        // pixels, and the link's left edge goes to 150 + 55 = 205.
        width -= width * 25 / 100;
        ::MoveWindow(message, messageRect.left, messageRect.top, width, Height(messageRect), TRUE);
    } else {
        // The gap counts twice for a long message: a 300 pixel control gives 355 here and puts the
        // link at 410.
        width = Width(messageRect) + kLinkGap;
    }
    // Without link text no cursor is loaded, and OnSetCursor passes its messages on untouched.
    if (m_linkText.empty()) {
        m_link.ShowWindow(SW_HIDE);
        return;
    }
    if (!m_linkCursor)
        m_linkCursor = LoadCursor(nullptr, IDC_ARROW);
    m_link.SetWindowText(m_linkText);
    const RECT linkRect = ClientRectOf(kLinkId);
    ::MoveWindow(m_link, width + kLinkGap, messageRect.top, Width(linkRect), Height(messageRect), TRUE);
}

LRESULT CCustomMessageBox::OnCtlColorStatic(WPARAM wParam, LPARAM lParam)
{
    // The default handling runs first because it supplies the brush and may set colours itself;
    // the link's colour then overrides. A COLORREF is 0x00BBGGRR, so 0xFF0000 is blue.
    const LRESULT brush = DefWindowProc(WM_CTLCOLORSTATIC, wParam, lParam);
    if (reinterpret_cast<HWND>(lParam) == m_link.m_hWnd)
        ::SetTextColor(reinterpret_cast<HDC>(wParam), 0xFF0000);
    return brush;
}

LRESULT CCustomMessageBox::OnSetCursor(WPARAM wParam, LPARAM lParam)
{
    if (m_linkText.empty())
        return DefWindowProc(WM_SETCURSOR, wParam, lParam);
    if (reinterpret_cast<HWND>(wParam) == m_link.m_hWnd && m_linkCursor) {
        SetCursor(m_linkCursor);
        m_hovering = 1;
        SetLinkUnderline(true);
        return TRUE;
    }
    // The flag limits the font change to the first message after the pointer leaves the link.
    if (m_hovering) {
        m_hovering = 0;
        SetLinkUnderline(false);
    }
    return DefWindowProc(WM_SETCURSOR, wParam, lParam);
}

void CCustomMessageBox::SetLinkUnderline(bool underline)
{
    if (!m_hWnd || !m_link.m_hWnd)
        return;
    LOGFONT font = LogFontOf(reinterpret_cast<HFONT>(m_link.SendMessage(WM_GETFONT)));
    font.lfUnderline = underline ? TRUE : FALSE;
    // The current font may be m_linkFont itself, so its description is copied above before the
    // object is deleted.
    m_linkFont.DeleteObject();
    m_linkFont.CreateFontIndirect(&font);
    m_link.SetFont(&m_linkFont, TRUE);
}

void CCustomMessageBox::OnLinkClicked()
{
    const HWND ok = ::GetDlgItem(m_hWnd, IDOK);
    const RECT okRect = ClientRectOf(IDOK);
    const RECT detailsRect = ClientRectOf(kDetailsId);
    const int growth = Height(okRect) + 2 * kButtonGap;
    const bool expand = !m_expanded;
    // With details from 100 to 113 and OK 26 high, expanding puts OK at 123 and collapsing at 100
    // - 10 - 26 = 64. The window then changes by 26 + 20 = 46.
    const int okTop = expand ? detailsRect.bottom + kButtonGap : detailsRect.top - kButtonGap - Height(okRect);
    ::MoveWindow(ok, okRect.left, okTop, Width(okRect), Height(okRect), TRUE);
    const int show = expand ? SW_SHOW : SW_HIDE;
    ::ShowWindow(::GetDlgItem(m_hWnd, kSeparatorId), show);
    ::ShowWindow(::GetDlgItem(m_hWnd, kDetailsId), show);
    // From the first click on, the link shows these resource strings in place of the constructor's
    // text.
    m_link.SetWindowText(ResourceLoader::GetString(expand ? kHideString : kMoreString));
    RECT window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, Width(window), Height(window) + (expand ? growth : -growth),
                 SWP_NOMOVE | SWP_NOZORDER);
    m_expanded = expand ? 1 : 0;
}
