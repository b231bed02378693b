#pragma once
// The stand-in of the MAPI contact loader. LoadContacts fires one OnOutlookContact per contact of
// the user's contact store (with VARIANT_TRUE only those of default Contacts folders), stops at
// the next contact once CancelScan was called, and returns S_OK. It records each LoadContacts
// (its argument, then how many contacts it fired and whether it was cancelled) and each
// CancelScan in the "mapi_loader" stand-in files, whose switches change its behaviour:
//   "delay=<ms>"      waits that long before each contact (a CancelScan ends the wait)
//   "non-contact"     fires first an event whose object is not a contact
//   "fail-load"       LoadContacts fails with E_FAIL, firing nothing
//   "refuse-advise"   no sink can be advised
//   "answer-timeout"  LoadContacts answers RPC_E_TIMEOUT after its contacts, as the caller's
//                     channel does when it gave the call up before the loader's answer came

#include "platform/com/Unknown.h"

HRESULT CreateStandInContactLoader(REFIID riid, void **object);
