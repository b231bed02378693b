#pragma once
// The question the user answers when the server's certificate could not be verified: continue
// with this connection (Yes), optionally trusting the certificate for this server from now on
// (the check box), or not connect (No). Modal only, on the thread that connects; without an
// answer from anybody (unattended) it ends as No, as it does when its run is ended from another
// thread (a logout or the shutdown), even before its window exists.

#include "platform/ui/Dialog.h"

class CModalRun;

class CSSlErroInfoDialog : public CDialog {
public:
    static constexpr UINT IDD = 311;
    static constexpr int kTextId = 1113;
    static constexpr int kTrustId = 1053;
    static constexpr int kIconId = 1112;

    // `run`: the claimed run other threads end it through (none: only its user ends it).
    explicit CSSlErroInfoDialog(CModalRun *run = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;

    // The check box, as Yes left it.
    BOOL m_bTrustPermanently = FALSE;

private:
    CModalRun *m_run;
};
