#pragma once
// The processor (class QXMapiProcessor): an object with the dispatch members of IQXMapiProcessor
// only, which declares none of its own.

#include "directories/mapi_loader/IQXMapiContactLoader.h"

class CQXMapiProcessor final : public CComObjectRoot<IDispatchImpl<IQXMapiProcessor>> {};
