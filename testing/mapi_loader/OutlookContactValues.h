#pragma once
// A loader's contact holding given texts, as the stand-in loader and the scripted scan of the
// loader's tests fire them.

#include "directories/mapi_loader/IQXMapiContactLoader.h"

#include <array>
#include <string>

// Puts the ten texts (UTF-8, in the order of the interface's properties) into the contact.
HRESULT FillOutlookContact(IQXOutlookContact *contact, const std::array<std::string, 10> &values);
// A new contact object of this process holding the ten texts.
CComPtr<IQXOutlookContact> MakeOutlookContact(const std::array<std::string, 10> &values);
