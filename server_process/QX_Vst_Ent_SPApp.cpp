#include "server_process/QX_Vst_Ent_SPApp.h"

#include "server_process/contract/IQXSP.h"
#include "server_process/contract/QXSPTypes.h"

#include "platform/com/CoApi.h"
#include "platform/win/Bstr.h"

#include <strings.h>

namespace {

struct SCallAction {
    const char *name;
    HRESULT (*call)(IQXSP *object, BSTR number);
};

// An empty call id lets the controller choose the call to transfer.
constexpr SCallAction kCallActions[] = {
    {"Dial", [](IQXSP *object, BSTR number) { return object->DialNumber(number); }},
    {"BlndTransfer",
     [](IQXSP *object, BSTR number) {
         BSTR noCall = SysAllocString(u"");
         const HRESULT hr = object->TransferBlind(noCall, number);
         SysFreeString(noCall);
         return hr;
     }},
    {"SpeedDial8", [](IQXSP *object, BSTR number) { return object->SpeedDial8(number); }},
    {"SpeedDial100", [](IQXSP *object, BSTR number) { return object->SpeedDial100(number); }},
};

const SCallAction *FindCallAction(const std::string &text)
{
    for (const SCallAction &action : kCallActions)
        if (strcasecmp(text.c_str(), action.name) == 0)
            return &action;
    return nullptr;
}

} // namespace

CQX_Vst_Ent_SPApp::CQX_Vst_Ent_SPApp() : m_pMainDlg(nullptr) {}

CQX_Vst_Ent_SPApp &CQX_Vst_Ent_SPApp::Instance()
{
    static CQX_Vst_Ent_SPApp application;
    return application;
}

// Without the automation server and the main dialog there is nothing to serve yet.
BOOL CQX_Vst_Ent_SPApp::InitInstance() { return FALSE; }

int CQX_Vst_Ent_SPApp::ExitInstance() { return 0; }

void CQX_Vst_Ent_SPApp::ForwardCallUrl(std::string callUrl)
{
    const std::size_t question = callUrl.find('?');
    if (question == std::string::npos)
        return;
    std::string number = callUrl.substr(0, question);
    for (std::size_t at; (at = number.find("%20")) != std::string::npos;)
        number.replace(at, 3, " ");
    const SCallAction *action = FindCallAction(callUrl.substr(question + 1));
    if (!action)
        return;
    CComPtr<IQXSP> object;
    if (FAILED(CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_ALL, IID_IQXSP,
                                reinterpret_cast<void **>(&object))) ||
        !object)
        return;
    BSTR text = Utf8ToBstr(number);
    action->call(object, text);
    SysFreeString(text);
}
