#include "testing/mapi_loader/OutlookStandIns.h"

#include "directories/mapi_loader/QXMapiControllerLib.h"

#include "platform/com/Registrar.h"

namespace testing_outlook {
namespace {

// %MODULE% is filled from the map given to RegistrarRun. NoRemove keeps the shared CLSID key when
// the script is run to unregister, so only the class's own key goes.
const char *const kOutlookScript = R"(
HKCR
{
    NoRemove CLSID
    {
        ForceRemove {0006F03A-0000-0000-C000-000000000046} = s 'Outlook application stand-in'
        {
            LocalServer32 = s '%MODULE%'
        }
    }
}
)";

long LoaderRegistration(bool registering)
{
    const std::map<std::string, std::string> module{{"MODULE", QX_MAPI_LOADER_STANDIN}};
    const HRESULT hr =
        RegistrarRun(QXMapiControllerRegistrarScript(IDR_QXMAPICONTACTLOADER), module, registering, true);
    // The second script runs only if the first succeeded, and its failure does not undo the first.
    return FAILED(hr) ? hr : RegistrarRun(QXMapiControllerRegistrarScript(IDR_QXOUTLOOKCONTACT), module, registering, true);
}

long OutlookRegistration(bool registering)
{
    return RegistrarRun(kOutlookScript, {{"MODULE", QX_OUTLOOK_HOST}}, registering, true);
}

} // namespace

std::string OutlookHostPath() { return QX_OUTLOOK_HOST; }

long RegisterLoaderStandIn() { return LoaderRegistration(true); }
long UnregisterLoaderStandIn() { return LoaderRegistration(false); }
long RegisterOutlookStandIn() { return OutlookRegistration(true); }
long UnregisterOutlookStandIn() { return OutlookRegistration(false); }

SStoredContact Contact(const std::string &displayName, const std::string &entryId,
                       const std::vector<std::string> &numbers, bool defaultFolder, const std::string &storeEntryId)
{
    using namespace platform::outlook;
    SStoredContact contact;
    contact.defaultFolder = defaultFolder;
    contact.values[keDisplayName] = displayName;
    // The name splits at its first blank: "Ada King Noel" gives "Ada" and "King Noel". Without a
    // blank, find gives npos, so the whole text becomes the given name and the last name stays
    // empty.
    const std::size_t blank = displayName.find(' ');
    contact.values[keGivenName] = displayName.substr(0, blank);
    contact.values[keLastName] = blank == std::string::npos ? "" : displayName.substr(blank + 1);
    constexpr EContactValue kNumbers[] = {keHomePhone, keBusinessPhone, kePrimaryPhone, keMobilePhone};
    // Numbers are matched by place, so two texts fill home and business only; texts after the
    // fourth are ignored.
    for (std::size_t at = 0; at < numbers.size() && at < std::size(kNumbers); ++at)
        contact.values[kNumbers[at]] = numbers[at];
    contact.values[keEntryId] = entryId;
    contact.values[keStoreEntryId] = storeEntryId;
    return contact;
}

void WriteContacts(const std::vector<SStoredContact> &contacts) { platform::outlook::WriteContactStore(contacts); }

standin::CStandInFiles LoaderFiles()
{
    return standin::CStandInFiles("mapi_loader");
}

standin::CStandInFiles OutlookFiles()
{
    return standin::CStandInFiles("outlook");
}

} // namespace testing_outlook
