/*
 * Creates the toolbar control, fills it with buttons and ties it to the browser and its rebar.
 * Both ways of adding a button turn the caption into a string index and meet in AddButtonRecord,
 * which loads the image and inserts the button. Loaded bitmaps share one array and the count
 * m_nBitmaps, until DeleteBitmaps empties it. Later changes of image, text or width go through
 * SetButtonInfoAndRedraw. HookRebar walks up from the toolbar's window, so that window must
 * already have been created inside the browser's.
 */
#include "ie_toolbars/common/K31Toolbar.h"

#include "core/LanguageAndLogSettings.h"

#include "platform/ole/ControlContainer.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/ui/WindowQueries.h"
#include "platform/win/Bstr.h"
#include "platform/win/FileVersion.h"
#include "platform/win/TextConversion.h"

#include <array>
#include <cstdio>

namespace {

constexpr DWORD kToolbarStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | TBSTYLE_TRANSPARENT | TBSTYLE_LIST |
                                TBSTYLE_FLAT | TBSTYLE_WRAPABLE | TBSTYLE_TOOLTIPS | CCS_NODIVIDER |
                                CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_TOP;
constexpr DWORD kToolbarExtendedStyle = TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS;
constexpr const char *kBrowserProgram = "C:\\Program Files\\Internet Explorer\\iexplore.exe";

// A narrow caption as the toolbar takes it: at most kMaxTextCaption bytes, cut before a character
// that does not fit whole, ended by two zeros.
using SNarrowCaption = std::array<char, CK31Toolbar::kMaxTextCaption + 2>;
SNarrowCaption NarrowCaption(const std::string &text)
{
    SNarrowCaption buffer{};
    // The buffer has 256 zeroed bytes and the copy is given 255, so the last byte stays zero. The
    // control reads added strings as a list that an empty string ends, hence the second zero.
    CopyWholeCharacters(text, buffer.data(), buffer.size() - 1);
    return buffer;
}

void RedrawNow(HWND hwnd) { ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

} // namespace

UINT CK31Toolbar::CreateToolbarMessage()
{
    // Windows returns the same number for the same name throughout the session, so registering
    // once per process is enough.
    static const UINT message = RegisterWindowMessage("CK31Toolbar::sm_uiCreateToolbarMsgID");
    return message;
}

CK31Toolbar::CK31Toolbar()
{
    OnMessage(CreateToolbarMessage(), [this](WPARAM, LPARAM) {
        ConnectToolbar();
        return LRESULT(0);
    });
    OnMessage(WM_SIZE, [this](WPARAM wParam, LPARAM lParam) {
        // The control lays itself out for the new size first; the repaint then shows the final
        // layout.
        const LRESULT result = DefWindowProc(WM_SIZE, wParam, lParam);
        RedrawNow(m_hWnd);
        return result;
    });
}

CK31Toolbar::~CK31Toolbar()
{
    // The reflector is a member of this object, so a rebar that outlives the toolbar must stop
    // sending its messages there. A rebar already destroyed needs nothing.
    if (m_bRebarHooked && IsWindow(m_rebarReflector.m_hWnd))
        m_rebarReflector.UnsubclassWindow();
}

LRESULT CK31Toolbar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The flag changes before the message is handled, so code run by WM_DESTROY already sees the
    // window as gone, and a window created again starts with the flag cleared.
    if (message == WM_NCCREATE)
        m_windowGone = false;
    else if (message == WM_DESTROY)
        m_windowGone = true;
    return Handle([&] { return CToolBarCtrl::WindowProc(message, wParam, lParam); }, LRESULT(0));
}

BOOL CK31Toolbar::PreCreateWindow(CREATESTRUCT &create)
{
    if (!CToolBarCtrl::PreCreateWindow(create))
        return FALSE;
    // The mirrored layout is part of the creation styles, so m_rtl and the language must be set
    // before CreateToolbarWindow is called.
    if (m_rtl == 1 && GetLanguageCode() == "ar_custom")
        create.dwExStyle |= WS_EX_LAYOUTRTL;
    return TRUE;
}

BOOL CK31Toolbar::CreateToolbarWindow(const RECT &rect, CWnd *parent, UINT id)
{
    AfxEnableControlContainer();
    if (!Create(kToolbarStyle, rect, parent, id))
        return FALSE;
    SetExtendedStyle(kToolbarExtendedStyle);
    SetBitmapSize(SIZE{16, 16});
    // The buttons are built once the band's siting has returned.
    PostMessage(CreateToolbarMessage(), 0, 0);
    return TRUE;
}

int CK31Toolbar::AddButton(int command, int bitmapId, UINT stringId, BYTE style, bool separatorAfter,
                           bool enabled, bool showCaption)
{
    // An index of -1 stands for no caption and stays so when stringId is 0.
    INT_PTR stringIndex = -1;
    if (stringId != 0) {
        if (showCaption)
            style |= BTNS_SHOWTEXT;
        // LoadStringW gets room for 254 characters, its terminator included, so at most 253 are
        // text. The array holds 255, which leaves a second zero to end the string list even after
        // the longest caption. A string that is not found leaves the caption empty.
        std::array<WCHAR, kMaxStringIdCaption + 2> caption{};
        LoadStringW(m_hResourceModule, stringId, caption.data(), kMaxStringIdCaption + 1);
        stringIndex = SendMessage(TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(caption.data()));
    }
    return AddButtonRecord(command, bitmapId, stringIndex, style, separatorAfter, enabled);
}

int CK31Toolbar::AddTextButton(int command, int bitmapId, const std::string &caption, BYTE style,
                               bool separatorAfter, bool enabled, bool showCaption)
{
    INT_PTR stringIndex = -1;
    if (!caption.empty()) {
        if (showCaption)
            style |= BTNS_SHOWTEXT;
        // The control copies the string while handling the message, so a local buffer is enough.
        const SNarrowCaption text = NarrowCaption(caption);
        stringIndex = SendMessage(TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(text.data()));
    }
    return AddButtonRecord(command, bitmapId, stringIndex, style, separatorAfter, enabled);
}

int CK31Toolbar::AddButtonRecord(int command, int bitmapId, INT_PTR stringIndex, BYTE style, bool separatorAfter,
                                 bool enabled)
{
    TBBUTTON button;
    button.iBitmap = bitmapId != 0 ? AddBitmapResource(bitmapId) : I_IMAGENONE;
    button.idCommand = command;
    button.fsState = enabled ? TBSTATE_ENABLED : 0;
    // Autosizing lets each button's width follow its own caption and image.
    button.fsStyle = style | BTNS_AUTOSIZE;
    button.dwData = 0;
    button.iString = stringIndex;
    AddButtons(1, &button);
    if (separatorAfter) {
        TBBUTTON separator = button;
        separator.fsStyle = BTNS_SEP;
        separator.iBitmap = -1;
        AddButtons(1, &separator);
    }
    // The index is asked for by command, since separators take up indexes as well.
    return CommandToIndex(static_cast<UINT>(command));
}

int CK31Toolbar::AddBitmapResource(int bitmapId)
{
    // This check protects the array: AddLoadedBitmap takes the next slot without testing the
    // limit, so each caller must test it first.
    if (m_nBitmaps >= kMaxBitmaps)
        return -1;
    // Images come from the module AfxGetInstanceHandle names, while AddButton takes its captions
    // from m_hResourceModule.
    return AddLoadedBitmap(static_cast<HBITMAP>(::LoadImage(AfxGetInstanceHandle(),
                                                             MAKEINTRESOURCE(static_cast<WORD>(bitmapId)),
                                                             IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS)));
}

int CK31Toolbar::AddBitmapFile(const std::string &path)
{
    if (path.empty() || m_nBitmaps >= kMaxBitmaps)
        return -1;
    return AddLoadedBitmap(static_cast<HBITMAP>(
        ::LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_LOADMAP3DCOLORS)));
}

int CK31Toolbar::AddLoadedBitmap(HBITMAP bitmap)
{
    auto &slot = m_bitmaps[m_nBitmaps++];
    slot = std::make_unique<CBitmap>();
    // The slot owns the handle from here on and keeps the bitmap alive after it is added, until
    // DeleteBitmaps or destruction.
    slot->Attach(bitmap);
    return AddBitmap(1, slot.get());
}

void CK31Toolbar::DeleteBitmaps()
{
    // Slots are filled from 0 without gaps, so the count covers every loaded bitmap. Resetting it
    // makes the full limit available again.
    for (int i = 0; i < m_nBitmaps; ++i)
        m_bitmaps[i].reset();
    m_nBitmaps = 0;
}

void CK31Toolbar::SetButtonInfoAndRedraw(int command, TBBUTTONINFO &info)
{
    // Callers fill in dwMask and the field it names; the control ignores the others, so they may
    // stay unset. The size tells the control which layout of the structure it receives.
    info.cbSize = kToolbarButtonInfoSize32;
    SetButtonInfo(command, &info);
    RedrawNow(m_hWnd);
}

void CK31Toolbar::SetButtonImage(int command, int image)
{
    TBBUTTONINFO info;
    info.dwMask = TBIF_IMAGE;
    info.iImage = image;
    SetButtonInfoAndRedraw(command, info);
}

void CK31Toolbar::SetButtonText(int command, const std::string &text)
{
    SNarrowCaption caption = NarrowCaption(text);
    TBBUTTONINFO info;
    info.dwMask = TBIF_TEXT;
    // The control takes a pointer to writable text, and the local buffer lives until the call has
    // returned.
    info.pszText = caption.data();
    SetButtonInfoAndRedraw(command, info);
}

void CK31Toolbar::SetButtonWidth(int command, int width)
{
    TBBUTTONINFO info;
    info.dwMask = TBIF_SIZE;
    // The field is 16 bits wide, so a larger width loses its upper bits: 65546 would become 10.
    info.cx = static_cast<WORD>(width);
    SetButtonInfoAndRedraw(command, info);
}

bool CK31Toolbar::HookRebar()
{
    for (HWND parent = ::GetParent(m_hWnd); parent; parent = ::GetParent(parent)) {
        char className[256] = {};
        GetClassName(parent, className, sizeof className);
        if (std::string(className) != REBARCLASSNAME)
            continue;
        // A repeated call still finds the rebar and returns true but does not subclass it again,
        // which would stack the reflector on itself.
        if (!m_bRebarHooked) {
            // The owner is set first, so the reflector has one as soon as the rebar's messages
            // start to arrive.
            m_rebarReflector.SetOwner(this);
            m_rebarReflector.SubclassWindow(parent);
        }
        m_bRebarHooked = true;
        return true;
    }
    return false;
}

void CK31Toolbar::Navigate(const std::string &url)
{
    if (url.empty() || !m_pBrowser)
        return;
    // The BSTR belongs to this method and is freed after the call, whose result is not reported.
    // The empty variants stand for the optional flags, frame, post data and headers.
    BSTR address = Utf8ToBstr(url);
    VARIANT none;
    VariantInit(&none);
    m_pBrowser->Navigate(address, &none, &none, &none, &none);
    SysFreeString(address);
}

std::string CK31Toolbar::GetInternetExplorerVersion()
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(kBrowserProgram, &handle);
    if (size == 0)
        return "unknown";
    std::vector<BYTE> record(size);
    void *value = nullptr;
    UINT length = 0;
    // The root block must be at least as long as the structure read from it. value points into
    // record, so record has to outlive its use.
    if (!GetFileVersionInfoA(kBrowserProgram, handle, size, record.data()) ||
        !VerQueryValueA(record.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return "unknown";
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    char text[64];
    // Each 32-bit half packs two numbers, high word first: 0x000B0000 and 0x4A610001 give
    // "11.0.19041.1".
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                  HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    return text;
}
