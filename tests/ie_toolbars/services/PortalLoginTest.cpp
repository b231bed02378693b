// The portal log-in button (2101) of the services toolbar: a loopback HTTP server is the portal,
// the browser stand-in records what the worker asks its window's browser to post.
#include "tests/ie_toolbars/services/ServicesToolbarFixture.h"

#include "core/SecurityManager.h"
#include "hosts/browser/BrowserFiles.h"
#include "testing/loopback/LoopbackHttpServer.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace services_test {

namespace {

using testing_loopback::LoopbackHttpServer;
using testing_support::Eventually;

// Opens the registry text that SeedPortal passes on. The newline ends the section line, so the
// value lines appended after it belong to this section.
constexpr const char *kUserSettings = "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n";
// User and password hold the characters that mean something in a form body. A bare & would end the
// field, a bare + would read as a blank and a bare % would start an escape. In kBody they appear
// as %26, %2B and %25, = as %3D, the blank as + and the two bytes of the last letter as %C3%A9.
constexpr const char *kUser = "j&d";
constexpr const char *kPassword = "a&b+c%=d \xC3\xA9";
// The form of kUser and kPassword: each value encoded as a form field.
constexpr const char *kBody = "domain=&UserID=j%26d&EnteredUserID=j%26d&Password=a%26b%2Bc%25%3Dd+%C3%A9";
constexpr const char *kHeaders = "Content-Type: application/x-www-form-urlencoded\n";
constexpr int kPortalButton = 2101;

// Builds one value line, for example "portalServlet"="/in". Nothing is escaped, so neither
// argument may contain a quotation mark.
std::string Value(const std::string &name, const std::string &value)
{
    return "\"" + name + "\"=\"" + value + "\"\n";
}

} // namespace

// Adds the portal's settings, the click on its button and the reading of what was posted to the
// toolbar fixture. Windows are numbered from 1, and the helpers that take a window with a default
// mean the first.
class PortalLoginTest : public ServicesToolbarTest {
protected:
    // The user's log-in (stored as the settings store it) and portal values (registry lines).
    static void SeedPortal(const std::string &values, const std::string &user = kUser,
                           const std::string &password = kPassword)
    {
        // An empty password is written as an empty value and not as encrypted empty text, so that
        // it counts as missing. The caller's lines come last and fall in the same section.
        SeedRegistry(kUserSettings + Value("username", user) +
                     Value("password", password.empty() ? "" : CSecurityManager::Encrypt(password)) + values);
    }
    // True does not mean that a log-in started: the tests also expect it for clicks that the
    // toolbar refuses.
    bool Click(int window = 1) { return m_ui.ClickToolbarButton(ToolbarWindow(window), kPortalButton); }
    bool PortalButtonEnabled(int window = 1)
    {
        for (const SToolbarButton &button : m_ui.ToolbarSnapshot(ToolbarWindow(window)))
            if (button.command == kPortalButton)
                return (button.state & TBSTATE_ENABLED) != 0;
        // A toolbar without the button gives the same answer as one whose button is disabled.
        return false;
    }
    // Browser windows open at one place: the window is moved below the others, so that a click
    // lands in the window it is meant for.
    void MoveBelowOthers(int window)
    {
        // The frame keeps its left edge and its size and moves down by four of its own heights:
        // one 100 high with its top at 0 ends with its top at 400.
        OnThread(window, [&] {
            const HWND frame = Host().Window(window)->FrameWindow();
            RECT rect{};
            ASSERT_TRUE(::GetWindowRect(frame, &rect));
            const int height = rect.bottom - rect.top;
            ASSERT_TRUE(
                ::MoveWindow(frame, rect.left, rect.top + 4 * height, rect.right - rect.left, height, FALSE));
        });
    }
    // The list grows over the whole test. Callers therefore compare its size with the number of
    // log-ins so far and read the newest entry from its end.
    std::vector<browser_host::SNavigation> Navigations(int window = 1) { return Host().Navigations(window); }
    // Waits until `count` workers have written their last entry (each writes two).
    bool WaitForWorkersEnded(std::size_t count)
    {
        // The count runs from the start of the test, not from the last call: after a third worker
        // the caller passes 3 and six entries are awaited. The newline restricts the match to
        // entries that end with the name.
        return WaitForLogCount("WebPortalLoginThreadProc\n", 2 * count);
    }
    // Copies by range and not up to a null byte, so a terminator posted along with the form would
    // show as a difference from kBody.
    static std::string PostedText(const browser_host::SNavigation &navigation)
    {
        return std::string(navigation.postData.begin(), navigation.postData.end());
    }
};

TEST_F(PortalLoginTest, TheFormIsPostedToTheConfiguredPortalWithItsServletOrWhereItRedirectsOnTheSameHost)
{
    LoopbackHttpServer portal;
    LoopbackHttpServer portal6("::1");
    // The toolbar is built once, before any row seeds its settings, so a row passes only if values
    // changed after the build take effect at the next click.
    Build();
    const std::string origin = portal.Origin();
    const struct {
        const char *what;
        std::string values;
        std::vector<std::string> answers;  // of the IPv4 portal
        std::vector<std::string> requests; // the request lines either portal received
        std::string posted;
    } rows[] = {
        {"servlet unset",
         Value("portalAddress", origin) + "\"portalServlet\"=-\n",
         {LoopbackHttpServer::Ok()},
         {"GET /Tarvex/servlet/Login HTTP/1.1"},
         origin + "/Tarvex/servlet/Login"},
        {"empty portalAddress: hostAddress with http://",
         Value("portalAddress", "") + Value("hostAddress", origin.substr(7)) + Value("portalServlet", "/in"),
         {LoopbackHttpServer::Ok()},
         {"GET /in HTTP/1.1"},
         origin + "/in"},
        {"a relative redirect on the same host is followed",
         Value("portalAddress", origin) + Value("portalServlet", "/portal"),
         {LoopbackHttpServer::Redirect(302, "Location: /portal/form\r\n"), LoopbackHttpServer::Ok()},
         {"GET /portal HTTP/1.1", "GET /portal/form HTTP/1.1"},
         origin + "/portal/form"},
        {"a redirect to another host posts to the configured address",
         Value("portalAddress", origin) + Value("portalServlet", "/portal"),
         {LoopbackHttpServer::Redirect(301, "Location: http://elsewhere.example/form\r\n")},
         {"GET /portal HTTP/1.1"},
         origin + "/portal"},
        {"https gets no second scheme; no listener posts unredirected",
         Value("portalAddress", "https://127.0.0.1:1") + Value("portalServlet", "/s"),
         {},
         {},
         "https://127.0.0.1:1/s"},
        {"an IPv6 host reaches the server",
         Value("portalAddress", portal6.Origin()) + Value("portalServlet", "/6"),
         {},
         {"GET /6 HTTP/1.1"},
         portal6.Origin() + "/6"},
        {"an IPv6 host without brackets is posted with them",
         Value("portalAddress", "http://::1") + Value("portalServlet", "/x"),
         {},
         {},
         "http://[::1]/x"},
    };
    // Keeps the first line of each request, up to the first CRLF, with the IPv4 portal's requests
    // ahead of the IPv6 portal's. Both servers live through all rows, so earlier rows' requests
    // are in the result too.
    const auto requestLines = [&] {
        std::vector<std::string> lines;
        for (const LoopbackHttpServer *server : {&portal, &portal6})
            for (const std::string &head : server->Requests())
                lines.push_back(head.substr(0, head.find("\r\n")));
        return lines;
    };
    std::size_t workers = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        SeedPortal(row.values);
        // The answers must be queued before the click, because the worker may ask the portal at
        // once.
        for (const std::string &answer : row.answers)
            portal.Answer(answer);
        const std::vector<std::string> before = requestLines();
        ASSERT_TRUE(Click());
        ASSERT_TRUE(WaitForWorkersEnded(++workers));

        std::vector<std::string> made = requestLines();
        // Takes out one occurrence for each earlier line, which leaves this row's requests. Two
        // rows ask for /portal: in the second, the first row's line is removed and the new one
        // stays. Cutting off the front of the list would not do, since new IPv4 lines stand before
        // old IPv6 ones.
        for (const std::string &line : before)
            made.erase(std::find(made.begin(), made.end(), line));
        EXPECT_EQ(made, row.requests);

        const std::vector<browser_host::SNavigation> navigations = Navigations();
        // One post per click, no more and no fewer. It is an ASSERT because back() below needs an
        // entry.
        ASSERT_EQ(navigations.size(), workers);
        const browser_host::SNavigation &post = navigations.back();
        EXPECT_EQ(post.method, "Navigate2");
        EXPECT_EQ(post.url, row.posted);
        EXPECT_EQ(post.flags, 14);
        EXPECT_EQ(post.targetFrame, "");
        EXPECT_EQ(post.headers, kHeaders);
        EXPECT_EQ(PostedText(post), kBody);
        // Read without a further wait, so the button has to be enabled again once the worker's
        // last entry is in the log.
        EXPECT_TRUE(PortalButtonEnabled());
    }
}

TEST_F(PortalLoginTest, WithoutAUserNameOrPasswordTheButtonOnlyOpensThePortalPage)
{
    LoopbackHttpServer portal;
    Build();
    // One of the two is missing in each row, so either gap alone must be enough to skip the
    // automatic log-in.
    const struct {
        const char *user;
        const char *password;
    } rows[] = {{"", kPassword}, {kUser, ""}};
    std::size_t opened = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.user) + "/" + row.password);
        SeedPortal(Value("portalAddress", portal.Origin()), row.user, row.password);
        ASSERT_TRUE(Click());
        ASSERT_TRUE(WaitForLogCount("WebPortalLogin3\n", ++opened));
        const std::vector<browser_host::SNavigation> navigations = Navigations();
        ASSERT_EQ(navigations.size(), opened);
        EXPECT_EQ(navigations.back().method, "Navigate");
        // The address is opened as configured, with no servlet path added, unlike the address that
        // a form is posted to.
        EXPECT_EQ(navigations.back().url, portal.Origin());
        EXPECT_TRUE(navigations.back().postData.empty());
        EXPECT_TRUE(PortalButtonEnabled());
    }
    EXPECT_TRUE(portal.Requests().empty());
    EXPECT_EQ(LogCount("WebPortalLoginThreadProc"), 0u);
}

TEST_F(PortalLoginTest, AnAddressThatIsNoWebAddressMakesTheClickDoNothing)
{
    LoopbackHttpServer portal;
    Build();
    // Apart from the last row, each address has a single thing wrong with it. The httpx row, for
    // instance, keeps the portal's real host and port, so only the scheme can be the reason for
    // the refusal.
    const struct {
        const char *what;
        std::string values;
        bool refusalLogged;
    } rows[] = {
        {"a blank in the host", Value("portalAddress", "http://bad host"), true},
        {"another scheme", Value("portalAddress", "httpx://" + portal.Origin().substr(7)), true},
        {"a blank in the servlet", Value("portalAddress", portal.Origin()) + Value("portalServlet", "/a b"),
         true},
        {"no address at all", Value("portalAddress", "") + Value("hostAddress", ""), false},
    };
    std::size_t refused = 0;
    std::size_t logged = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        SeedPortal(row.values);
        ASSERT_TRUE(Click());
        ASSERT_TRUE(WaitForLogCount("WebPortalLogin2\n", ++refused));
        // Totals over the rows: after the fourth, refused is 4 but logged is still 3, because an
        // address that is missing altogether is skipped without the message.
        logged += row.refusalLogged ? 1 : 0;
        EXPECT_EQ(LogCount("not an http or https address with a host"), logged);
        EXPECT_TRUE(Navigations().empty());
        EXPECT_TRUE(PortalButtonEnabled());
    }
    EXPECT_TRUE(portal.Requests().empty());
    EXPECT_EQ(LogCount("WebPortalLoginThreadProc"), 0u);
}

TEST_F(PortalLoginTest, OneLogInRunsAtATimeAndTheButtonIsDisabledWhileItRuns)
{
    // Held by pointer so that the test can destroy the server while the worker is still waiting
    // for its answer.
    auto portal = std::make_unique<LoopbackHttpServer>();
    portal->AnswerNothing();
    // Copied now, because the expectations below still need the address after the server is gone.
    const std::string origin = portal->Origin();
    SeedPortal(Value("portalAddress", origin) + Value("portalServlet", "/p"));
    Build(2);
    MoveBelowOthers(2);

    ASSERT_TRUE(Click(1));
    // Once the request has arrived, the worker is known to be waiting on the portal. Without this
    // wait the checks below could run before the log-in had begun.
    ASSERT_TRUE(portal->WaitForRequests(1));
    EXPECT_FALSE(PortalButtonEnabled(1));
    // Another window's click while the worker waits on the portal does nothing.
    ASSERT_TRUE(Click(2));
    ASSERT_TRUE(WaitForLogCount("WebPortalLogin4\n", 1));
    // The limit of one log-in spans the windows, but only the button of the window that started it
    // is disabled.
    EXPECT_TRUE(PortalButtonEnabled(2));
    EXPECT_EQ(portal->Requests().size(), 1u);

    // The portal goes without answering: the form goes to the configured address.
    portal.reset();
    ASSERT_TRUE(WaitForWorkersEnded(1));
    EXPECT_TRUE(PortalButtonEnabled(1));
    ASSERT_EQ(Navigations(1).size(), 1u);
    EXPECT_EQ(Navigations(1).front().url, origin + "/p");
    EXPECT_TRUE(Navigations(2).empty());

    // Once the worker has ended, the other window's click starts the next.
    ASSERT_TRUE(Click(2));
    // No server listens any more, so this second worker also falls back to the configured address.
    ASSERT_TRUE(WaitForWorkersEnded(2));
    ASSERT_EQ(Navigations(2).size(), 1u);
    EXPECT_EQ(Navigations(2).front().url, origin + "/p");
    // Three clicks were made and two of them started a worker; the refused one must not add this
    // entry.
    EXPECT_EQ(LogCount("WebPortalLogin5\n"), 2u);
}

TEST_F(PortalLoginTest, ANavigate2ThatFailsEnablesTheButtonAgain)
{
    LoopbackHttpServer portal;
    SeedPortal(Value("portalAddress", portal.Origin()));
    // Set before the toolbar is built, so the failure is in force for the worker's first post.
    browser_host::Files().SetSwitches({browser_host::kFailNavigate2});
    Build();
    ASSERT_TRUE(Click());
    ASSERT_TRUE(WaitForWorkersEnded(1));
    EXPECT_TRUE(PortalButtonEnabled());
    EXPECT_TRUE(Navigations().empty());
    const std::vector<std::string> records = Host().Records();
    EXPECT_NE(std::find(records.begin(), records.end(), "window 1: Navigate2 failed"), records.end());
    EXPECT_EQ(LogCount("End0"), 1u);
}

TEST_F(PortalLoginTest, NoFileUnderTheStateRootHoldsThePasswordAfterALogInAtDebugLevel)
{
    LoopbackHttpServer portal;
    // The redirect makes the probe do more than a plain answer would, so its log entries are among
    // the files searched below.
    portal.Answer(LoopbackHttpServer::Redirect(303, "Location: /form\r\n"));
    SeedPortal(Value("portalAddress", portal.Origin()));
    Build();
    ASSERT_TRUE(Click());
    ASSERT_TRUE(WaitForWorkersEnded(1));
    ASSERT_EQ(Navigations().size(), 1u);
    // The run logged at DEBUG level: the worker's and the probe's entries are there.
    EXPECT_NE(LogText().find("FindRedirectedAddress"), std::string::npos);

    // Besides the whole password and the whole form, the start of each is searched for, so that a
    // text cut short or encoded in part is found as well.
    const std::string secrets[] = {kPassword, "a&b+c", "a%26b%2Bc", kBody};
    std::size_t files = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(StateRootPath())) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        std::ifstream file(entry.path(), std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (const std::string &secret : secrets)
            EXPECT_EQ(content.find(secret), std::string::npos) << entry.path() << " holds " << secret;
    }
    // Without this check, an empty or wrong directory would let the test pass with nothing
    // searched.
    EXPECT_GT(files, 0u);
}

} // namespace services_test
