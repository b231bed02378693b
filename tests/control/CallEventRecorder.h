#pragma once
// Test support for the call classes: a fixture that reads back the process's log, received KTP
// events parsed the way the message factory parses them, and observers that record the
// switchboard's and the telephony model's events, from any thread.

#include "connection/KTPXMLMessage.h"
#include "core/CallUpdateEvent.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "core/Observer.h"
#include "core/TelephonyModelUpdated.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace control_tests {

// Each test under its own state root, with the log open at debug level.
class LoggedTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        SetLogOptions(LOG_DEBUG, 1 << 22);
        OpenLogFile(kLogFile);
    }
    void TearDown() override { CloseLogFile(); }
    std::string LogText() const { return testing_support::ReadFileText(GetLogFilePath(kLogFile)); }
    size_t LogCount(const std::string &text) const
    {
        const std::string log = LogText();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }

private:
    static constexpr const char *kLogFile = "Calls_Log.txt";
};

// The message of a pushed document (testing/telephony_server/KTPEvents.h), parsed.
template <class Message> std::unique_ptr<Message> ParseEvent(const std::string &text)
{
    XmlDocument document = XmlDocument::Create();
    EXPECT_TRUE(document.loadXML(text)) << text;
    auto message = std::make_unique<Message>();
    message->SetDocument(document);
    message->SetParseVariant(&CXMLMessage::ParseXML);
    EXPECT_TRUE(message->ReadXML()) << text;
    return message;
}

// One received CCallUpdateEvent, copied.
struct SCallEvent {
    int subjectId = 0;
    int type = -1;
    std::string callId;
    int state = -1;
    std::string number;
    std::u16string name;
    int personality = 0;
    bool localAlerting = false;
    int controlFlags = 0;
};

class CCallEventRecorder : public IObserver {
public:
    void Update(int subjectId, IStateChangedEvent *event) override
    {
        auto *call = dynamic_cast<CCallUpdateEvent *>(event);
        if (call == nullptr)
            return;
        SCallEvent copy{subjectId,
                        call->GetUpdateType(),
                        call->GetCallId(),
                        call->GetCallState(),
                        call->GetRemoteNumber(),
                        call->GetRemoteName(),
                        call->GetPersonality(),
                        call->IsLocalAlerting(),
                        call->GetControlFlags()};
        std::lock_guard lock(m_lock);
        m_events.push_back(copy);
    }

    std::vector<SCallEvent> Events() const
    {
        std::lock_guard lock(m_lock);
        return m_events;
    }
    // The update types received, in order.
    std::vector<int> Types() const
    {
        std::vector<int> types;
        for (const SCallEvent &event : Events())
            types.push_back(event.type);
        return types;
    }
    void Reset()
    {
        std::lock_guard lock(m_lock);
        m_events.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<SCallEvent> m_events;
};

// Records the telephony model's events (copies), from any thread.
class CTelephonyRecorder : public IObserver {
public:
    void Update(int subjectId, IStateChangedEvent *event) override
    {
        auto *telephony = dynamic_cast<CTelephonyModelUpdated *>(event);
        if (subjectId != 12 || telephony == nullptr)
            return;
        std::lock_guard lock(m_lock);
        m_events.push_back(*telephony);
    }
    std::vector<CTelephonyModelUpdated> Events() const
    {
        std::lock_guard lock(m_lock);
        return m_events;
    }
    std::vector<int> Types() const
    {
        std::vector<int> types;
        for (const CTelephonyModelUpdated &event : Events())
            types.push_back(event.GetUpdateType());
        return types;
    }

private:
    mutable std::mutex m_lock;
    std::vector<CTelephonyModelUpdated> m_events;
};

} // namespace control_tests
