/*
 * Searches the raw switch lines at each question instead of parsing them beforehand, so a line
 * that no question matches has no effect.
 */
#include "hosts/mapi_provider/MapiSwitches.h"

#include <algorithm>
#include <stdexcept>

namespace mapi_provider {
namespace {

// A count of a switch; 0 when the text is no number.
long Count(const std::string &text)
{
    try {
        // Negative numbers become 0, so "busy=-1" cannot pass for kAlwaysBusy; text after the
        // digits is ignored, "12x" giving 12.
        return std::max(0L, std::stol(text));
    } catch (const std::exception &) {
        return 0;
    }
}

} // namespace

CMapiSwitches::CMapiSwitches(std::vector<std::string> lines) : m_lines(std::move(lines)) {}

bool CMapiSwitches::Has(const std::string &line) const
{
    return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
}

std::string CMapiSwitches::Value(const std::string &name, const std::string &fallback) const
{
    const std::string prefix = name + "=";
    for (const std::string &line : m_lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    return fallback;
}

bool CMapiSwitches::Fails(const std::string &call, const std::string &name) const
{
    return Has("fail " + call) || (!name.empty() && Has("fail " + call + " " + name));
}

long CMapiSwitches::BusyCount(const std::string &table) const
{
    const std::string busy = Value("busy " + table, Value("busy", "0"));
    return busy == "always" ? kAlwaysBusy : Count(busy);
}

DWORD CMapiSwitches::RowDelay() const { return static_cast<DWORD>(Count(Value("delay", "0"))); }

bool CMapiSwitches::RecordsCalls() const { return Has("record calls"); }

} // namespace mapi_provider
