#include "control/ControllerTexts.h"

#include "core/ResourceLoader.h"

#include <array>
#include <utility>

namespace {

constexpr int kMultipleServiceErrors = 10129;

// Service position and the text of its refused change. When exactly one flag is set the first
// row that matches gives the text; the order is the one the message texts were numbered in.
constexpr std::array<std::pair<EServiceIndex, int>, SServiceFlags::SERVICE_COUNT> kServiceErrorTexts = {{
    {SERVICE_INDEX_ACB, 10114},
    {SERVICE_INDEX_ACR, 10115},
    {SERVICE_INDEX_VY, 10116},
    {SERVICE_INDEX_CFA, 10117},
    {SERVICE_INDEX_CFB, 10118},
    {SERVICE_INDEX_CFNA, 10119},
    {SERVICE_INDEX_CLIDB, 10120},
    {SERVICE_INDEX_TPX, 10121},
    {SERVICE_INDEX_CALL_WAITING, 10122},
    {SERVICE_INDEX_DND, 10123},
    {SERVICE_INDEX_ECLID, 10124},
    {SERVICE_INDEX_ICLID, 10125},
    {SERVICE_INDEX_RO, 10126},
    {SERVICE_INDEX_SR, 10127},
    {SERVICE_INDEX_VM, 10128},
    {SERVICE_INDEX_VM_GREETING, 158},
}};

constexpr std::array<int, 7> kCallLogsTexts = {193, 195, 10100, 197, 196, 145, 156};

} // namespace

std::string FormatServiceError(const SServiceFlags &failed)
{
    const std::size_t count = failed.Count();
    if (count == 0)
        return {};
    if (count > 1)
        return ResourceLoader::GetString(kMultipleServiceErrors);
    for (const auto &[service, textId] : kServiceErrorTexts)
        if (failed[service])
            return ResourceLoader::GetString(textId);
    return {};
}

std::string GetCallLogsLocalizedText()
{
    std::string text = ResourceLoader::GetString(kCallLogsTexts.front());
    for (std::size_t i = 1; i < kCallLogsTexts.size(); ++i)
        text += '^' + ResourceLoader::GetString(kCallLogsTexts[i]);
    return text;
}
