/*
 * Turns a test's script text into changes of the fake's state, one instruction per line.
 * ApplyScript cuts each line into a keyword and the rest, finds the keyword in the table that
 * Keywords builds, and lets that entry's parser check the arguments. A parser never touches the
 * state: it leaves a Step, a closure holding the checked values, or a reason for refusing the
 * line. The steps run in script order only once the last line has parsed, so a refused script
 * changes nothing.
 */
#include "testing/fake_server_process/FakeQXSPScript.h"

#include "testing/qxsp_events/EventSink.h"

#include "server_process/contract/IQXSP.h"

#include <charconv>
#include <functional>
#include <map>
#include <sstream>

namespace testing_fake_sp {
namespace {

using Step = std::function<void(SFakeQXSPState &)>;
using Fields = std::vector<std::string>;

// Gives one field more than there are bars: "a||b" becomes "a", "" and "b", and an empty text is
// one empty field. There is no escape, so a text split here can't contain a bar itself.
Fields Split(const std::string &text)
{
    Fields fields{""};
    for (char c : text) {
        if (c == '|')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// Reads a whole text as decimal, or as hex after 0x, and leaves `value` alone when it refuses. The
// range runs from the smallest signed to the largest unsigned 32-bit number, so an HRESULT can be
// written in either form.
bool Number(const std::string &text, LONG &value)
{
    long long wide = 0;
    const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
    const char *begin = text.data() + (hex ? 2 : 0);
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(begin, end, wide, hex ? 16 : 10);
    // from_chars succeeds on "12a" and merely stops at the 'a', hence the test of `stop`; `begin
    // == end` catches an empty text and a bare "0x".
    if (begin == end || error != std::errc() || stop != end || wide < -2147483648LL || wide > 0xFFFFFFFFLL)
        return false;
    // Going through the unsigned type keeps the 32 bits: 0x80004005 is 2147500037 in `wide` and
    // becomes -2147467259, the LONG value of E_FAIL.
    value = static_cast<LONG>(static_cast<std::uint32_t>(wide));
    return true;
}

// Exact and case-sensitive: "True" or "1" is refused, and `value` is then false.
bool Flag(const std::string &text, bool &value)
{
    value = text == "true";
    return text == "true" || text == "false";
}

// A line's arguments: `count` fields, or "takes N arguments" in `why`.
bool Take(const std::string &rest, std::size_t count, Fields &fields, std::string &why)
{
    fields = Split(rest);
    if (fields.size() == count)
        return true;
    why = "takes " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") + " separated by '|'";
    return false;
}

// Stops at the first field that is no number and names it in `why`. On success `numbers` is as
// long as `fields`, so callers may index it up to the count they gave Take.
bool Numbers(const Fields &fields, std::vector<LONG> &numbers, std::string &why)
{
    numbers.assign(fields.size(), 0);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!Number(fields[i], numbers[i])) {
            why = "'" + fields[i] + "' is not a number";
            return false;
        }
    return true;
}

// A list that may be empty: nothing after the keyword is no entry.
Fields List(const std::string &rest) { return rest.empty() ? Fields{} : Split(rest); }

// Looks the name up in the contract's own method table, so a misspelled method refuses the script
// instead of leaving an entry that matches no call.
bool IsMethod(const std::string &name)
{
    for (const SMethodEntry &method : IQXSP::Table().methods)
        if (name == method.name)
            return true;
    return false;
}

// A line with one number, or one text, set into the state.
template <class Set> bool OneNumber(const std::string &rest, Step &step, std::string &why, Set set)
{
    Fields fields;
    std::vector<LONG> numbers;
    if (!Take(rest, 1, fields, why) || !Numbers(fields, numbers, why))
        return false;
    // Holds copies of `set` and the number, because the step runs after this function has
    // returned.
    step = [set, value = numbers[0]](SFakeQXSPState &state) { set(state, value); };
    return true;
}

// "answer Login|0x80004005" files that HRESULT under "Login"; a later line for the same method
// replaces it.
bool ParseAnswer(const std::string &rest, Step &step, std::string &why)
{
    Fields fields;
    LONG hr = 0;
    if (!Take(rest, 2, fields, why))
        return false;
    if (!IsMethod(fields[0])) {
        why = "no IQXSP method '" + fields[0] + "'";
        return false;
    }
    if (!Number(fields[1], hr)) {
        why = "'" + fields[1] + "' is no HRESULT";
        return false;
    }
    step = [method = fields[0], hr](SFakeQXSPState &state) { state.answers[method] = hr; };
    return true;
}

bool ParseFeature(const std::string &rest, Step &step, std::string &why)
{
    Fields fields;
    std::vector<LONG> numbers;
    if (!Take(rest, 2, fields, why) || !Numbers(fields, numbers, why))
        return false;
    step = [numbers](SFakeQXSPState &state) { state.features[numbers[0]] = numbers[1]; };
    return true;
}

// Takes eight fields in the order id, state, two texts, personality and three flags, as in "call
// 7|2|Ann|100|0|true|false|false". A text may be empty, but its bars must stay. Each line appends
// a call, so the list follows the script's order.
bool ParseCall(const std::string &rest, Step &step, std::string &why)
{
    Fields fields;
    LONG state = 0, personality = 0;
    bool flags[3] = {};
    if (!Take(rest, 8, fields, why))
        return false;
    if (!Number(fields[1], state) || !Number(fields[4], personality)) {
        why = "the state and the personality are numbers";
        return false;
    }
    for (int i = 0; i < 3; ++i)
        if (!Flag(fields[5 + i], flags[i])) {
            why = "'" + fields[5 + i] + "' is neither true nor false";
            return false;
        }
    // VARIANT_TRUE is -1, not 1, so the flags are mapped explicitly rather than cast from bool.
    const auto vb = [](bool flag) { return flag ? VARIANT_TRUE : VARIANT_FALSE; };
    const SFakeCall call{fields[0], state, fields[2], fields[3], personality, vb(flags[0]), vb(flags[1]), vb(flags[2])};
    step = [call](SFakeQXSPState &s) { s.calls.push_back(call); };
    return true;
}

bool ParseHistory(const std::string &rest, Step &step, std::string &why)
{
    Fields fields;
    LONG position = 0;
    if (!Take(rest, 2, fields, why))
        return false;
    if (!Number(fields[0], position)) {
        why = "'" + fields[0] + "' is not a number";
        return false;
    }
    step = [position, id = fields[1]](SFakeQXSPState &state) { state.activeCallHistory[position] = id; };
    return true;
}

bool ParseLocation(const std::string &rest, Step &step, std::string &why)
{
    Fields fields;
    LONG enabled = 0;
    if (!Take(rest, 3, fields, why))
        return false;
    if (!Number(fields[2], enabled)) {
        why = "'" + fields[2] + "' is not a number";
        return false;
    }
    // The cast keeps the low 16 bits of the number as they are: -1 is VARIANT_TRUE, while 1 stays
    // 1, so a test can script a value other than the two standard ones.
    const SFakeLocation location{fields[0], fields[1], static_cast<VARIANT_BOOL>(enabled)};
    step = [location](SFakeQXSPState &state) { state.locations.push_back(location); };
    return true;
}

// Cuts at the first bar only, unlike Take, so the text may hold bars: "string 12|a|b" stores "a|b"
// under 12.
bool ParseString(const std::string &rest, Step &step, std::string &why)
{
    const std::size_t bar = rest.find('|');
    LONG id = 0;
    if (bar == std::string::npos || !Number(rest.substr(0, bar), id)) {
        why = "takes a number and a text separated by '|'";
        return false;
    }
    step = [id, text = rest.substr(bar + 1)](SFakeQXSPState &state) { state.strings[id] = text; };
    return true;
}

// `member` selects which flag of the full state the step sets, so both visibility keywords share
// this parser.
bool ParseVisible(const std::string &rest, Step &step, std::string &why, bool SFakeFullState::*member)
{
    bool visible = false;
    if (!Flag(rest, visible)) {
        why = "'" + rest + "' is neither true nor false";
        return false;
    }
    step = [member, visible](SFakeQXSPState &state) { state.full.*member = visible; };
    return true;
}

bool ParseService(const std::string &rest, Step &step, std::string &why)
{
    Fields fields;
    std::vector<LONG> numbers;
    if (!Take(rest, 2, fields, why) || !Numbers(fields, numbers, why))
        return false;
    // The number becomes an index into serviceStates, so it must be checked before the step is
    // built; the step itself checks nothing.
    if (numbers[0] < 0 || numbers[0] > keSPMSAnywhere) {
        why = "the full update fires the services 0 to 12";
        return false;
    }
    step = [numbers](SFakeQXSPState &state) { state.full.serviceStates[numbers[0]] = numbers[1]; };
    return true;
}

// Checks two numbers and leaves it to `set` where they go, the first one being passed first.
bool ParsePair(const std::string &rest, Step &step, std::string &why,
               std::function<void(SFakeFullState &, LONG, LONG)> set)
{
    Fields fields;
    std::vector<LONG> numbers;
    if (!Take(rest, 2, fields, why) || !Numbers(fields, numbers, why))
        return false;
    step = [set, numbers](SFakeQXSPState &state) { set(state.full, numbers[0], numbers[1]); };
    return true;
}

bool ParseDuring(const std::string &rest, Step &step, std::string &why)
{
    const std::size_t bar = rest.find('|');
    const std::string method = rest.substr(0, bar);
    if (bar == std::string::npos || !IsMethod(method)) {
        why = "takes an IQXSP method, '|' and an event line";
        return false;
    }
    DISPID dispid = 0;
    std::vector<CComVariant> args;
    const std::string event = rest.substr(bar + 1);
    // Parsed only to refuse a bad event together with the script; `dispid` and `args` are dropped,
    // and the step keeps the line as text.
    if (!qxsp_test::ParseEventLine(event, dispid, args, why))
        return false;
    step = [method, event](SFakeQXSPState &state) { state.during.emplace(method, event); };
    return true;
}

bool ParseHold(const std::string &rest, Step &step, std::string &why)
{
    if (!IsMethod(rest)) {
        why = "no IQXSP method '" + rest + "'";
        return false;
    }
    step = [rest](SFakeQXSPState &state) { state.held.insert(rest); };
    return true;
}

// The return value of `parse` decides what counts: `step` is used only after true and `why` only
// after false, so a parser may fill in either beforehand.
struct SKeyword {
    const char *keyword;
    std::function<bool(const std::string &rest, Step &step, std::string &why)> parse;
};

// Built on the first call and shared afterwards. Each keyword must appear once, since ApplyScript
// doesn't stop at the first match and a second entry would parse the line again.
const std::vector<SKeyword> &Keywords()
{
    using S = SFakeQXSPState;
    static const std::vector<SKeyword> keywords{
        {"answer", ParseAnswer},
        {"feature", ParseFeature},
        {"user", [](const std::string &rest, Step &step, std::string &) {
             step = [rest](S &state) { state.userName = rest; };
             return true;
         }},
        {"search-mru", [](const std::string &rest, Step &step, std::string &) {
             // Replaces the whole list: "search-mru a|b" leaves two entries, and the bare keyword
             // leaves none.
             step = [list = List(rest)](S &state) { state.searchHistory = list; };
             return true;
         }},
        {"dial-mru", [](const std::string &rest, Step &step, std::string &) {
             step = [list = List(rest)](S &state) { state.dialHistory = list; };
             return true;
         }},
        {"call", ParseCall},
        {"history-lower-bound", [](const std::string &rest, Step &step, std::string &why) {
             return OneNumber(rest, step, why, [](S &state, LONG value) { state.historyLowerBound = value; });
         }},
        {"no-calls", [](const std::string &rest, Step &step, std::string &why) {
             // Drops the calls added so far, also those of earlier scripts applied to the same
             // state, so it belongs before the "call" lines of a new list.
             step = [](S &state) { state.calls.clear(); };
             why = "takes no argument";
             return rest.empty();
         }},
        {"calls-as-locations", [](const std::string &rest, Step &step, std::string &why) {
             step = [](S &state) { state.callsAsLocations = true; };
             why = "takes no argument";
             return rest.empty();
         }},
        {"conference", [](const std::string &rest, Step &step, std::string &) {
             step = [list = List(rest)](S &state) { state.conference = list; };
             return true;
         }},
        {"conference-array", [](const std::string &rest, Step &step, std::string &why) {
             static const std::map<std::string, S::EArrayKind> kinds{
                 {"texts", S::EArrayKind::Texts}, {"none", S::EArrayKind::None}, {"numbers", S::EArrayKind::Numbers}};
             const auto kind = kinds.find(rest);
             why = "is texts, none or numbers";
             if (kind != kinds.end())
                 step = [array = kind->second](S &state) { state.conferenceArray = array; };
             return kind != kinds.end();
         }},
        {"history", ParseHistory},
        {"selection", [](const std::string &rest, Step &step, std::string &) {
             step = [rest](S &state) { state.selection = rest; };
             return true;
         }},
        {"location", ParseLocation},
        {"string", ParseString},
        {"session", [](const std::string &rest, Step &step, std::string &why) {
             return OneNumber(rest, step, why, [](S &state, LONG value) { state.full.session = value; });
         }},
        {"services-state", [](const std::string &rest, Step &step, std::string &why) {
             return OneNumber(rest, step, why, [](S &state, LONG value) { state.full.services = value; });
         }},
        {"options-visible", [](const std::string &rest, Step &step, std::string &why) {
             return ParseVisible(rest, step, why, &SFakeFullState::optionsVisible);
         }},
        {"services-visible", [](const std::string &rest, Step &step, std::string &why) {
             return ParseVisible(rest, step, why, &SFakeFullState::servicesVisible);
         }},
        {"service", ParseService},
        {"tarvex", [](const std::string &rest, Step &step, std::string &why) {
             return ParsePair(rest, step, why, [](SFakeFullState &full, LONG state, LONG profile) {
                 full.tarvexState = state;
                 full.tarvexProfile = profile;
             });
         }},
        {"call-history", [](const std::string &rest, Step &step, std::string &why) {
             return OneNumber(rest, step, why, [](S &state, LONG value) { state.full.callHistoryState = value; });
         }},
        {"voicemail", [](const std::string &rest, Step &step, std::string &why) {
             return ParsePair(rest, step, why, [](SFakeFullState &full, LONG has, LONG active) {
                 full.hasVoiceMail = static_cast<VARIANT_BOOL>(has);
                 full.voiceMailActive = static_cast<VARIANT_BOOL>(active);
             });
         }},
        {"during", ParseDuring},
        {"hold", ParseHold},
    };
    return keywords;
}

} // namespace

// On failure `refusal` names the first bad line, its text and the reason; on success it is left as
// it was. An empty script succeeds without any change.
bool ApplyScript(const std::string &script, SFakeQXSPState &state, std::string &refusal)
{
    std::vector<Step> steps;
    std::istringstream lines(script);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counts blank and comment lines too, so the number in a refusal matches the script as
        // written.
        ++number;
        // getline cuts at '\n' only; the '\r' of a CRLF ending would otherwise stick to the last
        // argument and make a number or keyword fail.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first blank separates, so "user Ann Lee" passes "Ann Lee" on. A line that
        // starts with a blank has an empty keyword and is refused.
        const std::size_t blank = line.find(' ');
        const std::string keyword = line.substr(0, blank);
        // Without the test for npos, `blank + 1` would wrap to 0 and hand the keyword itself over
        // as its argument.
        const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        std::string why = "unknown instruction '" + keyword + "'";
        Step step;
        bool parsed = false;
        for (const SKeyword &candidate : Keywords())
            if (keyword == candidate.keyword) {
                why.clear();
                parsed = candidate.parse(rest, step, why);
            }
        if (!parsed) {
            refusal = "line " + std::to_string(number) + " '" + line + "': " + why;
            return false;
        }
        steps.push_back(std::move(step));
    }
    for (const Step &step : steps)
        step(state);
    return true;
}

} // namespace testing_fake_sp
