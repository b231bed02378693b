#pragma once
// The real contact controller, with the directory searches and the reconfigurations it is asked
// for recorded ("StartSearch(2)", "ConfigureDirectories") before it carries them out.

#include "directories/ContactController.h"
#include "testing/application/CallRecord.h"

namespace testing_application {

class CRecordingContactController : public CContactController {
public:
    explicit CRecordingContactController(CCallRecord &record) : m_record(record) {}

    void ConfigureDirectories(const COptionsConfig &options, IDiallingSettings *settings) override
    {
        m_record.Add("ConfigureDirectories");
        CContactController::ConfigureDirectories(options, settings);
    }
    bool StartSearch(const std::u16string &text, int directory, DWORD timeout) override
    {
        m_record.Add(CallText("StartSearch", std::to_string(directory)));
        return CContactController::StartSearch(text, directory, timeout);
    }

private:
    CCallRecord &m_record;
};

} // namespace testing_application
