/*
 * Shows telephone services as a tree whose rows open settings pages. Two static tables drive it:
 * Nodes() lays out the rows, and Services() ties a page code, a service position and a change bit
 * to a page. Once the pages exist, BuildTree reads which services are available and adds their
 * rows. Later a stored server version, applied through a posted message, adds or removes the
 * greeting-only row, and SelectService turns a page code into a selected row. Both start from tree
 * handles that BuildTree keeps.
 */
#include "dialogs/ServicesVstEntDialog.h"

#include "control/ServiceCodes.h"
#include "core/Folders.h"
#include "core/ResourceLoader.h"
#include "core/ServiceConfig.h"

#include "platform/image/Bitmap.h"
#include "platform/image/Image.h"
#include "platform/ui/Controls.h"

#include <algorithm>
#include <map>
#include <cstdlib>

namespace {

constexpr DWORD kTab = WS_VISIBLE | WS_TABSTOP;
// What SetServerVersion is told about the server.
constexpr int kServerVersionCode = 2;
constexpr int kTitleString = 10081;
// The greeting-only mailbox: its node's text and image, and the first server version with it.
constexpr int kGreetingOnlyString = 157;
constexpr int kGreetingOnlyImage = 17;
constexpr int kFirstGreetingOnlyVersion = 18;
constexpr int kIconId = 148;
constexpr const char *kIconFile = "toolbar.ico";
// The tree's images, by image index.
constexpr UINT kTreeBitmaps[] = {162, 237, 242, 241, 259, 246, 251, 252, 248, 255, 260, 176,
                                 263, 160, 245, 177, 256, 234, 266, 268, 270, 264, 287};
// Pixels of this grey become the transparent part of each tree image.
constexpr COLORREF kMaskColour = RGB(192, 192, 192);
// The express profile's four sub-pages, which the profile page clears itself.
constexpr int kProfileSubPages[] = {244, 167, 169, 250};

// The rectangles hold edges, not sizes: OK runs from 220 to 270 and is thus 50 dialog units wide.
const SDialogTemplate kTemplate{
    CServicesVstEntDialog::IDD,
    "Services",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    {0, 0, 440, 280},
    "MS Shell Dlg",
    8,
    {{"Button", IDOK, "OK", kTab | BS_DEFPUSHBUTTON, {220, 259, 270, 273}},
     {"Button", IDCANCEL, "Cancel", kTab | BS_PUSHBUTTON, {275, 259, 325, 273}},
     {"SysTreeView32", CServiceDialog::kTreeId, "", kTab | TVS_HASLINES | TVS_HASBUTTONS, {7, 7, 130, 252},
      WS_EX_CLIENTEDGE},
     {"Button", CServiceDialog::kApplyId, "Apply", kTab | BS_PUSHBUTTON, {330, 259, 380, 273}},
     {"Button", CServiceDialog::kHelpId, "Help", kTab | BS_PUSHBUTTON, {385, 259, 433, 273}}}};

// Turns service positions into a mask with one bit each, the form BuildTree compares: positions 1
// and 3 give 2 + 8 = 10. A position has to be below 32 to fit.
constexpr std::uint32_t Positions(std::initializer_list<std::size_t> positions)
{
    std::uint32_t mask = 0;
    for (std::size_t position : positions)
        mask |= 1u << position;
    return mask;
}

} // namespace

// One node of the tree: a group (no service code; shown when any service of `positions` is) or
// a service's page (shown when its service is).
struct CServicesVstEntDialog::SNode {
    // The string resource of the title, and also the key by which child rows find this one.
    int text;
    int parent; // the title of the row it hangs under; 0 for a group
    int position; // the service position of the page; -1 for a group
    int image;
    std::uint32_t positions;
    HTREEITEM CServicesVstEntDialog::*item; // where a group's item is kept
    int code = SERVICE_PAGE_NONE; // the page code, where a service has more than one page
};

// BuildTree looks pages up here by position, SelectService by page code. An entry holds a function
// rather than a page, so that one static table serves whatever dialog it is given. The TPX entries
// share one position and differ in code and bit.
const std::vector<CServicesVstEntDialog::SService> &CServicesVstEntDialog::Services()
{
    // The page codes, the flag positions and the mask bits are three different numberings.
    static const std::vector<SService> services = {
        {SERVICE_PAGE_TPX, SERVICE_INDEX_TPX, SERVICE_MODIFIED_TPX,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_tpxPage; }},
        {SERVICE_PAGE_TPX_IN_OFFICE, SERVICE_INDEX_TPX, SERVICE_MODIFIED_TPX_IN_OFFICE,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_tpxPage.InOfficePage(); }},
        {SERVICE_PAGE_TPX_OUT_OF_OFFICE, SERVICE_INDEX_TPX, SERVICE_MODIFIED_TPX_OUT_OF_OFFICE,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_tpxPage.OutOfOfficePage(); }},
        {SERVICE_PAGE_TPX_BUSY, SERVICE_INDEX_TPX, SERVICE_MODIFIED_TPX_BUSY,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_tpxPage.BusyPage(); }},
        {SERVICE_PAGE_TPX_UNAVAILABLE, SERVICE_INDEX_TPX, SERVICE_MODIFIED_TPX_UNAVAILABLE,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_tpxPage.UnavailablePage(); }},
        {SERVICE_PAGE_CFA, SERVICE_INDEX_CFA, SERVICE_MODIFIED_CFA,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_cfaPage; }},
        {SERVICE_PAGE_CFNA, SERVICE_INDEX_CFNA, SERVICE_MODIFIED_CFNA,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_cfnaPage; }},
        {SERVICE_PAGE_CFB, SERVICE_INDEX_CFB, SERVICE_MODIFIED_CFB,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_cfbPage; }},
        {SERVICE_PAGE_DND, SERVICE_INDEX_DND, SERVICE_MODIFIED_DND,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_dndPage; }},
        {SERVICE_PAGE_ECLID, SERVICE_INDEX_ECLID, SERVICE_MODIFIED_ECLID,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_eclidPage; }},
        {SERVICE_PAGE_ICLID, SERVICE_INDEX_ICLID, SERVICE_MODIFIED_ICLID,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_iclidPage; }},
        {SERVICE_PAGE_ACB, SERVICE_INDEX_ACB, SERVICE_MODIFIED_ACB,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_acbPage; }},
        {SERVICE_PAGE_RO, SERVICE_INDEX_RO, SERVICE_MODIFIED_RO,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_roPage; }},
        {SERVICE_PAGE_CW, SERVICE_INDEX_CALL_WAITING, SERVICE_MODIFIED_CALL_WAITING,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_cwPage; }},
        {SERVICE_PAGE_NONE, SERVICE_INDEX_ACR, SERVICE_MODIFIED_ACR,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_acrPage; }},
        {SERVICE_PAGE_NONE, SERVICE_INDEX_CLIDB, SERVICE_MODIFIED_CLIDB,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_clidbPage; }},
        {SERVICE_PAGE_SR, SERVICE_INDEX_SR, SERVICE_MODIFIED_SR,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_simRingPage; }},
        {SERVICE_PAGE_VY, SERVICE_INDEX_VY, SERVICE_MODIFIED_VY,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_anyWherePage; }},
        {SERVICE_PAGE_VM, SERVICE_INDEX_VM, SERVICE_MODIFIED_VM,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_vmPage; }},
        {SERVICE_PAGE_VM_GREETING_ONLY, SERVICE_INDEX_VM_GREETING, SERVICE_MODIFIED_VM_GREETING_ONLY,
         [](CServicesVstEntDialog &dialog) -> CServicePage & { return dialog.m_vmGreetingOnlyPage; }},
    };
    return services;
}

// Order matters: BuildTree finds a parent among the rows already added, so a row has to come after
// the one it hangs under. A group's mask must name the service of each page below it, or a page
// that is the only one available would vanish with its group. The greeting-only mailbox has no row
// here because OnServerVersion adds it.
const std::vector<CServicesVstEntDialog::SNode> &CServicesVstEntDialog::Nodes()
{
    static const std::vector<SNode> nodes = {
        {10069, 0, -1, 18,
         Positions({SERVICE_INDEX_ACR, SERVICE_INDEX_CFA, SERVICE_INDEX_CFNA, SERVICE_INDEX_CFB, SERVICE_INDEX_DND,
                    SERVICE_INDEX_TPX, SERVICE_INDEX_ECLID, SERVICE_INDEX_ICLID, SERVICE_INDEX_SR}),
         &CServicesVstEntDialog::m_incomingItem},
        {10087, 10069, SERVICE_INDEX_ACR, 0, 0, nullptr},
        {10070, 10069, SERVICE_INDEX_CFA, 1, 0, nullptr},
        {10072, 10069, SERVICE_INDEX_CFNA, 2, 0, nullptr},
        {10071, 10069, SERVICE_INDEX_CFB, 3, 0, nullptr},
        {10073, 10069, SERVICE_INDEX_DND, 4, 0, nullptr},
        {10074, 10069, SERVICE_INDEX_TPX, 5, 0, nullptr, SERVICE_PAGE_TPX},
        {10075, 10074, SERVICE_INDEX_TPX, 6, 0, nullptr, SERVICE_PAGE_TPX_IN_OFFICE},
        {10076, 10074, SERVICE_INDEX_TPX, 7, 0, nullptr, SERVICE_PAGE_TPX_OUT_OF_OFFICE},
        {10077, 10074, SERVICE_INDEX_TPX, 8, 0, nullptr, SERVICE_PAGE_TPX_BUSY},
        {10078, 10074, SERVICE_INDEX_TPX, 9, 0, nullptr, SERVICE_PAGE_TPX_UNAVAILABLE},
        {105, 10069, SERVICE_INDEX_ECLID, 10, 0, nullptr},
        {109, 10069, SERVICE_INDEX_ICLID, 11, 0, nullptr},
        {110, 10069, SERVICE_INDEX_SR, 12, 0, nullptr},
        {111, 0, -1, 19, Positions({SERVICE_INDEX_ACB, SERVICE_INDEX_CLIDB}), &CServicesVstEntDialog::m_outgoingItem},
        {112, 111, SERVICE_INDEX_ACB, 13, 0, nullptr},
        {10088, 111, SERVICE_INDEX_CLIDB, 14, 0, nullptr},
        {113, 0, -1, 20, Positions({SERVICE_INDEX_CALL_WAITING, SERVICE_INDEX_RO, SERVICE_INDEX_VY}),
         &CServicesVstEntDialog::m_callControlItem},
        {290, 113, SERVICE_INDEX_VY, 22, 0, nullptr},
        {115, 113, SERVICE_INDEX_CALL_WAITING, 16, 0, nullptr},
        {114, 113, SERVICE_INDEX_RO, 15, 0, nullptr},
        {116, 0, -1, 21, Positions({SERVICE_INDEX_VM}), &CServicesVstEntDialog::m_messagingItem},
        {117, 116, SERVICE_INDEX_VM, 17, 0, nullptr},
    };
    return nodes;
}

// The template has to be registered before Create asks for it by number. The message handler is
// the receiving end of SetServerVersion and brings the change to the thread that owns the window.
CServicesVstEntDialog::CServicesVstEntDialog() : CServiceDialog(IDD)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &kTemplate);
    OnMessage(kServerVersionMessage, [this](WPARAM, LPARAM) {
        OnServerVersion();
        return LRESULT(0);
    });
}

CServicesVstEntDialog::~CServicesVstEntDialog() = default;

BOOL CServicesVstEntDialog::Create(CWnd *parent) { return CDialog::Create(IDD, parent); }

BOOL CServicesVstEntDialog::OnInitDialog()
{
    CServiceDialog::OnInitDialog();
    m_images.Create(16, 16, ILC_MASK | ILC_COLOR8, 22, 4);
    // Table order becomes image index, so the bitmaps must be added in this order. The list starts
    // with room for 22 and grows by four when the 23rd arrives.
    for (UINT id : kTreeBitmaps) {
        CBitmap bitmap;
        bitmap.LoadBitmap(id);
        m_images.Add(&bitmap, kMaskColour);
    }
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    m_tree.SetItemHeight(m_tree.GetItemHeight() + 2);
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return TRUE;
}

// The base class goes first because BuildTree disables the controls of the pages, which must exist
// by then.
void CServicesVstEntDialog::InitPages(int unused)
{
    CServiceDialog::InitPages(unused);
    BuildTree();
}

// Works from a snapshot: availability is read first, then the tree is filled outside the lock's
// scope. With only CFA available, the group covering it and the CFA row appear, and the other
// groups are skipped because their masks share no bit with the snapshot. An early return keeps the
// rows added so far but sets no selection, icon or title.
void CServicesVstEntDialog::BuildTree()
{
    std::uint32_t available = 0;
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        CSingleLock lock(&config->GetLock());
        // Only 'H' hides a service; whatever other letter the record holds sets its bit.
        for (std::size_t position = 0; position < SServiceFlags::SERVICE_COUNT; ++position)
            if (config->GetServiceRecord(position).GetAvailability() != 'H')
                available |= 1u << position;
        // Kept for OnServerVersion, which decides about the greeting-only row later.
        m_vmAvailability = config->GetVMConfig().GetAvailability();
    }
    const std::vector<SNode> &nodes = Nodes();
    std::map<int, HTREEITEM> items; // by the row's title
    for (const SNode &node : nodes) {
        const std::string text = ResourceLoader::GetString(node.text);
        if (node.position < 0) {
            if ((available & node.positions) == 0)
                continue;
            const HTREEITEM group = AddPageNode(text, nullptr, nullptr, node.image);
            // Without its group no later node has a place: the building ends here.
            if (group == nullptr)
                return;
            // Writes the dialog member that the node names as well as the map entry. The members
            // outlive this call and serve OnServerVersion and SelectService.
            items[node.text] = this->*node.item = group;
            continue;
        }
        // The code narrows the match where several pages share a position: row 10076 passes over
        // the first two TPX entries and stops at the out-of-office one. A row without a code takes
        // the first entry of its position. The two tables have to agree, since the result is used
        // as found.
        const auto service = std::find_if(Services().begin(), Services().end(), [&](const SService &entry) {
            return static_cast<int>(entry.position) == node.position &&
                   (node.code == SERVICE_PAGE_NONE || entry.code == node.code);
        });
        const auto parent = items.find(node.parent);
        // A page whose parent row was left out is left out too, rather than moved to the top
        // level.
        if ((available & (1u << service->position)) == 0 || parent == items.end())
            continue;
        CServicePage &page = service->page(*this);
        const HTREEITEM item = AddPageNode(text, &page, parent->second, node.image);
        if (item != nullptr) {
            items[node.text] = item;
            page.DisableControls();
        }
        // A page under which others hang ends the building as a group does.
        else if (std::any_of(nodes.begin(), nodes.end(), [&](const SNode &other) { return other.parent == node.text; }))
            return;
    }
    if (m_incomingItem != nullptr)
        m_tree.SelectItem(m_incomingItem);
    SetWindowIcon();
    SetWindowText(ResourceLoader::GetString(kTitleString));
}

// An icon file in place wins over the built-in icon. Zero sizes with LR_DEFAULTSIZE ask for the
// system's icon size, and the one handle then serves as both large and small icon.
void CServicesVstEntDialog::SetWindowIcon()
{
    HICON icon = static_cast<HICON>(LoadImage(nullptr, GetConfFilePath(kIconFile).c_str(), IMAGE_ICON, 0, 0,
                                              LR_LOADFROMFILE | LR_DEFAULTSIZE));
    if (icon == nullptr)
        icon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(kIconId));
    m_icon = icon;
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
}

// The text is stored before the message is posted, since the handler reads it back through
// GetServerVersion instead of receiving it. If two versions come in quickly, both messages may
// therefore apply the newer one. Other codes also replace the text but trigger nothing.
void CServicesVstEntDialog::SetServerVersion(int code, const std::string &version)
{
    {
        std::lock_guard lock(m_versionLock);
        m_serverVersion = version;
    }
    if (code == kServerVersionCode)
        PostMessage(kServerVersionMessage);
}

std::string CServicesVstEntDialog::GetServerVersion() const
{
    std::lock_guard lock(m_versionLock);
    return m_serverVersion;
}

// Compares the number in the first two characters with 18: "17.5" gives 17 and removes the row,
// "20.1" gives 20 and adds it, and "9.0" gives 9 because the conversion stops at the dot. Nothing
// changes for a shorter text or without the messaging group, under which the row would hang.
void CServicesVstEntDialog::OnServerVersion()
{
    const std::string version = GetServerVersion();
    if (m_messagingItem == nullptr || version.size() < 2)
        return;
    CServicePage *page = &m_vmGreetingOnlyPage;
    if (std::atoi(version.substr(0, 2).c_str()) < kFirstGreetingOnlyVersion) {
        if (m_greetingOnlyItem == nullptr)
            return;
        // Selecting another row first lets the current page be left in the usual way before its
        // row disappears.
        if (m_incomingItem != nullptr)
            m_tree.SelectItem(m_incomingItem);
        m_tree.DeleteItem(m_greetingOnlyItem);
        m_greetingOnlyItem = nullptr;
        RemovePage(page);
        // A page that would not be left (invalid while logged in) goes with its node all the
        // same: nothing may show, validate or save a page the tree no longer has.
        if (m_currentPage == page) {
            page->ShowWindow(SW_HIDE);
            m_currentPage = nullptr;
        }
        OnDirtyChanged();
        return;
    }
    // A repeated version must not add a second row, and hidden voice messaging allows none.
    if (m_greetingOnlyItem != nullptr || m_vmAvailability == 'H')
        return;
    m_greetingOnlyItem = AddPageNode(ResourceLoader::GetString(kGreetingOnlyString), page, m_messagingItem,
                                     kGreetingOnlyImage);
    if (m_greetingOnlyItem != nullptr)
        page->DisableControls();
}

// For a profile page the record and the profile selector are updated before the row is selected,
// so the page opens on the profile asked for. When there is no configuration, only the row is
// selected.
void CServicesVstEntDialog::SelectService(int code)
{
    const auto service =
        std::find_if(Services().begin(), Services().end(), [&](const SService &entry) { return entry.code == code; });
    if (code < 0 || service == Services().end())
        return;
    // A profile's page chooses that profile: the selector and the profile pages follow it.
    if (code >= SERVICE_PAGE_TPX_IN_OFFICE && code <= SERVICE_PAGE_TPX_UNAVAILABLE) {
        if (CServiceConfig *config = GetServiceConfig()) {
            {
                CSingleLock lock(&config->GetLock());
                CServiceTPXConfig &record = config->GetTPXConfig();
                // Relies on the profile page codes following SERVICE_PAGE_TPX directly in profile
                // order: the code two above it means profile 2.
                const int profile = code - SERVICE_PAGE_TPX;
                // Another profile than the record held is a change to send, even when its page
                // is then left unchanged.
                if (record.GetActiveProfile() != profile)
                    config->SetModified(SERVICE_MODIFIED_TPX);
                record.SetSelectedProfile(profile);
            }
            // Sets the same bit as NoteChoices, so a profile picked by page code counts like one
            // picked in the selector.
            m_chosenBits |= SERVICE_MODIFIED_TPX;
            m_tpxPage.SetConfig(config);
        }
    }
    const CServicePage *page = &service->page(*this);
    // Continues past the match, so that rows below it lose a highlight left from before.
    for (HTREEITEM item = m_incomingItem; item != nullptr; item = m_tree.GetNextVisibleItem(item)) {
        if (PageOf(item) == page) {
            m_tree.SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
            m_tree.SelectItem(item);
        } else {
            m_tree.SetItemState(item, 0, TVIS_SELECTED);
        }
    }
    SendMessage(WM_SETFOCUS);
}

// True for a page outside the list: the voice messaging page, 258, gives true, while 167 gives
// false and is left to the profile page.
bool CServicesVstEntDialog::ClearsOnSessionChange(CServicePage &page) const
{
    return std::find(std::begin(kProfileSubPages), std::end(kProfileSubPages), page.GetDialogId()) ==
           std::end(kProfileSubPages);
}

// Only adds the bit; a page that is clean again does not take it back.
void CServicesVstEntDialog::NoteChoices()
{
    if (m_tpxPage.IsDirty() != 0)
        m_chosenBits |= SERVICE_MODIFIED_TPX;
}
