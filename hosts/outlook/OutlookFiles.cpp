/*
 * Gives the host's objects one way to read switches, write the record and answer a member call.
 * Switches and record go through the single object that Files() makes. Enter is the usual start of
 * a member, and the member goes on only when it answers S_OK.
 */
#include "hosts/outlook/OutlookFiles.h"

#include "platform/ui/Window.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace outlook_host {

const standin::CStandInFiles &Files()
{
    static const standin::CStandInFiles files("outlook");
    return files;
}

void Record(const std::string &text) { Files().Record(text); }

browser_host::CThreadCheck::Recorder Recorder()
{
    return [](const std::string &text) { Record(text); };
}

bool SwitchOn(const std::string &line) { return Files().Has(line); }

std::string Knob(const std::string &name, const std::string &fallback)
{
    return Files().Value(name, fallback);
}

// atoi stops at the first dot, so "12.0.6425.1000" gives 12. A text that starts with no number
// gives 0.
int MajorVersion() { return std::atoi(Knob("version", kDefaultVersion).c_str()); }

std::string HResultText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

HRESULT Enter(const browser_host::CThreadCheck &check, const std::string &member,
              const std::string &arguments)
{
    if (check.WrongThread(member.c_str()))
        return RPC_E_WRONG_THREAD;
    const std::string call = member + (arguments.empty() ? "" : " " + arguments);
    // Recorded before the switches are looked at, so a call that is made to fail still shows in
    // the record.
    Record(call);
    return Files().HasAny({"fail " + member, "fail " + call}) ? E_FAIL : S_OK;
}

std::optional<std::size_t> PositionOf(const VARIANT &index, std::size_t count)
{
    CComVariant number;
    // The test for less than 1 comes before the cast, which would turn a negative number into a
    // huge one. With a count of 3, number 3 gives position 2 and number 4 gives none.
    if (VariantChangeType(&number, &index, 0, VT_I4) != S_OK || number.lVal < 1 ||
        static_cast<std::size_t>(number.lVal) > count)
        return std::nullopt;
    return static_cast<std::size_t>(number.lVal - 1);
}

HRESULT FindPoint(const browser_host::CThreadCheck &check, CConnectionPointContainerImpl &container,
                  REFIID iid, IConnectionPoint **point)
{
    if (const HRESULT hr = Enter(check, "Advise", GuidToString(iid)); hr != S_OK)
        return hr;
    // The qualified name calls the base's version. A plain virtual call would reach the object's
    // override, which calls FindPoint again without end.
    return container.CConnectionPointContainerImpl::FindConnectionPoint(iid, point);
}

void RegisterWindowClass(const char *name)
{
    static std::mutex lock;
    static std::set<std::string> registered;
    // Held to the end of the function, so a second thread asking for the same name returns only
    // after the class is registered.
    std::lock_guard hold(lock);
    if (!registered.insert(name).second)
        return;
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = &DefWindowProc;
    windowClass.lpszClassName = name;
    RegisterClass(&windowClass);
}

} // namespace outlook_host
