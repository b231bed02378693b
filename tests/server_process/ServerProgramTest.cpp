// The server program itself, run as the installer, COM and a shell link run it: what each kind
// of run writes to the user's classes, that the embedding run serves until its last client has
// gone, and that a "TT:" run hands its number to the running server.

#include "testing/bus/BusFixture.h"
#include "testing/peer_process/PeerProcess.h"
#include "testing/support/Deadline.h"

#include "server_process/QX_Vst_Ent_SPModule.h"
#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/registry/Registry.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

namespace qxsp_test {
namespace {

// Each test runs the program as a process of its own and judges it from outside: by its exit code,
// by what ClassesValue then reads from the registry, or by the lines a peer process prints. The
// registration tests let a run end before they read its keys. The last two keep a server process
// running while a client or further runs reach it.
const std::string kClsidKey = "CLSID\\{1B9C89A2-545D-4C08-86B9-07065EB25A2F}";

// A value of HKEY_CLASSES_ROOT, "<missing>" for a key that does not exist.
std::string ClassesValue(const std::string &path, const char *name = nullptr)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    char buffer[1024] = {};
    // One byte is held back from the zeroed buffer, so the text stays terminated even if the value
    // was stored without its null. A value that does not fit fails the query and reads as "<no
    // value>".
    DWORD size = sizeof buffer - 1, type = 0;
    const LSTATUS status = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string(buffer) : "<no value>";
}

class ServerProgramTest : public BusFixture {
protected:
    static int RunProgram(std::vector<std::string> arguments)
    {
        // The program's path goes in front, so callers pass only the switches.
        arguments.insert(arguments.begin(), QX_SP_PROGRAM);
        CPeerProcess program(arguments);
        return program.Wait();
    }
};

TEST_F(ServerProgramTest, RegisterWritesTheUsersClassesAndUnregisterKeepsOnlyTheSharedRoots)
{
    const std::string appId = QXSPRegistrarReplacements().at("APPID");
    const struct {
        std::string key;
        const char *name;
        std::string registered;
    } table[] = {
        {"AppID\\" + appId, nullptr, "QX_Vst_Ent_SP"},
        {"AppID\\QX_Vst_Ent_SP.EXE", "AppID", appId},
        {"CalVora.QXSPProxy.1\\CLSID", nullptr, "{1B9C89A2-545D-4C08-86B9-07065EB25A2F}"},
        {"CalVora.QXSPProxy\\CurVer", nullptr, "CalVora.QXSPProxy.1"},
        {kClsidKey, nullptr, "QXSPProxy Class"},
        {kClsidKey, "AppID", appId},
        {kClsidKey + "\\LocalServer32", nullptr, QX_SP_PROGRAM},
        {kClsidKey + "\\TypeLib", nullptr, "{50C3D43C-56A8-4499-AA87-A2BF4AF90D6E}"},
        {"TypeLib\\{50C3D43C-56A8-4499-AA87-A2BF4AF90D6E}\\1.0", nullptr, "QX_Vst_Ent_SP 1.0 Type Library"},
    };
    // The second spelling registers over the first one's entries, so a repeated registration must
    // succeed too.
    for (const char *sw : {"-RegServer", "/register"}) {
        ASSERT_EQ(RunProgram({sw}), 0) << sw;
        for (const auto &row : table)
            EXPECT_EQ(ClassesValue(row.key, row.name), row.registered) << sw << " " << row.key;
    }
    // The second run finds the entries already gone and must still end with 0.
    for (const char *sw : {"-UnregServer", "/UNREGISTER"}) {
        ASSERT_EQ(RunProgram({sw}), 0) << sw;
        for (const auto &row : table)
            EXPECT_EQ(ClassesValue(row.key, row.name), "<missing>") << sw << " " << row.key;
        // Other classes live under these roots as well. A root without a default value reads as
        // "<no value>", which passes here.
        EXPECT_NE(ClassesValue("AppID"), "<missing>");
        EXPECT_NE(ClassesValue("CLSID"), "<missing>");
    }
}

TEST_F(ServerProgramTest, WithoutASwitchNothingIsWrittenAndTheProgramEnds)
{
    EXPECT_EQ(RunProgram({}), 0);
    EXPECT_EQ(ClassesValue("CLSID"), "<missing>");
    EXPECT_EQ(ClassesValue("AppID"), "<missing>");
}

TEST_F(ServerProgramTest, TheEmbeddingRunServesRegistersNothingAndEndsWithItsLastClient)
{
    // The added -RegServer must have no effect beside -Embedding; the class key is checked for
    // that below.
    CPeerProcess server({QX_SP_PROGRAM, "-Embedding", "-RegServer"});
    CComPtr<IQXSP> object;
    ASSERT_TRUE(testing_support::Eventually([&] {
        return SUCCEEDED(CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXSP,
                                          reinterpret_cast<void **>(&object)));
    })) << "the running server is found by its bus name";
    LONG cookie = 0;
    EXPECT_EQ(object->GetHTMLDisplayCookie(&cookie), S_OK);
    EXPECT_EQ(cookie, 1);
    EXPECT_EQ(ClassesValue(kClsidKey), "<missing>");
    // The server ends only once this last reference is gone, so the release must come before the
    // wait.
    object.Release();
    EXPECT_EQ(server.Wait(), 0);
}

TEST_F(ServerProgramTest, ACallUrlRunHandsTheNumberToTheRunningServer)
{
    ASSERT_EQ(CQX_Vst_Ent_SPModule::Instance().RegisterServer(QX_QXSP_TEST_PEER, true), S_OK);
    CPeerProcess host({QX_QXSP_TEST_PEER, "-Host"});
    // The runs below need a server that is already up.
    ASSERT_TRUE(host.WaitForLine("ready"));
    // "%20" becomes a space and "?dial" is cut off, so the provider gets "555 1234".
    EXPECT_EQ(RunProgram({"TT:555%201234?dial"}), 0);
    // This run also ends with 0, but hands nothing over: 999 is absent from the list below.
    EXPECT_EQ(RunProgram({"tt:999"}), 0);
    EXPECT_EQ(RunProgram({"TT:777?Dial"}), 0);
    // The runs follow one another, so once 777 has arrived the list can be compared whole.
    ASSERT_TRUE(host.WaitForLine("provider DialNumber|777"));
    EXPECT_EQ(host.LinesStartingWith("provider "), (std::vector<std::string>{"DialNumber|555 1234", "DialNumber|777"}));
}

} // namespace
} // namespace qxsp_test
