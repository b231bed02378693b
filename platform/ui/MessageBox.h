#pragma once
// Message boxes without a screen: MessageBox hands the box to the installed presenter on the
// calling thread and returns the presenter's answer. The default presenter writes the box to
// standard error and answers as the user most likely would: the default button (MB_DEFBUTTONn,
// else the first button: OK, Yes, Retry, Abort). Tests install a scripted presenter.

#include "platform/ui/Messages.h"

#include <string>
#include <vector>

// Buttons.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
constexpr UINT MB_TYPEMASK = 0xF;
// Icons.
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONMASK = 0xF0;
// Default button.
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFMASK = 0xF00;
// Modality and placement (kept for the presenter; nothing is drawn).
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

struct SMessageBoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = MB_OK;
    DWORD threadId = 0; // the thread that shows the box
};

// The answers a box of `type` offers, in button order, and the one its default button gives.
std::vector<int> MessageBoxButtons(UINT type);
int MessageBoxDefaultAnswer(UINT type);

class IMessageBoxPresenter {
public:
    virtual ~IMessageBoxPresenter() = default;
    // Shows the box and returns the answer (one of the box's buttons). Called on the thread that
    // shows the box, which the box blocks.
    virtual int Present(const SMessageBoxRequest &request) = 0;
};

// Installs the presenter for every thread (null: the default one). The caller keeps it alive
// until it is replaced.
void SetMessageBoxPresenter(IMessageBoxPresenter *presenter);

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
