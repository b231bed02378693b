#pragma once
// The test band and the test helper object: one in-process server library (qx_test_browser_band)
// whose objects record every call they receive in the stand-in record "testband", each line
// ending with " thread=<id>" of the calling thread. Its switches ("testband.switches"):
//   "helper shows band"   the helper object's SetSite calls ShowBrowserBar(the band, true)
//   "band passes keys"    the band's TranslateAcceleratorIO answers S_FALSE (else S_OK)
//   "modes=<number>"      the band's mode flags (default DBIMF_USECHEVRON)
// The band advises a sink on the browser's events when sited; the sink records each event.

#include "platform/com/ComTypes.h"

inline constexpr CLSID CLSID_TestBand = MakeGuid("3C1E2A70-5B8D-4F1A-9C2E-7D4B6A8F0E11");
inline constexpr CLSID CLSID_TestHelper = MakeGuid("3C1E2A70-5B8D-4F1A-9C2E-7D4B6A8F0E12");
// The band's own interface: no members; its table is the library's own registration.
inline constexpr IID IID_ITestBandOwn = MakeGuid("3C1E2A70-5B8D-4F1A-9C2E-7D4B6A8F0E13");

// What GetBandInfo answers (besides the mode flags).
inline constexpr LONG kTestBandMinWidth = 150;
inline constexpr LONG kTestBandIdealWidth = 300;
// The band's window holds a toolbar with a button and a drop-down button, and an edit box; it
// records each WM_COMMAND it gets as "command <id>", and the choice of the drop-down's menu
// ("Call", "Transfer") as "menu <id>" (0 when dismissed).
inline constexpr int kTestBandButton = 101;
inline constexpr int kTestBandMenuButton = 102;
inline constexpr int kTestBandMenuFirst = 201;
// A shown band arms a timer of this period on its window and records "timer" when it first fires.
inline constexpr UINT kTestBandTimerMs = 1000;
