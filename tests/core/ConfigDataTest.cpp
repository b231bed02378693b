/*
 * Guards the copying of a settings record against a field that is left out. MakeFilledConfigData
 * sets the fields, ConfigDataFieldsOf turns a record into a list of named values, and
 * ExpectCopiesEveryField takes both to compare copies with their source. A second test pins what a
 * newly built record holds.
 */
#include "core/ConfigData.h"
#include "tests/core/RecordFields.h"

#include <gtest/gtest.h>

namespace {

// A field takes part in the copy check only if it is listed here, so a new field of CConfigData
// needs a line in this chain and a value in MakeFilledConfigData.
std::vector<std::string> ConfigDataFieldsOf(const CConfigData &data)
{
    record_fields::CFieldList list;
    list.Add("retryInterval", data.GetRetryInterval())
        .Add("loginInterval", data.GetLoginInterval())
        .Add("loginTimeout", data.GetLoginTimeout())
        .Add("serviceInterval", data.GetServiceInterval())
        .Add("HTMLInterval", data.GetHTMLInterval())
        .Add("spPath", data.GetSpPath())
        .Add("spPort", data.GetSpPort())
        .Add("langExt", data.GetLangExt())
        .Add("backColor", data.GetBackColor())
        .Add("baseDirectory", data.GetBaseDirectory())
        .Add("keepAlive", data.GetKeepAlive())
        .Add("logoText", data.GetLogoText())
        .Add("logoToolTip", data.GetLogoToolTip())
        .Add("logFileSizeMax", data.GetLogFileSizeMax())
        .Add("logLevel", data.GetLogLevel())
        .Add("revision", data.GetRevision())
        .Add("version", data.GetVersion())
        .Add("friendlyVersion", data.GetFriendlyVersion())
        .Add("updateURL", data.GetUpdateURL())
        .Add("installUpdaterPath", data.GetInstallUpdaterPath())
        .Add("autoAnswerLA", data.GetAutoAnswerLA())
        .Add("groupDirectoryOnly", data.GetGroupDirectoryOnly());
    return list.Fields();
}

// Texts are non-empty and flags true, since the constructor test finds empty texts and false flags
// in a new record: a field the copy skipped would otherwise look the same.
CConfigData MakeFilledConfigData()
{
    CConfigData data;
    data.SetRetryInterval(15000);
    data.SetLoginInterval(12000);
    data.SetLoginTimeout(11000);
    data.SetServiceInterval(2000);
    data.SetHTMLInterval(500);
    data.SetSpPath("/opt/qx/bin/QX_Vistrel_Enterprise_SP");
    data.SetSpPort("3674");
    data.SetLangExt("de_DE");
    data.SetBackColor(0xFFFFFF);
    data.SetBaseDirectory("/opt/qx");
    data.SetKeepAlive(60000);
    data.SetLogoText("Example");
    data.SetLogoToolTip("Visit example");
    data.SetLogFileSizeMax(10);
    data.SetLogLevel(1);
    data.SetRevision(7);
    data.SetVersion("20.0.29");
    data.SetFriendlyVersion("20 SP1");
    data.SetUpdateURL("https://updates.example.test/update.xml");
    data.SetInstallUpdaterPath("/opt/qx/bin/updater");
    data.SetAutoAnswerLA(true);
    data.SetGroupDirectoryOnly(true);
    return data;
}

} // namespace

TEST(ConfigDataTest, CopyAndAssignmentCopyEveryField)
{
    // The function itself is passed, so the helper can list the fields of each record it compares.
    record_fields::ExpectCopiesEveryField(MakeFilledConfigData(), ConfigDataFieldsOf);
}

TEST(ConfigDataTest, ConstructorLeavesTextsEmptyAndFlagsOff)
{
    const CConfigData data;
    EXPECT_EQ(data.GetVersion(), "");
    EXPECT_EQ(data.GetSpPort(), "");
    EXPECT_FALSE(data.GetGroupDirectoryOnly());
    EXPECT_FALSE(data.GetAutoAnswerLA());
}
