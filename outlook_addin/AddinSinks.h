#pragma once
// CAddinSinks: every event sink the add-in advised, with how long it stays advised. Outlook's
// Quit takes the sinks of the bars' controls, of the command bars and of the inspectors
// collection off their sources; the explorer's and the application's stay until the add-in goes,
// when every sink left is orphaned and unadvised. A link button's unadvise is logged
// ("DispUnAdvise"), and so is its failure.

#include "outlook_addin/AddinEventSink.h"

#include <vector>

class CAddinSinks {
public:
    enum class ELife {
        UntilQuit,     // a control's, the command bars' or the inspectors collection's
        LinkUntilQuit, // a web link button's
        UntilEnd,      // the explorer's or the application's
    };

    CAddinSinks() = default;
    ~CAddinSinks() { UnadviseAll(); }
    CAddinSinks(const CAddinSinks &) = delete;
    CAddinSinks &operator=(const CAddinSinks &) = delete;

    // Takes `sink` (just made, with its one reference) and advises it on `source`; the source's
    // answer. A sink whose advise failed is kept too, and never called.
    template <class TSink> HRESULT Advise(TSink *sink, IUnknown *source, ELife life)
    {
        CComPtr<IDispatch> held;
        held.Attach(sink);
        const HRESULT hr = sink->Advise(source);
        m_sinks.push_back({held, sink, life});
        return hr;
    }
    // Outlook quits: the sinks that live until Quit go.
    void UnadviseUntilQuit();
    // The add-in goes (or builds its bars again): every sink goes.
    void UnadviseAll();
    std::size_t Count() const { return m_sinks.size(); }

private:
    struct SHeld {
        CComPtr<IDispatch> object;
        IAddinSink *sink;
        ELife life;
    };
    static void Unadvise(const SHeld &held);

    std::vector<SHeld> m_sinks;
};
