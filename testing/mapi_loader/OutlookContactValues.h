#pragma once
// A loader's contact holding given texts, as the stand-in loader and the scripted scan of the
// loader's tests fire them, and the texts a client reads back from one.

#include "directories/mapi_loader/IQXMapiContactLoader.h"

#include <array>
#include <string>

// Puts the ten texts (UTF-8, in the order of the interface's properties) into the contact.
HRESULT FillOutlookContact(IQXOutlookContact *contact, const std::array<std::string, 10> &values);
// The ten texts of a contact, in the same order, read through its interface as a client reads them
// ("(failed)" for a read that fails).
std::array<std::string, 10> ReadOutlookContact(IQXOutlookContact *contact);
// A new contact object of this process holding the ten texts.
CComPtr<IQXOutlookContact> MakeOutlookContact(const std::array<std::string, 10> &values);
