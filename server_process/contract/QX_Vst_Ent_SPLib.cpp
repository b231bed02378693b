/*
 * Describes the server's COM contract to the process that loads it: one type library object, a
 * proxy that turns every IQXSP call into a call by dispatch id, and the registrar scripts for the
 * server's keys. RegisterQXSPTypes hands the library and the proxy class to the platform layer and
 * has to run before the first call from another process. The scripts are picked by resource id and
 * still contain placeholders. QXSPRegistrarReplacements supplies APPID, while MODULE has to come
 * from whoever runs the script.
 */
#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "server_process/contract/RecordArray.h"

#include "platform/com/Proxy.h"

#include <mutex>

namespace {

// IQXSP in a process other than the server's: every method goes to the object by its dispatch id.
class CIQXSPProxy final : public CProxy<IQXSP> {
public:
    using CProxy::CProxy;
    // Only the number tells the object which method is meant, so an id changed here alone would
    // reach a different method. The ids have gaps (21 is followed by 23, 27 by 29, 31 by 36), so
    // the next one cannot be found by counting methods.
    HRESULT Login() override { return Call(1); }
    HRESULT Logout() override { return Call(2); }
    HRESULT GetUserName(BSTR *name) override { return Call(3, name); }
    HRESULT RequestOptionDialog() override { return Call(4); }
    HRESULT RequestServicesDialog() override { return Call(5); }
    HRESULT RequestFullUpdate() override { return Call(6); }
    HRESULT RequestCallHistory(LONG cookie) override { return Call(7, cookie); }
    HRESULT RequestGroupDirectory(LONG cookie) override { return Call(8, cookie); }
    HRESULT RequestPersonalDirectory(LONG cookie) override { return Call(9, cookie); }
    HRESULT RequestSpeedDials(LONG cookie) override { return Call(10, cookie); }
    HRESULT RequestSearch(BSTR text, LONG cookie) override { return Call(11, text, cookie); }
    HRESULT ToggleService(ESPModifyServices service) override { return Call(12, service); }
    HRESULT ChangeTarvexProfile(LONG profile) override { return Call(13, profile); }
    HRESULT DialNumber(BSTR number) override { return Call(14, number); }
    HRESULT AnswerCall(BSTR callId) override { return Call(15, callId); }
    HRESULT EndCall(BSTR callId) override { return Call(16, callId); }
    HRESULT HoldCall(BSTR callId) override { return Call(17, callId); }
    HRESULT UnholdCall(BSTR callId) override { return Call(18, callId); }
    HRESULT XRefConsulted(BSTR first, BSTR second) override { return Call(19, first, second); }
    HRESULT TransferBlind(BSTR callId, BSTR number) override { return Call(20, callId, number); }
    HRESULT TransferToVoiceMail(BSTR callId) override { return Call(21, callId); }
    HRESULT StartConference(BSTR callId) override { return Call(23, callId); }
    HRESULT EndConference() override { return Call(24); }
    HRESULT GetFeatureAvailability(ESPFeatureAvailability feature, ESPFeatureState *state) override
    {
        return Call(25, feature, state);
    }
    HRESULT GetSearchMRUList(SAFEARRAY **list) override { return Call(26, list); }
    HRESULT GetDialMRUList(SAFEARRAY **list) override { return Call(27, list); }
    HRESULT SpeedDial8(BSTR key) override { return Call(29, key); }
    HRESULT SpeedDial100(BSTR key) override { return Call(30, key); }
    HRESULT GetHTMLDisplayCookie(LONG *cookie) override { return Call(31, cookie); }
    // This method and GetAnywhereLocations return records and may be given an array to fill, so
    // they go through CallIntoArray. The other array methods pass the caller's pointer straight
    // on.
    HRESULT GetCurrentCalls(SAFEARRAY **calls) override { return CallIntoArray(36, calls); }
    HRESULT GetConferenceCallsIDs(SAFEARRAY **ids) override { return Call(37, ids); }
    HRESULT GetActiveCallHistory(LONG position, BSTR *callId) override { return Call(38, position, callId); }
    HRESULT LinesBoxSetSel(BSTR callId) override { return Call(39, callId); }
    HRESULT LinesBoxGetSel(BSTR *callId) override { return Call(40, callId); }
    HRESULT RemovesCallLog(LONG deleteAll, BSTR missed, BSTR received, BSTR placed) override
    {
        return Call(41, deleteAll, missed, received, placed);
    }
    HRESULT GetCallLogsLocalized(BSTR *text) override { return Call(42, text); }
    HRESULT GetAnywhereLocations(SAFEARRAY **locations) override { return CallIntoArray(43, locations); }
    HRESULT ToggleAnywhereLocation(BSTR phoneNumber) override { return Call(44, phoneNumber); }
    HRESULT GetLocalizedString(LONG resourceId, BSTR *text) override { return Call(45, resourceId, text); }

private:
    // A record array the caller passes in stays the caller's: the returned records are copied
    // into it, resized, as the object itself does when called in its own process.
    HRESULT CallIntoArray(DISPID dispid, SAFEARRAY **array)
    {
        // Tested before the call, because *array is read afterwards and the object would have done
        // its work for a result with nowhere to go.
        if (!array)
            return E_POINTER;
        // The object is given this empty pointer instead of the caller's array, so a failed call
        // leaves the caller's array untouched.
        SAFEARRAY *received = nullptr;
        HRESULT hr = Call(dispid, &received);
        if (FAILED(hr))
            return hr;
        // With no array of its own, the caller takes over the received one, which is why this path
        // does not destroy it.
        if (!*array) {
            *array = received;
            return hr;
        }
        // CopyRecordArray refuses a null source, so a successful call that returned no array is
        // handled here: the caller's array keeps its contents and the result is S_OK.
        hr = received ? CopyRecordArray(received, array) : S_OK;
        // Reached whether or not the copy succeeded; the received array belongs to this method
        // once its records have been copied.
        SafeArrayDestroy(received);
        return hr;
    }
};

// NoRemove keeps the AppID key itself on unregistration, since other programs have entries there.
// Both entries carry the same id, so the program's file name leads to the server's AppID.
const char *const kAppIdScript = R"(
HKCR
{
    NoRemove AppID
    {
        '%APPID%' = s 'QX_Vst_Ent_SP'
        'QX_Vst_Ent_SP.EXE'
        {
            val AppID = s '%APPID%'
        }
    }
}
)";

// ForceRemove deletes an existing class key before writing it, so no old values survive a new
// registration. The class id appears three times and has to stay the same in all of them, and the
// AppID value must match the key written by kAppIdScript.
const char *const kQXSPProxyScript = R"(
HKCR
{
    CalVora.QXSPProxy.1 = s 'QXSPProxy Class'
    {
        CLSID = s '{1B9C89A2-545D-4C08-86B9-07065EB25A2F}'
    }
    CalVora.QXSPProxy = s 'QXSPProxy Class'
    {
        CLSID = s '{1B9C89A2-545D-4C08-86B9-07065EB25A2F}'
        CurVer = s 'CalVora.QXSPProxy.1'
    }
    NoRemove CLSID
    {
        ForceRemove {1B9C89A2-545D-4C08-86B9-07065EB25A2F} = s 'QXSPProxy Class'
        {
            ProgID = s 'CalVora.QXSPProxy.1'
            VersionIndependentProgID = s 'CalVora.QXSPProxy'
            val AppID = s '%APPID%'
            Programmable
            LocalServer32 = s '%MODULE%'
            TypeLib = s '{50C3D43C-56A8-4499-AA87-A2BF4AF90D6E}'
        }
    }
}
)";

} // namespace

const STypeLibrary &QX_Vst_Ent_SPLib()
{
    // Built on the first call and valid until the process ends, as its address is given to
    // RegisterTypeLibrary. PrepareRecordArray asks for this library as version 1, 0, so the two
    // numbers must change in both places.
    static const STypeLibrary library{LIBID_QX_Vst_Ent_SPLib,
                                      1,
                                      0,
                                      "QX_Vst_Ent_SPLib",
                                      "QX_Vst_Ent_SP 1.0 Type Library",
                                      {&IQXSP::Table(), &QXSPEventsTable()},
                                      {&SCallInfoDescription(), &AnywhereLocationItemDescription()}};
    return library;
}

void RegisterQXSPTypes()
{
    static std::once_flag once;
    // A thread that arrives during the first registration waits for it to finish, so on return
    // both the library and the proxy class are registered.
    std::call_once(once, [] {
        RegisterTypeLibrary(&QX_Vst_Ent_SPLib());
        RegisterProxyClass<CIQXSPProxy>();
    });
}

const char *QXSPRegistrarScript(UINT resourceId)
{
    switch (resourceId) {
    case IDR_QX_VST_ENT_SP:
        return kAppIdScript;
    case IDR_QXSPPROXY:
        return kQXSPProxyScript;
    default:
        return nullptr;
    }
}

std::map<std::string, std::string> QXSPRegistrarReplacements()
{
    // The key is written without the percent signs that enclose it in the scripts.
    return {{"APPID", GuidToString(APPID_QX_Vst_Ent_SP)}};
}
