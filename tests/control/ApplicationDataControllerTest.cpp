#include "control/ApplicationDataController.h"

#include "core/AppDataModelUpdated.h"
#include "core/Folders.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char *kProductKey = "SOFTWARE\\QuorVel\\QX Vistrel";

std::vector<std::string> Numbers(int first, int last)
{
    std::vector<std::string> numbers;
    for (int n = first; n <= last; ++n)
        numbers.push_back("030" + std::to_string(n));
    return numbers;
}

class CTypeObserver : public IObserver {
public:
    void Update(int, IStateChangedEvent *event) override
    {
        types.push_back(static_cast<CAppDataModelUpdated *>(event)->GetUpdateType());
    }
    std::vector<int> types;
};

// A fresh state root with the product installed, and a controller initialised on it.
class CInstalledStore {
public:
    CInstalledStore()
    {
        SetBaseDirectory(m_root.Path() + "/install");
        testing_support::SeedRegistry(std::string("[HKLM\\") + kProductKey + "]\n\"version\"=\"20.0.29\"\n");
        controller.Initialize("QX Vistrel", "QX_Vistrel_SP.exe");
    }
    void DialAll(const std::vector<std::string> &numbers)
    {
        for (const std::string &number : numbers)
            controller.AddDialedNumber(number);
    }

private:
    testing_support::ScopedStateRoot m_root;

public:
    CApplicationDataController controller;
};

TEST(ApplicationDataControllerTest, DialledNumbersKeepTheNewestTenWithoutRepeats)
{
    struct SCase {
        const char *name;
        std::vector<std::string> before; // dialled in this order
        std::string number;
        std::vector<std::string> after; // newest first
    };
    const std::vector<SCase> cases = {
        {"first number", {}, "0301", {"0301"}},
        {"the third entry moves to the front", Numbers(1, 5), "0303", {"0303", "0305", "0304", "0302", "0301"}},
        {"the newest again changes nothing", Numbers(1, 3), "0303", {"0303", "0302", "0301"}},
        {"the eleventh drops the oldest", Numbers(1, 10), "03011",
         {"03011", "03010", "0309", "0308", "0307", "0306", "0305", "0304", "0303", "0302"}},
        {"the oldest of a full history moves without loss", Numbers(1, 10), "0301",
         {"0301", "03010", "0309", "0308", "0307", "0306", "0305", "0304", "0303", "0302"}},
        {"an empty number changes nothing", Numbers(1, 2), "", {"0302", "0301"}},
        {"only an exact match is a repeat", {"+49 301"}, "+49301", {"+49301", "+49 301"}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        CInstalledStore store;
        store.DialAll(c.before);
        store.controller.AddDialedNumber(c.number);
        EXPECT_EQ(store.controller.GetDialedNumbers(), c.after);
    }
}

TEST(ApplicationDataControllerTest, SearchTextsCompareByCaseAndKeepTheNewestTen)
{
    struct SCase {
        const char *name;
        std::vector<std::u16string> before;
        std::u16string text;
        std::vector<std::u16string> after;
        bool saved;
    };
    std::vector<std::u16string> ten;
    for (char16_t c = u'a'; c < u'a' + 10; ++c)
        ten.push_back(std::u16string(1, c));
    std::vector<std::u16string> tenAfterK = {u"k"};
    tenAfterK.insert(tenAfterK.end(), ten.rbegin(), ten.rend() - 1);
    const std::vector<SCase> cases = {
        {"different case makes two entries", {u"ABC"}, u"abc", {u"abc", u"ABC"}, true},
        {"a repeat moves to the front", {u"Müller", u"x", u"y"}, u"Müller", {u"Müller", u"y", u"x"}, true},
        {"the eleventh drops the oldest", ten, u"k", tenAfterK, true},
        {"an empty text changes nothing and tells nobody", {u"x"}, u"", {u"x"}, false},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        CInstalledStore store;
        for (const std::u16string &text : c.before)
            store.controller.AddSearchKey(text);
        CTypeObserver observer;
        store.controller.AttachObserver(&observer);
        store.controller.AddSearchKey(c.text);
        store.controller.DetachObserver(&observer);
        EXPECT_EQ(store.controller.GetSearchKeys(), c.after);
        EXPECT_EQ(observer.types, c.saved ? std::vector<int>{CApplicationDataModel::kSearchHistorySaved}
                                          : std::vector<int>{});
    }
}

TEST(ApplicationDataControllerTest, HistoriesOutliveTheController)
{
    CInstalledStore store;
    store.DialAll(Numbers(1, 3));
    store.controller.AddSearchKey(u"a 😀");

    CApplicationDataController next;
    next.Initialize("QX Vistrel", "QX_Vistrel_SP.exe");
    next.AddDialedNumber("0302");
    EXPECT_EQ(next.GetDialedNumbers(), (std::vector<std::string>{"0302", "0303", "0301"}));
    EXPECT_EQ(next.GetSearchKeys(), std::vector<std::u16string>{u"a 😀"});
}

} // namespace
