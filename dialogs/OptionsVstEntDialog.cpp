/*
 * Extends the generic options dialog with this product's pages, tree images and window icon.
 * OnInitDialog prepares the image list and attaches it to the tree; InitPages then adds the nodes,
 * which refer to those images by index, so the window has to exist before InitPages runs.
 * Afterwards SelectPage and GetSelectedPage translate between the public page numbers and the
 * tree's nodes, and the two change handlers pass a small edit of the configuration to
 * ReloadConfig. Pictures are looked for as configuration files first and as built-in resources
 * second.
 */
#include "dialogs/OptionsVstEntDialog.h"

#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "core/ResourceLoader.h"

#include "platform/image/Bitmap.h"
#include "platform/ui/Controls.h"

#include <initializer_list>
#include <iterator>

namespace {

constexpr DWORD kTab = WS_TABSTOP | WS_VISIBLE;
constexpr int kTitleString = 10113;
constexpr int kIconResource = 148;
constexpr int kAboutBitmapResource = 218;
constexpr const char *kIconFile = "toolbar.ico";
constexpr const char *kAboutBitmapFile = "about.bmp";
constexpr int kImageSize = 16;
constexpr COLORREF kImageMask = RGB(192, 192, 192);
// Images 0 to 7 of the tree, in this order; image 8 is the About picture.
constexpr UINT kNodeBitmaps[] = {156, 149, 220, 221, 158, 230, 225, 147};

const SDialogTemplate kTemplate{
    COptionsVstEntDialog::IDD,
    "Options",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    {0, 0, 420, 260},
    "MS Shell Dlg",
    8,
    {{"Button", IDOK, "OK", kTab | BS_DEFPUSHBUTTON, {200, 239, 250, 253}},
     {"Button", IDCANCEL, "Cancel", kTab | BS_PUSHBUTTON, {255, 239, 305, 253}},
     {"Button", COptionsDialog::kApplyId, "Apply", kTab | BS_PUSHBUTTON, {310, 239, 360, 253}},
     {"Button", COptionsDialog::kHelpId, "Help", kTab | BS_PUSHBUTTON, {365, 239, 413, 253}},
     {"SysTreeView32", COptionsDialog::kTreeId, "", kTab | TVS_HASLINES | TVS_HASBUTTONS | TVS_SHOWSELALWAYS,
      {7, 7, 120, 232}, WS_EX_CLIENTEDGE}}};

} // namespace

// One node of the page tree: its name, its parent node (0 for the root, else a node's number
// counted from 1), its page and its image.
struct COptionsVstEntDialog::SNode {
    int nameString;
    int parent;
    COptionsPage *page;
    int image;
};

COptionsVstEntDialog::COptionsVstEntDialog() : COptionsDialog(IDD)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &kTemplate);
    // The tree control does not destroy an image list assigned to it, so the dialog releases it
    // when its window goes.
    OnMessage(WM_DESTROY, [this](WPARAM, LPARAM) {
        m_images.DeleteImageList();
        return LRESULT(0);
    });
}

BOOL COptionsVstEntDialog::Create(CWnd *parent) { return CDialog::Create(IDD, parent); }

BOOL COptionsVstEntDialog::OnInitDialog()
{
    COptionsDialog::OnInitDialog();
    // A language of 0 leaves the locale as it is. Any other value changes it for the whole thread,
    // not just for this dialog.
    if (const int language = GetLanguageId(); language != 0)
        SetThreadLocale(static_cast<LCID>(language));
    // Room for nine images, the eight node bitmaps and the About picture, growing by four if more
    // are added.
    m_images.Create(kImageSize, kImageSize, ILC_MASK | ILC_COLOR8, 9, 4);
    for (UINT id : kNodeBitmaps) {
        CBitmap bitmap;
        bitmap.LoadBitmap(id);
        // Images are numbered in the order they are added, and InitPages relies on those numbers.
        // Light grey pixels become transparent.
        m_images.Add(&bitmap, kImageMask);
    }
    CBitmap about;
    // When the file cannot be loaded there is no handle to attach, and the built-in bitmap is
    // used.
    if (!about.Attach(::LoadImage(nullptr, GetConfFilePath(kAboutBitmapFile).c_str(), IMAGE_BITMAP, 0, 0,
                                  LR_LOADFROMFILE)))
        about.LoadBitmap(kAboutBitmapResource);
    SImageRecord record;
    // Without a record for the bitmap, m_aboutImageOrigin keeps the value it had.
    if (GetImageRecord(about.m_hObject, &record))
        m_aboutImageOrigin = record.origin;
    // This has to be the last image added, because the About node uses index 8.
    m_images.Add(&about, CLR_NONE);
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    m_tree.SetItemHeight(m_tree.GetItemHeight() + 2);
    // Keeps the dialog above ordinary windows; the flags make the call ignore the zero position
    // and size.
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return TRUE;
}

void COptionsVstEntDialog::LoadWindowIcon()
{
    // With no size given, LR_DEFAULTSIZE picks the system's icon size instead of the size stored
    // in the file. The same handle then serves as both the large and the small icon.
    m_icon = static_cast<HICON>(::LoadImage(nullptr, GetConfFilePath(kIconFile).c_str(), IMAGE_ICON, 0, 0,
                                            LR_LOADFROMFILE | LR_DEFAULTSIZE));
    if (m_icon == nullptr)
        m_icon = static_cast<HICON>(
            ::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(kIconResource), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    SetIcon(m_icon, TRUE);
    SetIcon(m_icon, FALSE);
}

void COptionsVstEntDialog::InitPages(const COptionsConfig &options)
{
    // The base goes first, and the nodes are added to the tree only after it has returned.
    COptionsDialog::InitPages(options);
    // The pages that call the main window themselves.
    const std::initializer_list<COptionsPage *> calling = {&m_olIntegrationPage, &m_olContactsPage, &m_webPopPage,
                                                            &m_ldapIntegrationPage};
    for (COptionsPage *page : calling)
        page->SetConfigCallback(m_pCallback);
    // The change password page is optional; without it the account page is not given one.
    if (m_pChangePasswordPage != nullptr) {
        m_pChangePasswordPage->SetConfigCallback(m_pCallback);
        m_accountPage.SetChangePasswordPage(m_pChangePasswordPage);
    }
    SetWindowText(ResourceLoader::GetString(kTitleString));
    LoadWindowIcon();

    // A parent must stand before its children, since its handle is read from the items already
    // made. Parent 5 means items[4], the Outlook integration node, which gets the contacts page;
    // parent 7 means items[6], the LDAP integration node, which gets the directory page. Inserting
    // a row in the middle shifts these numbers.
    const SNode kNodes[] = {
        {10057, 0, &m_generalPage, 0},
        {10058, 0, &m_accountPage, 1},
        {10059, 0, &m_connectionPage, 2},
        {10061, 0, &m_dialingRulesPage, 3},
        {10060, 0, &m_olIntegrationPage, 4},
        {10085, 5, &m_olContactsPage, 4},
        {229, 0, &m_ldapIntegrationPage, 6},
        {232, 7, &m_ldapDirectoryPage, 6},
        {10086, 0, &m_webPopPage, 7},
        {223, 0, &m_updatePage, 5},
        {10062, 0, &m_aboutPage, 8},
    };
    HTREEITEM items[std::size(kNodes)] = {};
    for (std::size_t node = 0; node < std::size(kNodes); ++node) {
        const SNode &entry = kNodes[node];
        const HTREEITEM parent = entry.parent == 0 ? TVI_ROOT : items[entry.parent - 1];
        items[node] = AddPageNode(ResourceLoader::GetString(entry.nameString), entry.page, parent);
        m_tree.SetItemImage(items[node], entry.image, entry.image);
    }
    m_firstItem = items[0];
    // A selection that already exists is kept.
    if (m_tree.GetSelectedItem() == nullptr)
        m_tree.SelectItem(m_firstItem);
    SetSessionState(0);
}

// This overload hides the base's PageOf, which takes a tree item, so calls to that one are
// qualified with COptionsDialog.
COptionsPage *COptionsVstEntDialog::PageOf(int page)
{
    switch (page) {
    case kAccountPage:
        return &m_accountPage;
    case kConnectionPage:
        return &m_connectionPage;
    default:
        return nullptr;
    }
}

void COptionsVstEntDialog::SelectPage(int page)
{
    const COptionsPage *wanted = PageOf(page);
    if (wanted == nullptr || m_hWnd == nullptr)
        return;
    // The walk skips children of collapsed nodes. That does not matter for the account and
    // connection pages, because both are top-level nodes.
    for (HTREEITEM item = m_firstItem; item != nullptr; item = m_tree.GetNextVisibleItem(item)) {
        if (COptionsDialog::PageOf(item) == wanted) {
            m_tree.SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
            m_tree.SelectItem(item);
        } else {
            // Clears the selected state left on any other node, so that one node alone appears
            // selected.
            m_tree.SetItemState(item, 0, TVIS_SELECTED);
        }
    }
    SendMessage(WM_SETFOCUS);
}

int COptionsVstEntDialog::GetSelectedPage() const
{
    const COptionsPage *selected = COptionsDialog::PageOf(m_tree.GetSelectedItem());
    if (selected == &m_accountPage)
        return kAccountPage;
    if (selected == &m_connectionPage)
        return kConnectionPage;
    return 0;
}

void COptionsVstEntDialog::OnOutlookIntegrationChanged(bool on)
{
    ReloadConfig([on](COptionsConfig &config) { config.GetOLConfig().SetOLIntegration(on); });
}

void COptionsVstEntDialog::OnLDAPIntegrationChanged(bool on)
{
    ReloadConfig([on](COptionsConfig &config) { config.GetLDAPConfig().SetConnectionType(on ? 1 : 0); });
}
