#pragma once
// The script language of the fake server process: one instruction per line, a keyword and its
// arguments separated by "|" (blank lines and lines starting with "#" are skipped). A script is
// checked whole before any of it applies: a line that cannot be parsed refuses the script, named
// by its number and text with the reason, and nothing of it applies.
//
//   answer METHOD|HRESULT        what the IQXSP method answers (0x80004005; outputs are written
//                                only while it succeeds); S_OK by default
//   feature ID|STATE             GetFeatureAvailability of one feature (default: 1 enabled for the
//                                80 defined ones, 0 hidden for any other value)
//   user NAME                    GetUserName
//   search-mru A|B|...           GetSearchMRUList, newest first (nothing after the keyword: empty)
//   dial-mru A|B|...             GetDialMRUList
//   history-lower-bound N        the lower bound of both history arrays (0 by default)
//   call ID|STATE|NAME|NUMBER|PERSONALITY|CANANSWER|CANHOLD|CANUNHOLD
//                                adds a current call (GetCurrentCalls); flags true or false
//   no-calls                     no current calls
//   calls-as-locations           GetCurrentCalls hands out its calls as an array of another record
//                                type (AnywhereLocationItem: the id as number, the name as text)
//   conference ID|ID|...         GetConferenceCallsIDs (nothing after the keyword: no conference)
//   conference-array KIND        what GetConferenceCallsIDs hands out: texts (the default), none
//                                (a null array) or numbers (an array of 32-bit numbers)
//   history POSITION|ID          GetActiveCallHistory at that position (empty elsewhere)
//   selection ID                 LinesBoxGetSel (LinesBoxSetSel sets it too)
//   location PHONE|DESCRIPTION|ENABLED   adds an Anywhere location (ENABLED 1 or 0)
//   string ID|TEXT               GetLocalizedString of that id (E_FAIL for an id not scripted)
//   session STATE, services-state STATE, options-visible FLAG, services-visible FLAG,
//   service SERVICE|STATE, tarvex STATE|PROFILE, call-history STATE, voicemail HAS|ACTIVE
//                                the state that RequestFullUpdate fires (FLAG true or false;
//                                voice-mail values as VARIANT_BOOL numbers, -1 or 0)
//   during METHOD|EVENT LINE     fires the event once, before the method's next answer
//   hold METHOD                  the method's next call is recorded, then held: the fake serves
//                                every other call meanwhile, and answers it (as scripted) once
//                                the test releases it (IFakeQXSPControl::ReleaseHeld)
//
// To add an instruction: one row of the keyword table in FakeQXSPScript.cpp, with its parser, and
// its line here.

#include "testing/fake_server_process/FakeQXSPState.h"

#include <string>

namespace testing_fake_sp {

// Applies `script` to `state`: true when every line applied; false, with `refusal` saying which
// line and why, when a line cannot be parsed (`state` is then unchanged).
bool ApplyScript(const std::string &script, SFakeQXSPState &state, std::string &refusal);

} // namespace testing_fake_sp
