#pragma once
// The walk behind LoadContacts, one per loader: the loader calls it through one member, so a test
// program can serve the loader with a scripted walk in place of the walk through the mail
// clients' MAPI libraries.

#include <memory>

class CQXMapiContactLoader;

class IContactScan {
public:
    virtual ~IContactScan() = default;
    // Runs inside LoadContacts, on the loader's thread: reads the loader's scan mode, keeps its
    // visited-store list, fires OnOutlookContact through it and makes its cancellation checks,
    // which throw CQXMapiContactLoader::CCancelScan.
    virtual void ScanContacts(CQXMapiContactLoader &loader) = 0;
};

using ContactScanFactory = std::unique_ptr<IContactScan> (*)();

// The factory of the scans of the loaders made from now on; set by a program before it serves.
void SetContactScanFactory(ContactScanFactory factory);
// A scan from that factory; null while none is set (a LoadContacts then finds nothing).
std::unique_ptr<IContactScan> MakeContactScan();
