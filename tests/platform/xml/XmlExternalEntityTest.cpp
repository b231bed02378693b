// Parsing must never reach the file system or the network for DTDs and external entities: each
// document below points at a watched file or a listening loopback socket, and neither may be touched.

#include "platform/xml/XmlDocument.h"

#include "testing/support/StateRootFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Sets up two traps that record any access: an inotify watch on a file with known content and a
// listening socket on the loopback address. Each test can then ask whether either one was touched.
class XmlExternalEntityTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        m_secret = StateRootPath() + "/secret.txt";
        testing_support::WriteFileText(m_secret, "SECRET");
        // Non-blocking, so that asking for events when there are none returns at once instead of
        // hanging the test.
        m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(m_watch, 0);
        // Added only after the file has been written, since the fixture's own opening would
        // otherwise count as an access.
        ASSERT_GE(inotify_add_watch(m_watch, m_secret.c_str(), IN_OPEN | IN_ACCESS), 0);

        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(m_listener, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port stays zero, so the system picks a free one; getsockname below reads it back for
        // the URL.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        ASSERT_EQ(getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
        // From here the kernel completes connections by itself and queues them, so an attempt is
        // noticed even though accept is called later.
        ASSERT_EQ(listen(m_listener, 4), 0);
        m_url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/entity";
    }

    void TearDown() override
    {
        // SetUp may stop at a failed assertion and TearDown still runs, so a descriptor that was
        // never opened is still negative here.
        if (m_watch >= 0)
            close(m_watch);
        if (m_listener >= 0)
            close(m_listener);
    }

    bool FileWasOpened() const
    {
        char buffer[4096];
        // Reading also removes the events, so each check covers what happened since the last one.
        return read(m_watch, buffer, sizeof buffer) > 0;
    }

    bool ConnectionArrived() const
    {
        // The socket is non-blocking, so an empty queue gives a negative result at once.
        int connection = accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return false;
        close(connection);
        return true;
    }

    std::string m_secret;
    std::string m_url;
    int m_watch = -1;
    int m_listener = -1;
};

TEST_F(XmlExternalEntityTest, DocumentsPointingOutsideParseWithoutReadingOrConnecting)
{
    const std::string file = "file://" + m_secret;
    // Covers general entities, external subsets, parameter entities and XInclude, with the file
    // named both by URL and by plain path.
    const std::string documents[] = {
        "<!DOCTYPE a [<!ENTITY e SYSTEM '" + file + "'>]><a>[&e;]</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM '" + m_secret + "'>]><a>[&e;]</a>",
        "<!DOCTYPE a SYSTEM '" + file + "'><a>[]</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM '" + file + "'> %p;]><a>[]</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM '" + m_url + "'>]><a>[&e;]</a>",
        "<!DOCTYPE a SYSTEM '" + m_url + "'><a>[]</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM '" + m_url + "'> %p;]><a>[]</a>",
        "<a xmlns:xi='http://www.w3.org/2001/XInclude'>[<xi:include href='" + file + "' parse='text'/>]</a>",
    };
    for (const std::string &text : documents) {
        SCOPED_TRACE(text);
        XmlDocument doc = XmlDocument::Create();
        EXPECT_TRUE(doc.loadXML(text)) << doc.parseError().reason;
        // Each document parses, but what it points to adds nothing between the brackets.
        EXPECT_EQ(doc.documentElement().text(), "[]");
        EXPECT_EQ(doc.xml().find("SECRET"), std::string::npos);
        // Loading the same text from disk gives the parser a base path and a file of its own to
        // open; only the secret file is watched, so that does not count.
        std::string onDisk = StateRootPath() + "/doc.xml";
        testing_support::WriteFileText(onDisk, text);
        EXPECT_TRUE(doc.load(onDisk)) << doc.parseError().reason;
        EXPECT_FALSE(FileWasOpened());
        EXPECT_FALSE(ConnectionArrived());
    }
}

} // namespace
