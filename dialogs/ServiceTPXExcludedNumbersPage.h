#pragma once
// The express profiles "busy" and "unavailable" (ServiceTPXProfilePage.h): calls go to voice
// mail, except those of up to three numbers, which are forwarded to another number. Busy may
// also mail a notice of each voice message; unavailable picks the greeting. One implementation
// serves both, driven by the page's row (ServiceTPXExcludedNumbersPage.cpp): the length limit of
// an exception number, the messages and the busy page's e-mail part. Both are checked whatever
// profile is selected.

#include "dialogs/ServiceTPXProfilePage.h"

enum class EExcludedNumbersPage { Busy, Unavailable };

class CServiceTPXExcludedNumbersPage : public CServiceTPXProfilePage {
public:
    explicit CServiceTPXExcludedNumbersPage(EExcludedNumbersPage kind);

    struct SNumbersRow;

private:
    void LoadFields(const CServiceTPXConfig &record) override;
    SFailure Validate() override;
    void Save(CServiceConfig &config) override;
    // The shared part of the profile: from the record, into a record.
    void LoadNumbers(const CServiceTPXExcludedNumbersConfig &profile);
    void SaveNumbers(CServiceTPXExcludedNumbersConfig &profile) const;

    const SNumbersRow &m_numbers;
};
