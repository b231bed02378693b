/*
 * Writes the counters as one line of name=value words and reads such a line back. Both directions
 * walk kCounters, so its order is the order of the words, and a row added there also changes what
 * ParseMapiAccounting demands. The list of calls follows the counters and is left out when empty.
 */
#include "hosts/mapi_provider/MapiAccounting.h"

#include <sstream>
#include <stdexcept>

namespace mapi_provider {
namespace {

constexpr const char *kPrefix = "accounting";
constexpr const char *kCalls = "calls=";

struct SCounter {
    const char *name;
    long SMapiAccounting::*field;
};
constexpr SCounter kCounters[] = {
    {"objects", &SMapiAccounting::objects},   {"blocks", &SMapiAccounting::blocks},
    {"initialized", &SMapiAccounting::initialized}, {"sessions", &SMapiAccounting::sessions},
    {"logons", &SMapiAccounting::logons},     {"free-errors", &SMapiAccounting::freeErrors},
};

} // namespace

std::string FormatMapiAccounting(const SMapiAccounting &accounting)
{
    std::string line = kPrefix;
    for (const SCounter &counter : kCounters)
        line += std::string(" ") + counter.name + "=" + std::to_string(accounting.*counter.field);
    if (!accounting.calls.empty()) {
        line += std::string(" ") + kCalls;
        for (std::size_t at = 0; at < accounting.calls.size(); ++at)
            line += (at ? ";" : "") + accounting.calls[at];
    }
    return line;
}

std::optional<SMapiAccounting> ParseMapiAccounting(const std::string &line)
{
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word != kPrefix)
        return std::nullopt;
    SMapiAccounting accounting;
    for (const SCounter &counter : kCounters) {
        const std::string name = std::string(counter.name) + "=";
        // Names must come in table order: one missing or swapped counter gives no result for the
        // whole line.
        if (!(words >> word) || word.compare(0, name.size(), name) != 0)
            return std::nullopt;
        try {
            // std::stol throws for text that does not start with a number and for a value too
            // large for a long; both end as no result.
            accounting.*counter.field = std::stol(word.substr(name.size()));
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    // The calls hold blanks of their own: they are the rest of the line.
    const std::size_t calls = line.find(std::string(" ") + kCalls);
    if (calls != std::string::npos) {
        // Skips the blank and the six characters of "calls=": from " calls=a b;c" the list is "a
        // b;c", which becomes "a b" and "c".
        std::istringstream list(line.substr(calls + 1 + std::string(kCalls).size()));
        for (std::string call; std::getline(list, call, ';');)
            accounting.calls.push_back(call);
    }
    return accounting;
}

} // namespace mapi_provider
