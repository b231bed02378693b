/*
 * Turns a table of C signatures into callable entries. Each Export<R, P...> in kExports yields, at
 * compile time, a name, parameter letters, a result kind and a Call instantiation that casts a raw
 * symbol to that signature. A call copies the script's arguments, converts each through the
 * SParameter of its type and packs what comes back into an SCallResult. Nothing checks a symbol
 * against its type, so a table entry must match the library's real signature.
 */
#include "hosts/firefox/FirefoxExports.h"

#include "hosts/firefox/ToolbarEventCallback.h"
#include "platform/com/ComTypes.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace firefox_host {
namespace {

using Text = const OLECHAR *;
// An HRESULT result: the same 32 bits as an int, shown in hexadecimal.
enum class EHresult : HRESULT {};

// How a script's argument becomes the parameter of a C type.
struct SCallState {
    // There is one per call, so it stays -1 if the export writes nothing, and two 'o' parameters
    // would share it.
    int written = -1; // the int of an 'o' parameter
};
// Left undefined, so that an export with a parameter type not listed below fails to compile.
template <class T> struct SParameter;
template <> struct SParameter<int> {
    static constexpr char kCode = 'n';
    static int From(const SArgument &argument, SCallState &) { return argument.number; }
};
template <> struct SParameter<Text> {
    static constexpr char kCode = 't';
    // The pointer borrows from Invoke's copy of the arguments and is valid only during the call.
    // An argument left out arrives as an empty text, not as null.
    static Text From(const SArgument &argument, SCallState &) { return argument.text.c_str(); }
};
template <> struct SParameter<ToolbarEventCallback> {
    static constexpr char kCode = 'w';
    static ToolbarEventCallback From(const SArgument &argument, SCallState &) { return WindowCallback(argument.number); }
};
template <> struct SParameter<int *> {
    static constexpr char kCode = 'o';
    static int *From(const SArgument &, SCallState &state) { return &state.written; }
};
// Has no From, so Call cannot be instantiated with it; Export avoids that by testing kScriptable.
template <> struct SParameter<const GUID &> {
    static constexpr char kCode = 'x';
};
template <> struct SParameter<void **> {
    static constexpr char kCode = 'x';
};

// The final zero lets a string_view measure the letters and keeps the array from being empty when
// there are no parameters. For example <int, Text, Text, Text> gives "nttt".
template <class... P> inline constexpr char kCodes[] = {SParameter<P>::kCode..., '\0'};
// Over no parameters the || fold is false and the && fold below is true, so an export without
// parameters writes nothing and can be called.
template <class... P> inline constexpr bool kWrites = ((SParameter<P>::kCode == 'o') || ...);
template <class... P> inline constexpr bool kScriptable = ((SParameter<P>::kCode != 'x') && ...);

// A void export with an 'o' parameter counts as a Number, because the written int is its result:
// GetFeatureAvailability gives Number, Login gives None. EHresult is a type of its own so that
// status codes can be told from plain ints here.
template <class R, class... P> constexpr EResult ResultOf()
{
    if constexpr (std::is_same_v<R, int> || (std::is_void_v<R> && kWrites<P...>))
        return EResult::Number;
    else if constexpr (std::is_same_v<R, BSTR>)
        return EResult::Text;
    else if constexpr (std::is_same_v<R, EHresult>)
        return EResult::Hresult;
    else
        return EResult::None;
}

template <class R, class... P, std::size_t... I>
SCallResult Invoke(void *symbol, const std::vector<SArgument> &arguments, const SCallFrame &frame,
                   std::index_sequence<I...>)
{
    const auto function = reinterpret_cast<R (*)(P...)>(symbol);
    std::vector<SArgument> given(arguments);
    // Pads or cuts without complaint: a missing number becomes 0 and a surplus argument is
    // dropped, so a wrong count has to be caught before the call. For GetFeatureAvailability one
    // script argument grows to two, and the second is ignored in favour of `state`.
    given.resize(sizeof...(P)); // the parameters no script gives come last
    SCallState state;
    SCallResult result;
    result.kind = ResultOf<R, P...>();
    if constexpr (std::is_void_v<R>) {
        function(SParameter<P>::From(given[I], state)...);
        result.number = state.written;
    } else if constexpr (std::is_same_v<R, BSTR>) {
        // A null result leaves `text` without a value, which keeps it distinct from an empty
        // string. The copy must be made before the BSTR is freed.
        const BSTR text = function(SParameter<P>::From(given[I], state)...);
        // Read as a script reads it, up to its terminator: a text that is no BSTR is read alike.
        if (text)
            result.text = std::u16string(text);
        frame.freeString(text);
    } else {
        // An HRESULT keeps its bits but may turn negative: 0x80004005 becomes -2147467259.
        result.number = static_cast<int>(function(SParameter<P>::From(given[I], state)...));
    }
    return result;
}

// Hides the index sequence, so that each instantiation has the one function type that
// SExport::call can point to.
template <class R, class... P>
SCallResult Call(void *symbol, const std::vector<SArgument> &arguments, const SCallFrame &frame)
{
    return Invoke<R, P...>(symbol, arguments, frame, std::index_sequence_for<P...>());
}

// One export, `R name(P...)`.
template <class R, class... P> constexpr SExport Export(std::string_view name)
{
    // Must be `if constexpr`: the discarded branch is not instantiated, so Call is never built for
    // a parameter without a From.
    if constexpr (kScriptable<P...>)
        return {name, kCodes<P...>, ResultOf<R, P...>(), &Call<R, P...>};
    else
        return {name, kCodes<P...>, ResultOf<R, P...>(), nullptr};
}

// The order here is the order in which CFirefoxLibrary::Load looks the names up and lists the
// missing ones.
constexpr SExport kExports[] = {
    // The callback, the lifecycle and the specially shaped exports.
    Export<void, ToolbarEventCallback>("OnActionCompleteCallBack"),
    Export<int>("Initialize"),
    Export<int>("Disconnect"),
    Export<void>("KeepSPAlive"),
    Export<int, int>("IsFeatureVisible"),
    Export<void, int, int *>("GetFeatureAvailability"),
    Export<int>("GetApplicationLayoutRTL"),
    // Texts.
    Export<BSTR>("GetLanguageExtension"),
    Export<BSTR>("GetUserNameFF"),
    Export<BSTR, int>("LoadResString"),
    Export<BSTR, Text>("TranslateString"),
    Export<BSTR>("GetLinksNameList"),
    Export<BSTR>("GetLinksURLList"),
    Export<BSTR>("GetLinksImageList"),
    Export<BSTR>("GetLinksSeparatorList"),
    Export<BSTR>("GetLinksButtonText"),
    Export<BSTR>("GetLinksButtonTooltip"),
    Export<BSTR>("GetCurrentCalls"),
    Export<BSTR>("LinesBoxGetSel"),
    Export<BSTR, int>("GetActiveCallHistory"),
    Export<BSTR>("GetAnywhereLocations"),
    Export<BSTR>("GetCallLogsLocalized"),
    Export<BSTR>("GetPostString"),
    Export<BSTR>("GetPortalAddress"),
    Export<BSTR>("GetSearchMRUList"),
    Export<BSTR>("GetDialMRUList"),
    Export<BSTR>("GetConferenceCallsIDs"),
    // Actions.
    Export<void>("Login"),
    Export<void>("RequestOptionDialog"),
    Export<void>("RequestServicesDialog"),
    Export<void, int>("ToggleService"),
    Export<void, int>("ChangeTarvexProfile"),
    Export<void, int>("RequestCallHistory"),
    Export<void, int>("RequestGroupDirectory"),
    Export<void, int>("RequestPersonalDirectory"),
    Export<void, int>("RequestSpeedDials"),
    Export<void, Text, int>("RequestSearch"),
    Export<void, Text>("DialNumber"),
    Export<void, Text>("AnswerCall"),
    Export<void, Text>("EndCall"),
    Export<void, Text>("HoldCall"),
    Export<void, Text>("UnholdCall"),
    Export<void, Text, Text>("XRefConsulted"),
    Export<void, Text, Text>("TransferBlind"),
    Export<void, Text>("TransferToVoiceMail"),
    Export<void, Text>("SmartTransfer"),
    Export<void, Text>("CustomTransfer"),
    Export<void>("StartCustomTransferOperation"),
    Export<void>("StopCustomTransferOperation"),
    Export<void, Text>("StartConference"),
    Export<void>("EndConference"),
    Export<void, Text>("SpeedDial8"),
    Export<void, Text>("SpeedDial100"),
    Export<void, Text>("LinesBoxSetSel"),
    Export<void, Text>("ToggleAnywhereLocation"),
    Export<void, int, Text, Text, Text>("RemovesCallLog"),
    // The library's COM server functions.
    Export<EHresult>("DllRegisterServer"),
    Export<EHresult>("DllUnregisterServer"),
    Export<EHresult, REFCLSID, REFIID, void **>("DllGetClassObject"),
    Export<EHresult>("DllCanUnloadNow"),
};

} // namespace

std::span<const SExport> Exports() { return kExports; }

const SExport *FindExport(std::string_view name)
{
    const auto found = std::find_if(std::begin(kExports), std::end(kExports),
                                    [&](const SExport &each) { return each.name == name; });
    return found == std::end(kExports) ? nullptr : found;
}

// An 'o' parameter is not counted, so "no" gives 1 and "nttt" gives 4. DllGetClassObject, "xxx",
// gives 0 although it cannot be called, so a count of 0 does not replace testing `call` for null.
std::size_t ScriptArgumentCount(const SExport &exported)
{
    return static_cast<std::size_t>(std::count_if(exported.parameters.begin(), exported.parameters.end(),
                                                   [](char code) { return code == 'n' || code == 't' || code == 'w'; }));
}

} // namespace firefox_host
