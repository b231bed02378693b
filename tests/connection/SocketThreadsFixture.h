#pragma once
// A plain socket connected to a scripted loopback server, with a handler that records what the
// socket reader hands on, for the reader and writer suites.

#include "testing/support/Deadline.h"

#include "connection/GenericMessage.h"
#include "connection/K31Socket.h"
#include "connection/SocketHandler.h"
#include "connection/XMLMessage.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace connection_tests {

using namespace std::chrono_literals;
using testing_support::Eventually;

// Records every message (its command name and parse variant) and every shutdown report.
class CRecordingHandler : public ISocketHandler {
public:
    bool ProcessMessage(CGenericMessage *message) override
    {
        std::lock_guard lock(m_lock);
        m_names.push_back(message->GetCommandName());
        if (auto *xml = dynamic_cast<CXMLMessage *>(message))
            m_lastVariant = xml->GetParseVariant();
        return true;
    }
    void ProcessSocketShutdown() override
    {
        std::lock_guard lock(m_lock);
        ++m_shutdowns;
    }
    std::vector<std::string> Names()
    {
        std::lock_guard lock(m_lock);
        return m_names;
    }
    int Shutdowns()
    {
        std::lock_guard lock(m_lock);
        return m_shutdowns;
    }
    CXMLMessage::ParseVariant LastVariant()
    {
        std::lock_guard lock(m_lock);
        return m_lastVariant;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_names;
    int m_shutdowns = 0;
    CXMLMessage::ParseVariant m_lastVariant = nullptr;
};

// Holds the general log open for the test, so that entries can be checked.
class ConnectedSocketTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        SetLogOptions(LOG_DEBUG, 1 << 24);
        OpenLogFile("Threads_Log.txt");
    }
    void TearDown() override
    {
        m_server.Release();
        CloseLogFile();
    }

    // Runs `script` on the server and connects `socket` to it.
    void Connect(K31Socket &socket, testing_loopback::LoopbackScript script)
    {
        m_server.Run(std::move(script));
        ASSERT_EQ(socket.Open(m_server.Address().Get(), "127.0.0.1", std::to_string(m_server.Port())), 0);
    }

    std::string Log() const { return testing_support::ReadFileText(GetLogFilePath("Threads_Log.txt")); }

    testing_loopback::LoopbackServer m_server;
};

} // namespace connection_tests
