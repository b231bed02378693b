#pragma once
// The stand-in loader's contact object: ten texts, each an empty text until it is set.

#include "directories/mapi_loader/IQXMapiContactLoader.h"

#include <array>
#include <string>

HRESULT CreateStandInOutlookContact(REFIID riid, void **object);
// A contact holding the ten texts (UTF-8), in the order of the interface's properties.
CComPtr<IQXOutlookContact> MakeStandInOutlookContact(const std::array<std::string, 10> &values);
