#pragma once
// The direct LDAP directory's tests: a directory under a fresh state root with a debug log and
// recorded message boxes, configured against a suite's own slapd whose CA the user trusts.

#include "directories/QXDirectLDAPContactDirectory.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "platform/tls/CertificateStore.h"
#include "platform/ui/ScriptedMessageBoxPresenter.h"
#include "platform/win/TextConversion.h"
#include "testing/ldap/SlapdServer.h"
#include "testing/support/StateRootFixture.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

namespace direct_ldap_tests {

using testing_ldap::CSlapdServer;
using testing_ldap::SSlapdOptions;
using Directory = CQXDirectLDAPContactDirectory;

inline constexpr const char *kLogName = "DirectLDAP_Log.txt";
inline constexpr DWORD kSearchWait = 60000; // far above any search here; a hang fails instead of blocking

// How a test configures the directory; the defaults find people by cn and sn.
struct SSetup {
    std::string host = "127.0.0.1";
    unsigned short port = 0; // 0: the server's port for `ssl`
    bool ssl = false;
    bool authentication = false;
    std::string dn;
    std::string credentials;
    int method = Directory::kBindNegotiate;
    std::string base = CSlapdServer::kPeople;
    int scope = 2;
    std::vector<std::string> searched = {"cn", "sn"};
    std::vector<std::string> returned = {"cn", "displayName", "telephoneNumber"};
    std::string userFilter = "(objectClass=person)";
    Directory::AttributeMap map = {{"cn", "Name"}, {"DISPLAYNAME", "FullName"}, {"telephoneNumber", "BusinessPhone"}};
};

// A suite's slapd lives from its first test to its last: SetUpTestSuite and TearDownTestSuite of
// the derived suite call StartServer and StopServer.
class DirectLDAPFixture : public testing_support::StateRootTest {
protected:
    static void StartServer(const SSlapdOptions &options) { s_server = new CSlapdServer(options); }
    static void StopServer()
    {
        delete s_server;
        s_server = nullptr;
    }
    static CSlapdServer &Server() { return *s_server; }

    void SetUp() override
    {
        ASSERT_TRUE(Server().Running()) << Server().Log();
        SetLogOptions(LOG_DEBUG, 1 << 24);
        OpenLogFile(kLogName);
        auto root = platform::tls::CCertificateStore::Open("ROOT", platform::tls::StoreOpenMode::OpenOrCreate);
        ASSERT_TRUE(root && root->Add(Server().Authority()));
    }
    void TearDown() override { CloseLogFile(); }

    static void Configure(Directory &directory, const SSetup &setup)
    {
        const unsigned short port = setup.port ? setup.port : (setup.ssl ? Server().SecurePort() : Server().Port());
        directory.SetInitParameters(setup.host, port, setup.ssl);
        directory.SetBindParameters(setup.authentication, setup.dn, setup.credentials, setup.method);
        directory.SetSearchParameters(setup.base, setup.scope, setup.searched, setup.returned, setup.userFilter);
        directory.SetAttributeMap(setup.map);
    }

    // Runs one search to its end; the results.
    static std::vector<CQXContact> SearchFor(Directory &directory, const std::u16string &text)
    {
        const HANDLE done = directory.Search(text);
        EXPECT_EQ(WaitForSingleObject(done, testing_support::ScaledMs(kSearchWait)), WAIT_OBJECT_0);
        return directory.GetResults();
    }

    static std::vector<CQXContact> SearchWith(const SSetup &setup, const std::u16string &text)
    {
        Directory directory;
        Configure(directory, setup);
        return SearchFor(directory, text);
    }

    static std::string LogText() { return testing_support::ReadFileText(GetLogFilePath(kLogName)); }

    CScriptedMessageBoxPresenter m_boxes;

private:
    static inline CSlapdServer *s_server = nullptr;
};

} // namespace direct_ldap_tests
