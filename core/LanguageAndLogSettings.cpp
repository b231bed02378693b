/*
 * Reads the product's registry keys and puts a default in place of a log setting that is out of
 * range. The log settings take the product name from the caller, while the language side is tied
 * to one fixed product. Every language value goes through ReadLanguageValue, which opens the key
 * for that one value and closes it again, so a single GetLanguageId call opens it two or three
 * times. Nothing is cached, so a changed registry value shows at the next call.
 */
#include "core/LanguageAndLogSettings.h"

#include "core/RegistryUtils.h"
#include "platform/files/KnownFolders.h"

#include <clocale>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char *kProduct = "QX Vistrel";
constexpr int kDefaultLogMiB = 10;
constexpr int kBytesPerMiB = 1048576;
constexpr int kDefaultLogLevel = 1;

// The result has no trailing backslash, so callers append sub-keys that begin with one. Passing
// another prefix points the same path at the 32-bit view of the machine hive.
std::string ProductKey(const std::string &product, const char *prefix = "SOFTWARE\\")
{
    return prefix + std::string("QuorVel\\") + product;
}

std::string LanguageKey() { return ProductKey(kProduct) + "\\User Settings\\Language"; }

struct LocaleId {
    const char *code;
    int id;
};

// Windows locale identifiers by locale code, in the order of lookup.
constexpr LocaleId kLocaleIds[] = {
    {"zh_CN", 2052},  {"zh_HK", 3076},  {"zh_MO", 5124},   {"zh_SG", 4100},  {"zh_TW", 1028},
    {"ja", 1041},     {"ko", 1042},     {"af", 1078},      {"sq", 1052},     {"ar_AE", 14337},
    {"ar_BH", 15361}, {"ar_DZ", 5121},  {"ar_EG", 3073},   {"ar_IQ", 2049},  {"ar_JO", 11265},
    {"ar_KW", 13313}, {"ar_LB", 12289}, {"ar_LY", 4097},   {"ar_MA", 6145},  {"ar_OM", 8193},
    {"ar_QA", 16385}, {"ar_SA", 1025},  {"ar_SY", 10241},  {"ar_TN", 7169},  {"ar_YE", 9217},
    {"hy", 1067},     {"az_AZ", 1068},  {"eu", 1069},      {"be", 1059},     {"bg", 1026},
    {"ca", 1027},     {"hr", 1050},     {"cs", 1029},      {"da", 1030},     {"nl_NL", 1043},
    {"nl_BE", 2067},  {"en_AU", 3081},  {"en_BZ", 10249},  {"en_CA", 4105},  {"en_CB", 9225},
    {"en_IE", 6153},  {"en_JM", 8201},  {"en_NZ", 5129},   {"en_PH", 13321}, {"en_ZA", 12297},
    {"en_TT", 11273}, {"en_GB", 2057},  {"et", 1061},      {"fa", 1065},     {"fi", 1035},
    {"fo", 1080},     {"fr_BE", 2060},  {"fr_CA", 3084},   {"fr_LU", 5132},  {"fr_CH", 4108},
    {"gd_IE", 1110},  {"gd", 1110},     {"de_AT", 3079},   {"de_LI", 5127},  {"de_LU", 4103},
    {"de_CH", 2055},  {"el", 1032},     {"he", 1037},      {"hi", 1081},     {"hu", 1038},
    {"is", 1039},     {"id", 1057},     {"it_CH", 132112}, {"lv", 1062},     {"lt", 1063},
    {"mk", 1071},     {"ms_MY", 1086},  {"ms_BN", 2110},   {"mt", 1033},     {"mr", 1102},
    {"no_NO", 1044},  {"pl", 1045},     {"pt_PT", 2070},   {"pt_BR", 1046},  {"rm", 1033},
    {"ro", 1048},     {"ro_MO", 1048},  {"ru", 1049},      {"ru_MO", 1049},  {"sa", 1103},
    {"sr_SP", 1050},  {"tn", 1033},     {"sl", 1060},      {"sk", 1051},     {"sb", 1033},
    {"es_AR", 11274}, {"es_BO", 16394}, {"es_CL", 13322},  {"es_CO", 9226},  {"es_CR", 5130},
    {"es_DO", 7178},  {"es_EC", 12298}, {"es_GT", 4106},   {"es_HN", 18442}, {"es_MX", 2058},
    {"es_NI", 19466}, {"es_PA", 6154},  {"es_PE", 10250},  {"es_PR", 20490}, {"es_PY", 15370},
    {"es_SV", 17418}, {"es_UY", 14346}, {"es_VE", 8202},   {"st", 1033},     {"sw", 1089},
    {"sv_SE", 1053},  {"sv_FI", 2077},  {"ta", 1097},      {"tt", 1092},     {"th", 1054},
    {"tr", 1055},     {"ts", 1033},     {"uk", 1058},      {"ur", 1056},     {"uz_UZ", 1091},
    {"vi", 1066},     {"xh", 1033},     {"yi", 1033},      {"zu", 1033},
};

// Opens the user's Language key and reads one value from it with `read`.
template <class Read, class Value> Value ReadLanguageValue(Read read, Value fallback)
{
    HKEY key = nullptr;
    // Only Failed ends the read here; any other result goes on to use `key`, which then has to be
    // closed below.
    if (CRegistryUtils::OpenHKCUKeyToRead(key, LanguageKey()) == CRegistryUtils::EValueRead::Failed)
        return fallback;
    // The value is taken before the key is closed, and `read` gets the same fallback to hand on
    // for a missing value.
    const Value value = read(key, fallback);
    CRegistryUtils::CloseKey(key);
    return value;
}

std::string ReadLanguageText(const char *valueName)
{
    // The std::string() at the end fixes the template's Value as std::string; a bare "" would
    // deduce const char * and the lambda's result would not convert.
    return ReadLanguageValue(
        [valueName](HKEY key, const std::string &fallback) {
            return CRegistryUtils::ReadString(key, valueName, fallback);
        },
        std::string());
}

} // namespace

std::string DefaultBaseDirectory() { return platform::ProgramParentFolder(); }

void GetBaseDirectoryAndLogSettings(const std::string &product, std::string &baseDirectory, int &logCapBytes,
                                    int &logLevel, bool &trafficLog)
{
    const std::string settings = "\\Application Settings";
    // The order matters: the Wow6432Node key is tried only when the first lookup returns false,
    // and the default folder is used only when both do.
    if (!CRegistryUtils::GetHKLMString(ProductKey(product) + settings, "baseDirectory", baseDirectory) &&
        !CRegistryUtils::GetHKLMString(ProductKey(product, "SOFTWARE\\Wow6432Node\\") + settings,
                                       "baseDirectory", baseDirectory))
        baseDirectory = DefaultBaseDirectory();

    // Set before the user key is opened, so the early return below still leaves a usable cap (10 *
    // 1048576 = 10485760 bytes) and level.
    logCapBytes = kDefaultLogMiB * kBytesPerMiB;
    logLevel = kDefaultLogLevel;
    HKEY key = nullptr;
    if (CRegistryUtils::OpenHKCUKeyToRead(key, ProductKey(product) + "\\User Settings") ==
        CRegistryUtils::EValueRead::Failed)
        return;
    int sizeMiB = CRegistryUtils::ReadInt(key, "logFileSizeMax", kDefaultLogMiB);
    // A size outside the range goes back to 10, not to the nearest bound: 0 and 100 both give 10
    // MiB. The upper bound also keeps the product within an int, as 99 MiB is 103809024 bytes.
    if (sizeMiB < 1 || sizeMiB > 99)
        sizeMiB = kDefaultLogMiB;
    logCapBytes = sizeMiB * kBytesPerMiB;
    logLevel = CRegistryUtils::ReadInt(key, "logLevel", kDefaultLogLevel);
    if (logLevel < 0 || logLevel > 4)
        logLevel = kDefaultLogLevel;
    // Worked out after the range check, so a stored level of 7 has already become 1 and turns the
    // traffic log on.
    trafficLog = logLevel == 0 || logLevel == 1;
    CRegistryUtils::CloseKey(key);
}

std::string GetLanguageCode()
{
    const std::string code = ReadLanguageText("langExt");
    // The comparison comes first, so "rtlSupport" is read only for a custom language. With support
    // off, the code keeps its stored spelling: "Custom" stays "Custom", which GetLanguageId does
    // not match.
    return ::strcasecmp(code.c_str(), "custom") == 0 && IsRtlSupported() == 1 ? "ar_custom" : code;
}

std::string GetCustomLanguageExt() { return ReadLanguageText("langCustomExt"); }

int IsRtlSupported()
{
    return ReadLanguageValue(
        [](HKEY key, int fallback) { return CRegistryUtils::ReadInt(key, "rtlSupport", fallback); }, 0);
}

int GetLanguageId()
{
    std::setlocale(LC_ALL, "");
    const std::string code = GetLanguageCode();
    const std::string custom = GetCustomLanguageExt();
    if (code == "zh_CN")
        return 2052;
    // A built-in code other than "zh_CN" ends here even if the table has a row for it: "ja" in
    // "langExt" gives 0, while "custom" with "ja" in "langCustomExt" gives 1041.
    if (code != "custom" && code != "ar_custom")
        return 0;
    // The whole code must match, case included, with no falling back from region to language:
    // "de_AT" gives 3079, but "de" has no row and gives 0.
    for (const LocaleId &row : kLocaleIds)
        if (custom == row.code)
            return row.id;
    return 0;
}
