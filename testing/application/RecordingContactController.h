#pragma once
// The real contact controller, with the directory searches and the reconfigurations it is asked
// for recorded ("StartSearch(2)", "ConfigureDirectories") before it carries them out; the text
// and time-out of the last search are kept.

#include "directories/ContactController.h"
#include "testing/application/CallRecord.h"

#include <mutex>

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
        {
            std::lock_guard lock(m_lastLock);
            m_lastText = text;
            m_lastTimeout = timeout;
        }
        m_record.Add(CallText("StartSearch", std::to_string(directory)));
        return CContactController::StartSearch(text, directory, timeout);
    }

    std::u16string LastSearchText()
    {
        std::lock_guard lock(m_lastLock);
        return m_lastText;
    }
    DWORD LastSearchTimeout()
    {
        std::lock_guard lock(m_lastLock);
        return m_lastTimeout;
    }

private:
    CCallRecord &m_record;
    std::mutex m_lastLock;
    std::u16string m_lastText; // guarded by m_lastLock
    DWORD m_lastTimeout = 0;   // guarded by m_lastLock
};

} // namespace testing_application
