#pragma once
// TToolbarInterface: the dual interface, without members of its own, that a toolbar library's band
// and helper object each carry. Its identity is TIdentity's (Iid, kName, kHelp); its IDispatch part
// is answered from the table that the library's type library also lists.

#include "platform/com/Dispatch.h"

#include <tuple>

template <class TIdentity> struct TToolbarInterface : IDispatch {
    static constexpr IID Iid = TIdentity::Iid;
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table()
    {
        static const SInterfaceTable table{Iid, TIdentity::kName, false, {}, TIdentity::kHelp};
        return table;
    }
};
