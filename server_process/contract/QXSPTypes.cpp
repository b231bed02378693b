/*
 * Describes the contract's two records field by field, with their GUIDs and sizes, for code that
 * handles them without knowing the C++ structs. A field added to a struct changes sizeof by itself
 * but needs its own entry here.
 */
#include "server_process/contract/QXSPTypes.h"

const SRecordDescription &SCallInfoDescription()
{
    // eCallState is listed as VT_I4 because its enumeration has LONG as the underlying type.
    static const SRecordDescription description{
        GUID_SCallInfo,
        "SCallInfo",
        sizeof(SCallInfo),
        {QX_RECORD_FIELD(SCallInfo, bstrCallID, VT_BSTR), QX_RECORD_FIELD(SCallInfo, eCallState, VT_I4),
         QX_RECORD_FIELD(SCallInfo, bstrName, VT_BSTR), QX_RECORD_FIELD(SCallInfo, bstrPhoneNumber, VT_BSTR),
         QX_RECORD_FIELD(SCallInfo, lPersonality, VT_I4), QX_RECORD_FIELD(SCallInfo, vbCanAnswer, VT_BOOL),
         QX_RECORD_FIELD(SCallInfo, vbCanHold, VT_BOOL), QX_RECORD_FIELD(SCallInfo, vbCanUnhold, VT_BOOL)}};
    return description;
}

const SRecordDescription &AnywhereLocationItemDescription()
{
    // bEnableLine is typed VT_BOOL although an active location holds 1, not -1, so readers should
    // test for nonzero.
    static const SRecordDescription description{
        GUID_AnywhereLocationItem,
        "AnywhereLocationItem",
        sizeof(AnywhereLocationItem),
        {QX_RECORD_FIELD(AnywhereLocationItem, bstrPhoneNo, VT_BSTR),
         QX_RECORD_FIELD(AnywhereLocationItem, bstrDescription, VT_BSTR),
         QX_RECORD_FIELD(AnywhereLocationItem, bEnableLine, VT_BOOL)}};
    return description;
}
