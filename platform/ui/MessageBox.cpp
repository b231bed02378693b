/*
 * Turns a MessageBox call into a request and returns what the installed presenter answers, on the
 * calling thread. The default presenter logs the box and takes its answer from
 * MessageBoxDefaultAnswer, which picks from the list MessageBoxButtons builds.
 */
#include "platform/ui/MessageBox.h"

#include "platform/sync/Waitable.h"

#include <atomic>
#include <cstdio>

namespace {

class CDefaultMessageBoxPresenter : public IMessageBoxPresenter {
public:
    int Present(const SMessageBoxRequest &request) override
    {
        const int answer = MessageBoxDefaultAnswer(request.type);
        std::fprintf(stderr, "[message box] %s: %s -> %d\n", request.caption.c_str(), request.text.c_str(),
                     answer);
        return answer;
    }
};

CDefaultMessageBoxPresenter g_defaultPresenter;
std::atomic<IMessageBoxPresenter *> g_presenter{&g_defaultPresenter};

} // namespace

std::vector<int> MessageBoxButtons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
        return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    // MB_OK and unlisted types get a single OK, so the list is never empty and front() below is
    // valid.
    default:
        return {IDOK};
    }
}

int MessageBoxDefaultAnswer(UINT type)
{
    const auto buttons = MessageBoxButtons(type);
    // MB_YESNO with MB_DEFBUTTON2 is 0x104, which gives index 1, IDNO. MB_OK with MB_DEFBUTTON3
    // gives index 2, past its one button, so the first is used.
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

void SetMessageBoxPresenter(IMessageBoxPresenter *presenter)
{
    g_presenter.store(presenter ? presenter : &g_defaultPresenter);
}

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    SMessageBoxRequest request;
    request.owner = owner;
    request.text = text ? text : "";
    request.caption = caption ? caption : "Error";
    request.type = type;
    request.threadId = GetCurrentThreadId();
    // The answer is passed on unchecked, so a presenter must return one of the box's buttons.
    return g_presenter.load()->Present(request);
}
