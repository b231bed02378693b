// The library's share of every toolbar's creation, on two browser windows' threads at once: each
// window's toolbars are created (the library's language and built-in strings made the process's)
// while the other window's toolbars read their strings.
#include "ie_toolbars/common/ToolbarLibrary.h"

#include "platform/resources/Resources.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>

namespace {

constexpr const char *kLibraryStrings = "101=Search\n108=Dial Number\n";
constexpr int kToolbarsPerWindow = 20;

// Creates the window's toolbars one after the other, each reading its strings once created; what
// it read wrong, one line each.
std::string CreateToolbarsReadingStrings(std::latch &start)
{
    std::string wrong;
    start.arrive_and_wait();
    for (int toolbar = 0; toolbar < kToolbarsPerWindow; ++toolbar) {
        CToolbarLibrary library("ToolbarLibraryTest.log");
        const HINSTANCE strings = library.LoadLanguage("NoSuchLanguageFile", kLibraryStrings);
        for (const auto &[id, expected] : {std::pair{101u, "Search"}, std::pair{108u, "Dial Number"}}) {
            char text[64] = {};
            ::LoadStringA(strings, id, text, sizeof text);
            if (std::string(text) != expected)
                wrong += std::to_string(id) + ": " + text + "\n";
        }
        library.Release();
    }
    return wrong;
}

TEST(ToolbarLibraryTest, ToolbarsCreatedOnTwoWindowThreadsReadTheLibrarysStringsWhileTheOtherWindowCreatesItsOwn)
{
    testing_support::ScopedStateRoot root;
    std::latch start(2);
    std::string firstWindow, secondWindow;
    std::thread first([&] { firstWindow = CreateToolbarsReadingStrings(start); });
    std::thread second([&] { secondWindow = CreateToolbarsReadingStrings(start); });
    first.join();
    second.join();
    EXPECT_EQ(firstWindow, "");
    EXPECT_EQ(secondWindow, "");
}

} // namespace
