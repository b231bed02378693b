// Where the add-in's bars stand and whether they show, kept for the user between Outlook runs: the
// stored values against the puts a bar of the Outlook stand-in receives, and a stored place coming
// back.
#include "outlook_addin/ToolbarPlacement.h"

#include "hosts/outlook/OfficeCommandBars.h"
#include "hosts/outlook/OutlookFiles.h"

#include "platform/com/CoApi.h"
#include "platform/registry/Registry.h"

#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace placement_test {

using outlook_host::COfficeCommandBars;
using Lines = std::vector<std::string>;

constexpr const char *kHistory = "SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\History";

class ToolbarPlacementTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        RegisterCommandBarTypes();
        // An installed product that this user ran before.
        testing_support::SeedRegistry("[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel]\n\"version\"=\"18.0\"\n"
                                      "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel]\n\"version\"=\"18.0\"\n");
        m_settings.Initialize("QX Vistrel", "QX_Vistrel_SP.exe");
    }
    void TearDown() override
    {
        for (const CComPtr<COfficeCommandBars> &bars : m_bars)
            bars->Close();
        m_bars.clear();
        CoUninitialize();
    }

    // A new window's bars with one bar, "Bar", docked at the top.
    CComPtr<CommandBar> NewBar()
    {
        CComPtr<COfficeCommandBars> bars;
        bars.Attach(new COfficeCommandBars());
        m_bars.push_back(bars);
        return static_cast<CommandBars &>(*bars).Add(_bstr_t("Bar"), msoBarTop, true);
    }
    // The user's History values: `values` in the registry's text form ("" for none).
    static void SetHistory(const std::string &values)
    {
        RegDeleteKeyA(HKEY_CURRENT_USER, kHistory);
        if (!values.empty())
            testing_support::SeedRegistry(std::string("[HKCU\\") + kHistory + "]\n" + values);
    }
    // The puts recorded since `from` records.
    static Lines PutsSince(std::size_t from)
    {
        const Lines records = outlook_host::Files().Records();
        Lines puts;
        for (std::size_t at = from; at < records.size(); ++at)
            if (records[at].find(" = ") != std::string::npos)
                puts.push_back(records[at]);
        return puts;
    }
    static std::size_t RecordCount() { return outlook_host::Files().Records().size(); }

    CApplicationDataModel m_settings;
    CToolbarPlacement m_placement{m_settings};

private:
    std::vector<CComPtr<COfficeCommandBars>> m_bars;
};

// A stored place is taken only when Left, Top, Position and RowIndex are all there (a decimal text
// counts as its number, another text where a number belongs as missing); else the bar goes to the
// left of the last row at the top. The position comes first, so a floating bar takes its place; it
// takes no row, and its size only when both are stored.
TEST_F(ToolbarPlacementTest, TheStoredGeometryPlacesTheBar)
{
    const std::string docked = "\"olSToolbarTop\"=dword:00000000\n\"olSToolbarPosition\"=dword:00000001\n"
                               "\"olSToolbarRowIndex\"=dword:00000002\n";
    const std::string floating =
        "\"olSToolbarLeft\"=dword:0000012c\n\"olSToolbarTop\"=dword:000000c8\n"
        "\"olSToolbarPosition\"=dword:00000004\n\"olSToolbarRowIndex\"=dword:00000000\n"
        "\"olSToolbarHeight\"=dword:00000028\n";
    const Lines lastRow{"Left Bar = 0", "Position Bar = 1", "RowIndex Bar = -1"};
    struct SCase {
        const char *name;
        std::string stored;
        Lines puts;
    };
    const std::vector<SCase> cases{
        {"nothing stored", "", lastRow},
        {"docked in the second row",
         "\"olSToolbarLeft\"=dword:00000032\n" + docked,
         {"Position Bar = 1", "Left Bar = 50", "Top Bar = 0", "RowIndex Bar = 2"}},
        {"Left missing", docked, lastRow},
        {"Left a decimal text",
         "\"olSToolbarLeft\"=\"50\"\n" + docked,
         {"Position Bar = 1", "Left Bar = 50", "Top Bar = 0", "RowIndex Bar = 2"}},
        {"Left a text that is no number", "\"olSToolbarLeft\"=\"left\"\n" + docked, lastRow},
        {"floating with its size",
         floating + "\"olSToolbarWidth\"=dword:00000096\n",
         {"Position Bar = 4", "Left Bar = 300", "Top Bar = 200", "Width Bar = 150", "Height Bar = 40"}},
        {"floating without a width", floating, {"Position Bar = 4", "Left Bar = 300", "Top Bar = 200"}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        SetHistory(c.stored);
        CComPtr<CommandBar> bar = NewBar();
        const std::size_t from = RecordCount();
        EXPECT_NO_THROW(m_placement.PositionToolbar(bar, OL_TOOLBAR_SERVICES));
        EXPECT_EQ(PutsSince(from), c.puts);
    }
}

// What SaveToolbarPosition stores, PositionToolbar restores: a floating bar at its place, with its
// size.
TEST_F(ToolbarPlacementTest, ASavedPlaceComesBack)
{
    SetHistory("");
    CComPtr<CommandBar> floating = NewBar();
    floating->PutPosition(msoBarFloating);
    floating->PutLeft(300);
    floating->PutTop(200);
    floating->PutWidth(150);
    floating->PutHeight(40);
    m_placement.SaveToolbarPosition(floating, OL_TOOLBAR_CALL_CONTROL);
    CComPtr<CommandBar> restored = NewBar();
    m_placement.PositionToolbar(restored, OL_TOOLBAR_CALL_CONTROL);
    EXPECT_EQ(restored->GetPosition(), msoBarFloating);
    EXPECT_EQ(restored->GetLeft(), 300);
    EXPECT_EQ(restored->GetTop(), 200);
    EXPECT_EQ(restored->GetWidth(), 150);
    EXPECT_EQ(restored->GetHeight(), 40);
}

// The shown state: only 0xFFFFFFFF or a missing or malformed value shows the bar; a change is
// stored as 0xFFFFFFFF or 0.
TEST_F(ToolbarPlacementTest, OnlyTheShownValueOrNoneShowsTheBar)
{
    struct SCase {
        const char *name;
        std::string stored;
        bool visible;
    };
    const std::vector<SCase> cases{
        {"missing", "", true},
        {"shown", "\"visibleOLSToolbar\"=dword:ffffffff\n", true},
        {"1", "\"visibleOLSToolbar\"=dword:00000001\n", false},
        {"0", "\"visibleOLSToolbar\"=dword:00000000\n", false},
        {"a text", "\"visibleOLSToolbar\"=\"0\"\n", true},
        {"five bytes", "\"visibleOLSToolbar\"=hex:00,00,00,00,00\n", true},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        SetHistory(c.stored);
        EXPECT_EQ(m_placement.GetToolbarVisibility(CToolbarPlacement::kServicesVisibility), c.visible);
        EXPECT_TRUE(m_placement.GetToolbarVisibility(CToolbarPlacement::kCallControlVisibility))
            << "the other bar's";
    }
    for (bool visible : {false, true}) {
        m_placement.SetToolbarVisibility(CToolbarPlacement::kCallControlVisibility, visible);
        EXPECT_EQ(m_placement.GetToolbarVisibility(CToolbarPlacement::kCallControlVisibility), visible);
        DWORD stored = 7, size = sizeof stored;
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kHistory, 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_EQ(RegQueryValueExA(key, "visibleOLCCToolbar", nullptr, nullptr,
                                   reinterpret_cast<BYTE *>(&stored), &size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(stored, visible ? 0xFFFFFFFFu : 0u);
    }
}

} // namespace placement_test
