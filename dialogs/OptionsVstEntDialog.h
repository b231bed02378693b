#pragma once
// The options dialog of this product: the generic options dialog with its page tree. It is
// created hidden by the main window at start-up (InitPages builds the tree and every page) and
// shown after SetConfig. The main window asks it for the Account or Connection page when a login
// needs the user's settings.
//
// Threads: the user-interface thread; other threads reach it through the main window, which
// sends what they ask to this thread.

#include "dialogs/OptionsDialog.h"
#include "dialogs/OptionsLDAPDirectoryPage.h"
#include "dialogs/OptionsLDAPIntegrationPage.h"
#include "dialogs/OptionsOLContacts.h"
#include "dialogs/OptionsOLIntegration.h"
#include "dialogs/OptionsWebPopPage.h"

#include "platform/image/Image.h"
#include "platform/ui/ImageList.h"

#include <string>

class COptionsVstEntDialog : public COptionsDialog {
public:
    static constexpr UINT IDD = 281;
    // The pages a caller may ask for.
    static constexpr int kAccountPage = 1;
    static constexpr int kConnectionPage = 2;

    COptionsVstEntDialog();

    // The hidden dialog window, owned by `parent`.
    BOOL Create(CWnd *parent);
    void InitPages(const COptionsConfig &options) override;
    // kAccountPage or kConnectionPage; any other page is ignored.
    void SelectPage(int page) override;
    // kAccountPage or kConnectionPage when one of them is selected, else 0.
    int GetSelectedPage() const;
    // Where the About node's image came from: the installation's "about.bmp", else the built-in one.
    const SImageOrigin &GetAboutImageOrigin() const { return m_aboutImageOrigin; }

    // The copy's Outlook integration, or its LDAP connection type (1 on, 0 off), changed by a
    // page; the pages are reloaded from the copy, keeping the user's edits (ReloadConfig).
    void OnOutlookIntegrationChanged(bool on);
    void OnLDAPIntegrationChanged(bool on);

    BOOL OnInitDialog() override;

private:
    struct SNode;
    COptionsPage *PageOf(int page);
    void LoadWindowIcon();

    // Constructed after the base's pages in this order, destroyed in reverse before them.
    COptionsOLIntegration m_olIntegrationPage;
    COptionsOLContacts m_olContactsPage;
    COptionsWebPopPage m_webPopPage;
    COptionsLDAPIntegrationPage m_ldapIntegrationPage;
    COptionsLDAPDirectoryPage m_ldapDirectoryPage;
    CImageList m_images;
    SImageOrigin m_aboutImageOrigin;
};
