/*
 * Repeats the password dialog while it ends with an input error.
 */
#include "control/ChangePasswordPage.h"

bool RunChangePasswordDialog(IChangePasswordPage &page)
{
    bool ok = true;
    INT_PTR result = IChangePasswordPage::kInputError;
    while (result == IChangePasswordPage::kInputError) {
        if (page.HasWindow()) {
            page.BringToTop();
            result = IChangePasswordPage::kSent;
        } else {
            result = page.DoModal();
        }
        // Input errors leave ok true; a cancel (2) after them makes it false and ends the loop.
        ok = result == IChangePasswordPage::kSent || (ok && result != IChangePasswordPage::kCancelled);
    }
    return ok;
}
