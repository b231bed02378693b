/*
 * Maps the names of the ribbon callbacks to the methods that serve them, in a table built on the
 * first call.
 */
#include "outlook_addin/IkiRoOLAddin.h"

const SInterfaceTable &IkiRoOLAddin::Table()
{
    using I = IkiRoOLAddin;
    // The ribbon looks its callbacks up by these strings, so a changed name no longer matches the
    // ribbon's markup even if the method still exists.
    static const SInterfaceTable table{
        Iid,
        "IkiRoOLAddin",
        false,
        {DispMember<&I::DialHome>("DialHome", 1), DispMember<&I::DialBusiness>("DialBusiness", 2),
         DispMember<&I::DialMobile>("DialMobile", 3), DispMember<&I::Ribbon_OnLoad>("Ribbon_OnLoad", 4),
         DispMember<&I::GetEnabledHome>("GetEnabledHome", 5),
         DispMember<&I::GetEnabledBusiness>("GetEnabledBusiness", 6),
         DispMember<&I::GetEnabledMobile>("GetEnabledMobile", 7),
         DispMember<&I::GetImageHome>("GetImageHome", 8),
         DispMember<&I::GetImageBusiness>("GetImageBusiness", 9),
         DispMember<&I::GetImageMobile>("GetImageMobile", 10)},
        "IkiRoOLAddin Interface"};
    return table;
}
