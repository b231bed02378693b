#pragma once
// The stand-in of Outlook's application object: GetNamespace("MAPI") gives a namespace whose
// GetItemFromID finds the contacts of the user's contact store by their two identifiers and whose
// default Contacts folder adds new contact items; a contact's inspector records its activation.
// Every call is recorded in the "outlook" stand-in files, and a switch "fail <member>" makes that
// member fail.

#include "platform/com/Unknown.h"

HRESULT CreateOutlookApplication(REFIID riid, void **object);
