/*
 * Builds a modal yes/no question from an in-memory template, fills in its texts from the string
 * resources and carries the check box into m_bTrustPermanently. The constructor registers the
 * template under IDD before the dialog can be created from it.
 */
#include "server_process/SSlErroInfoDialog.h"

#include "core/ResourceLoader.h"

#include "platform/image/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/ModalRun.h"

namespace {

constexpr int kQuestionString = 313;
constexpr int kTrustString = 314;

constexpr DWORD kShown = WS_VISIBLE;
constexpr DWORD kTab = WS_VISIBLE | WS_TABSTOP;

// Rectangles give left, top, right and bottom: Yes spans 70 to 120 and No 130 to 180, so the pair
// is centred on 125, half the width of 250.
const SDialogTemplate kTemplate{
    CSSlErroInfoDialog::IDD,
    "Untrusted Connection Error",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT,
    {0, 0, 250, 84},
    "MS Sans Serif",
    8,
    {{"Static", CSSlErroInfoDialog::kIconId, "", kShown | SS_ICON, {10, 10, 31, 31}},
     {"Static", CSSlErroInfoDialog::kTextId, "Static", kShown | SS_LEFT, {40, 10, 240, 36}},
     {"Button", CSSlErroInfoDialog::kTrustId, "Check1", kTab | BS_AUTOCHECKBOX, {40, 40, 240, 50}},
     {"Button", IDOK, "Yes", kTab | BS_DEFPUSHBUTTON, {70, 62, 120, 76}},
     {"Button", IDCANCEL, "No", kTab | BS_PUSHBUTTON, {130, 62, 180, 76}}}};

} // namespace

CSSlErroInfoDialog::CSSlErroInfoDialog(CModalRun *run) : CDialog(IDD), m_run(run)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &kTemplate);
}

void CSSlErroInfoDialog::DoDataExchange(CDataExchange *dx) { DDX_Check(dx, kTrustId, m_bTrustPermanently); }

BOOL CSSlErroInfoDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(kTextId, ResourceLoader::GetString(kQuestionString));
    SetDlgItemText(kTrustId, ResourceLoader::GetString(kTrustString));
    ::SendMessage(::GetDlgItem(m_hWnd, kIconId), STM_SETICON,
                  reinterpret_cast<WPARAM>(LoadIcon(nullptr, IDI_WARNING)), 0);
    // The run may have been ended before this window existed. The close is posted, not sent, so
    // that it is handled after the initialisation has returned.
    if (m_run && m_run->WindowMade(m_hWnd))
        PostMessage(WM_CLOSE);
    return TRUE;
}
