// The loader program as the loader's tests run it: the real module and classes, with a scripted
// scan in place of the walk through the mail clients' MAPI libraries. The scan fires the contacts
// of the user's contact store in file order (in scan mode 2 only those of default Contacts
// folders), each in a QXOutlookContact created through COM and filled as the real scan fills it,
// with a cancellation check before each.
//
// With "-HoldLoader" it is a client instead: it creates a loader (COM starts the server), prints
// "held" and waits until it is killed.

#include "mapi_loader/QXMapiContactLoader.h"
#include "mapi_loader/QXMapiControllerModule.h"

#include "directories/mapi_loader/QXMapiControllerLib.h"
#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/outlook/OutlookContactStore.h"
#include "testing/mapi_loader/OutlookContactValues.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

class CScriptedContactScan final : public IContactScan {
public:
    void ScanContacts(CQXMapiContactLoader &loader) override
    {
        const bool defaultOnly = loader.ScanMode() == CQXMapiContactLoader::keScanDefaultFolders;
        for (const platform::outlook::SStoredContact &stored : platform::outlook::ReadContactStore()) {
            if (defaultOnly && !stored.defaultFolder)
                continue;
            loader.CheckCancelScan();
            CComPtr<IQXOutlookContact> contact;
            if (FAILED(CoCreateInstance(CLSID_QXOutlookContact, nullptr, CLSCTX_ALL, IID_IQXOutlookContact,
                                        reinterpret_cast<void **>(&contact))))
                continue;
            FillOutlookContact(contact, stored.values);
            loader.Fire_OnOutlookContact(contact);
        }
    }
};

std::unique_ptr<IContactScan> MakeScriptedScan() { return std::make_unique<CScriptedContactScan>(); }

int HoldLoader()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterQXMapiControllerTypes();
    EnableLocalServers();
    CComPtr<IQXMapiContactLoader> loader;
    if (FAILED(CoCreateInstance(CLSID_QXMapiContactLoader, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXMapiContactLoader,
                                reinterpret_cast<void **>(&loader))))
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    for (;;)
        pause();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "-HoldLoader") == 0)
        return HoldLoader();
    SetContactScanFactory(&MakeScriptedScan);
    CQXMapiControllerModule module;
    return module.Run(argc, argv);
}
