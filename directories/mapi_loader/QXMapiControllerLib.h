#pragma once
// The type library of the MAPI contact loader (QXMapiControllerLib 1.0), the registrar scripts
// of the loader program, and the registration every process that uses the loader makes before
// its first call: the library and the proxy classes of the dual interfaces, without which no
// other process can reach them through their vtables.

#include "directories/mapi_loader/IQXMapiContactLoader.h"

#include "platform/com/Proxy.h"
#include "platform/com/TypeLib.h"

inline constexpr GUID GUID_QXOutlookContact1 = MakeGuid("198FCEBC-E772-4C2D-B827-20D568D816F7");

// A contact's ten texts as one record. The library declares it; no member takes or returns it.
struct QXOutlookContact1 {
    BSTR bstrDisplayName;
    BSTR bstrGivenName;
    BSTR bstrLastName;
    BSTR bstrHomePhone;
    BSTR bstrBusinessPhone;
    BSTR bstrExtension;
    BSTR bstrPrimaryPhone;
    BSTR bstrMobilePhone;
    BSTR bstrEntryId;
    BSTR bstrStoreEntryId;
};
const SRecordDescription &QXOutlookContact1Description();

const STypeLibrary &QXMapiControllerLib();

// Registers the type library and the proxy classes in the process. Idempotent, any thread.
void RegisterQXMapiControllerTypes();

// LoadContacts and CancelScan of a loader, started without waiting for their end: what they return
// waits for it, at most until the deadline it is given (RPC_E_TIMEOUT when that came first; the
// call is then left to end on its own), serving the calling thread's apartment meanwhile, so a
// caller bounds its wait for a loader that never answers. A loader of another process is called
// through its proxy's channel; any other is called at once. A scan may rightly take longer than
// the bound of every call: LoadContacts is given up at `bound`, the caller's last deadline.
IRpcChannel::CallEnd StartLoadContacts(IQXMapiContactLoader *loader, VARIANT_BOOL defaultFolder,
                                       IRpcChannel::Clock::time_point bound);
IRpcChannel::CallEnd StartCancelScan(IQXMapiContactLoader *loader);

// The registrar scripts of the loader program, by resource id. "%MODULE%" is the program; the
// class keys hold its path in quotes as LocalServer32 and without them as ServerExecutable.
// 101: the program's AppID ("%APPID%"): an empty block, which writes nothing.
constexpr UINT IDR_QXMAPICONTROLLER = 101;
// 106: the class key of QXMapiProcessor.
constexpr UINT IDR_QXMAPIPROCESSOR = 106;
// 107: the class key of QXMapiContactLoader, a free-threaded local server.
constexpr UINT IDR_QXMAPICONTACTLOADER = 107;
// 108: the class key of QXOutlookContact (free-threaded too) and its two ProgIDs.
constexpr UINT IDR_QXOUTLOOKCONTACT = 108;
// The text of one of the scripts above; null for any other id.
const char *QXMapiControllerRegistrarScript(UINT resourceId);
