#pragma once
// The real contact controller, with the directory searches and the reconfigurations it is asked
// for recorded ("StartSearch(2, 0)": the directory and the requester; "ConfigureDirectories")
// before it carries them out; the text
// and time-out of the last search are kept. Outlook look-ups of a caller's number are answered
// from a table the test fills, and kept in order.

#include "directories/ContactController.h"
#include "testing/application/CallRecord.h"

#include <map>
#include <mutex>
#include <vector>

namespace testing_application {

class CRecordingContactController : public CContactController {
public:
    explicit CRecordingContactController(CCallRecord &record) : m_record(record) {}

    void ConfigureDirectories(const COptionsConfig &options, IDiallingSettings *settings) override
    {
        m_record.Add("ConfigureDirectories");
        CContactController::ConfigureDirectories(options, settings);
    }
    bool StartSearch(const std::u16string &text, int directory, DWORD timeout, LONG requester) override
    {
        {
            std::lock_guard lock(m_lock);
            m_lastText = text;
            m_lastTimeout = timeout;
        }
        m_record.Add(CallText("StartSearch", std::to_string(directory) + ", " + std::to_string(requester)));
        return CContactController::StartSearch(text, directory, timeout, requester);
    }

    // The contacts Outlook finds for `number`; none for a number not given.
    void AnswerOutlookLookUp(const std::string &number, std::vector<CQXContact> contacts)
    {
        std::lock_guard lock(m_lock);
        m_outlook[number] = std::move(contacts);
    }
    std::vector<CQXContact> FindOutlookContactsByNumber(const std::string &number) override
    {
        std::lock_guard lock(m_lock);
        m_lookUps.push_back(number);
        const auto found = m_outlook.find(number);
        return found == m_outlook.end() ? std::vector<CQXContact>{} : found->second;
    }
    std::vector<std::string> OutlookLookUps()
    {
        std::lock_guard lock(m_lock);
        return m_lookUps;
    }

    std::u16string LastSearchText()
    {
        std::lock_guard lock(m_lock);
        return m_lastText;
    }
    DWORD LastSearchTimeout()
    {
        std::lock_guard lock(m_lock);
        return m_lastTimeout;
    }

private:
    CCallRecord &m_record;
    std::mutex m_lock;
    std::u16string m_lastText; // guarded by m_lock
    DWORD m_lastTimeout = 0;   // guarded by m_lock
    std::map<std::string, std::vector<CQXContact>> m_outlook; // guarded by m_lock
    std::vector<std::string> m_lookUps;                       // guarded by m_lock
};

} // namespace testing_application
