// The web screen pop: the template filled with encoded values, the browser found in the
// registry, and a stand-in browser (registered as the default) that records what it was started
// with, so a test sees the one argument it got and that no shell read it.

#include "server_process/WebPopUrl.h"

#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {

using testing_support::Eventually;

// Escapes a text for a registry text value.
std::string RegistryQuoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        // Both characters have a meaning inside a quoted registry text, so each gets a backslash
        // in front: C:\web becomes "C:\\web" with its quotes.
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

void RegisterBrowserCommand(const std::string &command)
{
    // "@" stands for the key's default value, which is where the command of a URL scheme is
    // registered.
    testing_support::SeedRegistry("[HKCR\\http\\shell\\open\\command]\n@=" + RegistryQuoted(command) + "\n");
}

class WebPopTest : public testing_support::StateRootTest {
protected:
    std::string ArgumentsFile() const { return StateRootPath() + "/browser-arguments"; }

    // The arguments of each run of the stand-in so far, once `runs` runs have ended.
    std::vector<std::vector<std::string>> WaitForRuns(std::size_t runs)
    {
        // Returned even if the wait gives up, so callers check the number of runs before they use
        // an element.
        std::vector<std::vector<std::string>> found;
        Eventually([&] {
            // Each poll reads the whole file again from its start; without this, runs already seen
            // would be counted twice.
            found.clear();
            std::istringstream lines(testing_support::ReadFileText(ArgumentsFile()));
            std::vector<std::string> run;
            for (std::string line; std::getline(lines, line);) {
                // Only this line completes a run. A record still being written is dropped with the
                // local variable and read again at the next poll. An argument must therefore not
                // itself be "done" or begin with "argc=".
                if (line == "done") {
                    found.push_back(run);
                    run.clear();
                } else if (line.rfind("argc=", 0) != 0) {
                    run.push_back(line);
                }
            }
            // More runs than asked for end the wait as well; the callers' comparison of the exact
            // size then fails.
            return found.size() >= runs;
        });
        return found;
    }
};

TEST(WebPopUrlTest, ReplacePlaceholderReplacesEveryOccurrenceAfterTheInsertedValue)
{
    // The third row shows why the search goes on behind the inserted text: "y__X__" contains the
    // placeholder, so a search from the start would find it again without end. With replaceAll
    // false the address stays as it is, and only the result tells of the match.
    const struct {
        std::string url;
        std::string placeholder;
        std::string value;
        bool replaceAll;
        bool found;
        std::string result;
    } cases[] = {
        {"a=__X__&b=__X__", "__X__", "1", true, true, "a=1&b=1"},
        {"a=__X__", "__X__", "__X__", true, true, "a=__X__"}, // the value is not replaced again
        {"a=__X____X__", "__X__", "y__X__", true, true, "a=y__X__y__X__"},
        {"a=__X__", "__X__", "1", false, true, "a=__X__"},    // only tested
        {"a=b", "__X__", "1", true, false, "a=b"},
        {"a=__X__", "__X__", "", true, true, "a="},
    };
    for (const auto &c : cases) {
        CWebPopUrl url(c.url);
        EXPECT_EQ(url.ReplacePlaceholder(c.placeholder, c.value, c.replaceAll), c.found) << c.url;
        EXPECT_EQ(url.GetUrl(), c.result) << c.url;
    }
}

// The user's profile as the popup hands it over.
SUserProfile UserProfile()
{
    SUserProfile profile;
    profile.firstName = "Al";
    // The first letter is two bytes in UTF-8, C3 96, and each is encoded by itself: %C3%96z.
    profile.lastName = "Öz";
    profile.email = "al@example.com";
    // A raw "&" would end the parameter in the filled address, so it has to arrive as %26.
    profile.groupName = "Sales & Co";
    profile.serviceProviderName = "SP";
    // Many servers read a raw "+" in a query as a blank, hence %2B in the expected text.
    profile.phone = "+1 555";
    return profile;
}

TEST(WebPopUrlTest, TheTemplateIsFilledInOrderWithEncodedValuesTrimmedAndBlanksEncoded)
{
    const SUserProfile profile = UserProfile();
    // The rows differ in what they stress: blanks trimmed at the ends of the template but encoded
    // inside it, each placeholder with its own value, one placeholder used twice, the characters
    // "-._~" left as they are, and an empty template that stays empty.
    const struct {
        std::string urlTemplate;
        std::string name;
        std::string filled;
    } cases[] = {
        {"http://crm/?n=__REMOTE_NAME__&t=__CALL_TYPE__", "John Smith", "http://crm/?n=John%20Smith&t=Incoming"},
        {"  http://crm/a b?p=__REMOTE_PHONE__ \t", "", "http://crm/a%20b?p=5550"},
        {"h?u=__USER__&f=__FIRST__&l=__LAST__&e=__EMAIL__&g=__GROUP__&s=__SERVICE_PROVIDER__&p=__PHONE__", "",
         "h?u=alice%40example.com&f=Al&l=%C3%96z&e=al%40example.com&g=Sales%20%26%20Co&s=SP&p=%2B1%20555"},
        {"h?a=__REMOTE_NAME__&b=__REMOTE_NAME__", "x", "h?a=x&b=x"},
        {"h?n=__REMOTE_NAME__", "a-b.c_d~e", "h?n=a-b.c_d~e"},
        {"", "x", ""},
    };
    for (const auto &c : cases) {
        CWebPopUrl url(c.urlTemplate);
        url.SetRemoteName(c.name);
        url.SetRemotePhone("5550");
        url.SetUser("alice@example.com");
        url.SetCallType("Incoming");
        url.SetUserProfile(profile);
        EXPECT_EQ(url.FillTemplate(), c.filled) << c.urlTemplate;
    }
}

TEST(WebPopUrlTest, ACallerWhoseDataSpellsPlaceholdersGetsOnlyThatTextAndNoUserValue)
{
    const SUserProfile profile = UserProfile();
    const std::string placeholders[] = {"__REMOTE_PHONE__", "__REMOTE_NAME__", "__USER__",
                                        "__FIRST__",        "__LAST__",        "__EMAIL__",
                                        "__GROUP__",        "__SERVICE_PROVIDER__", "__PHONE__",
                                        "__CALL_TYPE__"};
    // All ten placeholders in a row without a separator, so the underscores of neighbours touch.
    std::string every;
    for (const std::string &placeholder : placeholders)
        every += placeholder;
    const std::string urlTemplate = "http://crm/?n=__REMOTE_NAME__&r=__REMOTE_PHONE__&u=__USER__&f=__FIRST__"
                                    "&l=__LAST__&e=__EMAIL__&g=__GROUP__&s=__SERVICE_PROVIDER__&p=__PHONE__"
                                    "&t=__CALL_TYPE__";
    // The user's own values where the template puts them; "_" and letters need no encoding.
    auto filled = [](const std::string &name, const std::string &phone) {
        return "http://crm/?n=" + name + "&r=" + phone +
               "&u=alice%40example.com&f=Al&l=%C3%96z&e=al%40example.com&g=Sales%20%26%20Co&s=SP&p=%2B1%20555&t=Incoming";
    };
    std::vector<std::pair<std::string, std::string>> callers; // name, phone
    // A caller named "x__EMAIL__y" must appear as exactly that. Filling one placeholder after
    // another over the whole text would replace the inserted part too and put the user's own
    // address into the caller's name.
    for (const std::string &placeholder : placeholders)
        callers.emplace_back("x" + placeholder + "y", "5550");
    // Here name and phone both carry all ten, so the order in which the two are filled in cannot
    // matter either.
    callers.emplace_back(every, every);
    for (const auto &[name, phone] : callers) {
        CWebPopUrl url(urlTemplate);
        url.SetRemoteName(name);
        url.SetRemotePhone(phone);
        url.SetUser("alice@example.com");
        url.SetCallType("Incoming");
        url.SetUserProfile(profile);
        EXPECT_EQ(url.FillTemplate(), filled(name, phone)) << name;
    }
    CWebPopUrl spaced("http://crm/?n=__REMOTE_NAME__");
    spaced.SetRemoteName("__EMAIL__ & __USER__");
    spaced.SetUser("alice@example.com");
    spaced.SetUserProfile(profile);
    // Blanks and "&" are encoded as in any other value, while the placeholder texts around them
    // come through untouched.
    EXPECT_EQ(spaced.FillTemplate(), "http://crm/?n=__EMAIL__%20%26%20__USER__");
}

TEST_F(WebPopTest, TheDefaultBrowserIsTheProgramOfTheRegisteredCommand)
{
    EXPECT_EQ(CWebPopUrl::GetDefaultBrowser(), "") << "nothing registered";
    // In a quoted command the program is the text between the quotes. Without quotes it ends after
    // the first ".exe", so "C:\web.exe\browser.exe %1" gives "C:\web.exe"; with neither, the path
    // stands as a whole. The last command has 304 characters and yields nothing.
    const struct {
        std::string command;
        std::string program;
    } cases[] = {
        {"\"C:\\Program Files\\Web\\Browser.EXE\" -nohome \"%1\"", "C:\\Program Files\\Web\\Browser.EXE"},
        {"C:\\web\\browser.exe %1", "C:\\web\\browser.exe"},
        {"C:\\web.exe\\browser.exe %1", "C:\\web.exe"},
        {"\"/opt/web browser/bin/web\" --new-window %u", "/opt/web browser/bin/web"},
        {"/usr/bin/web", "/usr/bin/web"},
        {std::string(300, 'a') + ".exe", ""}, // longer than the value is read with
    };
    for (const auto &c : cases) {
        RegisterBrowserCommand(c.command);
        EXPECT_EQ(CWebPopUrl::GetDefaultBrowser(), c.program) << c.command;
    }
}

TEST_F(WebPopTest, EveryNameReachesTheBrowserAsOneEncodedArgumentWithoutAShell)
{
    // The runs expected below hold the address alone, so "--url" and "%1" are not handed on; only
    // the program is taken from the command.
    RegisterBrowserCommand("\"" QX_BROWSER_STANDIN "\" --url \"%1\"");
    // The names hold characters that would split a query, start a fragment, or make a shell
    // separate, quote or run something. The last one has three characters of three UTF-8 bytes
    // each, hence nine encoded bytes.
    const struct {
        std::string name;
        std::string encoded;
    } cases[] = {
        {"Tom & Jerry", "Tom%20%26%20Jerry"},
        {"a?b#c", "a%3Fb%23c"},
        {"100% +1", "100%25%20%2B1"},
        {"O'Neil \"Q\"", "O%27Neil%20%22Q%22"},
        {"a;b", "a%3Bb"},
        {"$(touch pwned)", "%24%28touch%20pwned%29"},
        {"`touch pwned`|x>y", "%60touch%20pwned%60%7Cx%3Ey"},
        {"\u674E\u5C0F\u9F99", "%E6%9D%8E%E5%B0%8F%E9%BE%99"},
    };
    for (const auto &c : cases) {
        CWebPopUrl url("http://crm.example/?n=__REMOTE_NAME__&t=__CALL_TYPE__");
        url.SetRemoteName(c.name);
        url.SetCallType("Incoming");
        EXPECT_TRUE(url.Launch()) << c.name;
    }
    const auto runs = WaitForRuns(std::size(cases));
    ASSERT_EQ(runs.size(), std::size(cases));
    // Detached programs may end in any order.
    for (const auto &c : cases) {
        // A list with one element: an address broken up at a blank or quote would give a longer
        // list and not be found.
        const std::vector<std::string> expected{"http://crm.example/?n=" + c.encoded + "&t=Incoming"};
        EXPECT_NE(std::find(runs.begin(), runs.end(), expected), runs.end()) << c.name;
    }
    // A shell would create the file in its working directory, so both that directory and the state
    // root are looked at.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(StateRootPath() + "/pwned"));
}

TEST_F(WebPopTest, AnAddressThatReadsAsAnOptionOpensNothing)
{
    RegisterBrowserCommand(QX_BROWSER_STANDIN);
    // The decision has to fall on the finished text: the first template becomes "-x" only when
    // filled, and the second starts with a dash only once its blanks are trimmed.
    for (const char *urlTemplate : {"-__REMOTE_NAME__", "  --help", "-"}) {
        CWebPopUrl url(urlTemplate);
        url.SetRemoteName("x");
        EXPECT_FALSE(url.Launch()) << urlTemplate;
    }
    // A later launch is recorded alone.
    CWebPopUrl url("http://crm.example/?n=__REMOTE_NAME__");
    // A dash inside the address is harmless, because a program looks for options at the start of
    // an argument.
    url.SetRemoteName("-x");
    EXPECT_TRUE(url.Launch());
    const auto runs = WaitForRuns(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::vector<std::string>{"http://crm.example/?n=-x"});
}

TEST_F(WebPopTest, WithoutARegisteredBrowserTheDesktopOpenerIsUsedWhenItIsInstalled)
{
    const char *previous = std::getenv("PATH");
    // Copied because the pointer from getenv may no longer hold after setenv changes the variable.
    const std::string savedPath = previous ? previous : "";
    const std::string bin = StateRootPath() + "/bin";
    std::filesystem::create_directories(bin);

    // PATH now names just this empty directory, so an opener installed on the machine cannot be
    // found.
    setenv("PATH", bin.c_str(), 1);
    CWebPopUrl none("http://crm.example/");
    EXPECT_FALSE(none.Launch()) << "no browser and no opener: nothing opens";

    std::filesystem::create_symlink(QX_BROWSER_STANDIN, bin + "/xdg-open");
    CWebPopUrl opened("http://crm.example/?t=__CALL_TYPE__");
    opened.SetCallType("Outgoing");
    EXPECT_TRUE(opened.Launch());
    // Restored before the assertions: a failing ASSERT leaves the test at once, and later tests
    // would then run with the changed PATH.
    setenv("PATH", savedPath.c_str(), 1);

    const auto runs = WaitForRuns(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::vector<std::string>{"http://crm.example/?t=Outgoing"});
}

} // namespace
