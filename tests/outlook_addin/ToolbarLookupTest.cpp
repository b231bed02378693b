// The add-in's bars found by name on a window's bars of the Outlook stand-in, or added: one set of
// controls however often the add-in connects, protected either way.
#include "outlook_addin/ToolbarLookup.h"

#include "hosts/outlook/OfficeCommandBars.h"
#include "tests/outlook_addin/StandInRecords.h"

#include "platform/com/CoApi.h"

#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

namespace toolbar_lookup_test {

using outlook_host::COfficeCommandBars;

class ToolbarLookupTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        RegisterCommandBarTypes();
        m_bars.Attach(new COfficeCommandBars());
    }
    void TearDown() override
    {
        outlook_host::Files().SetSwitches({});
        m_bars->Close();
        m_bars.Release();
        CoUninitialize();
    }
    CommandBars &Bars() { return *m_bars; }

    CComPtr<COfficeCommandBars> m_bars;
};

// A first connection adds the bar; a second finds it by its exact name (the trailing blank
// counts) and starts it empty again, so its two buttons are there once.
TEST_F(ToolbarLookupTest, ASecondConnectionFindsTheBarAndShowsOneSetOfControls)
{
    const _bstr_t name("Telephony Toolbar Call Control ");
    Bars().Add(_bstr_t("Telephony Toolbar Call Control"), msoBarTop, true); // another bar, no blank
    for (int connection = 1; connection <= 2; ++connection) {
        SCOPED_TRACE(connection);
        const LONG before = Bars().GetCount();
        CComPtr<CommandBar> bar = FindOrAddToolbar(&Bars(), name);
        EXPECT_EQ(Bars().GetCount(), connection == 1 ? before + 1 : before);
        EXPECT_EQ(std::string(bar->GetName()), std::string(name));
        EXPECT_EQ(bar->GetProtection(), msoBarNoCustomize);
        EXPECT_EQ(bar->GetControls()->GetCount(), 0);
        for (int button = 0; button < 2; ++button)
            bar->GetControls()->Add(msoControlButton, true);
    }
    EXPECT_EQ(m_bars->Find("Telephony Toolbar Call Control ")->Controls().Slots().size(), 2u);
}

} // namespace toolbar_lookup_test
