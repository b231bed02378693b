// The service settings change: the exact document built from the modified-services mask and the
// records of the process-wide service configuration, and the failed services read from the
// server's answer.

#include "dataprotocol/ZRIModifyServices.h"

#include "ZRITestDocuments.h"
#include "connection/XMLMessageProcessor.h"
#include "core/ServiceConfig.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using zri_test::Request;
using zri_test::Wire;

namespace {

constexpr const char *kCFA = "UserCallForwardingAlwaysModifyRequest";
constexpr const char *kCFB = "UserCallForwardingBusyModifyRequest";
constexpr const char *kCFNA = "UserCallForwardingNoAnswerModifyRequest";
constexpr const char *kDND = "UserDoNotDisturbModifyRequest";
constexpr const char *kACR = "UserAnonymousCallRejectionModifyRequest";
constexpr const char *kACB = "UserAutomaticCallbackModifyRequest";
constexpr const char *kSR = "UserSimultaneousRingPersonalModifyRequest14sp4";
constexpr const char *kSRAdd = "UserSimultaneousRingPersonalAddPhoneNumberRequest";
constexpr const char *kSRModify = "UserSimultaneousRingPersonalModifyPhoneNumberRequest";
constexpr const char *kSRDelete = "UserSimultaneousRingPersonalDeletePhoneNumberRequest";
constexpr const char *kRO = "UserRemoteOfficeModifyRequest";
constexpr const char *kCallWaiting = "UserCallWaitingModifyRequest";
constexpr const char *kECLID = "UserExternalCallingLineIDDeliveryModifyRequest";
constexpr const char *kICLID = "UserInternalCallingLineIDDeliveryModifyRequest";
constexpr const char *kCLIDB = "UserCallingLineIDDeliveryBlockingModifyRequest";
constexpr const char *kTPX = "UserTarvexExpressModifyRequest";
constexpr const char *kVM = "UserVoiceMessagingUserModifyVoiceManagementRequest";
constexpr const char *kVY = "UserCalVoraAnywhereModifyRequest";
constexpr const char *kVYAdd = "UserCalVoraAnywhereAddPhoneNumberRequest";
constexpr const char *kVYModify = "UserCalVoraAnywhereModifyPhoneNumberRequest";
constexpr const char *kVYDelete = "UserCalVoraAnywhereDeletePhoneNumberRequest";
constexpr const char *kGreeting = "UserVoiceMessagingUserModifyGreetingRequest16";

// Markup of the expected documents.
std::string El(const std::string &name, const std::string &text)
{
    return text.empty() ? "<" + name + "/>" : "<" + name + ">" + text + "</" + name + ">";
}
std::string Nil(const std::string &name) { return "<" + name + " xsi:nil=\"true\"/>"; }
std::string Flag(const std::string &name, bool value) { return El(name, value ? "true" : "false"); }
// A command of user "ann" with its elements after `userId`.
std::string Cmd(const std::string &type, const std::string &elements)
{
    return zri_test::EchoCommand(type) + "<userId>ann</userId>" + elements + "</command>";
}

// Every test starts and ends with a fresh process-wide configuration.
class ZRIModifyServicesTest : public testing_support::StateRootTest {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static CServiceConfig &Config() { return *CServiceConfig::GetInstance(); }

    static void Reset()
    {
        CServiceConfig &c = Config();
        CSingleLock lock(&c.GetLock());
        c.GetCFAConfig() = {};
        c.GetCFBConfig() = {};
        c.GetCFNAConfig() = {};
        c.GetDNDConfig() = {};
        c.GetACRConfig() = {};
        c.GetACBConfig() = {};
        c.GetSRConfig() = {};
        c.GetROConfig() = {};
        c.GetCallWaitingConfig() = {};
        c.GetECLIDConfig() = {};
        c.GetICLIDConfig() = {};
        c.GetCLIDBConfig() = {};
        c.GetTPXConfig() = {};
        c.GetVMConfig() = {};
        c.GetVYConfig() = {};
        c.GetVMGreetingOnlyConfig() = {};
        c.SetModifiedMask(0);
    }

    // The document for the mask, of user `userId` in session "S-1".
    static std::string Build(std::uint32_t mask, const std::string &userId = "ann")
    {
        Config().SetModifiedMask(mask);
        CZRIModifyServices request;
        request.SetFields(userId, "17.0", "S-1");
        return Wire(request);
    }

    // Simultaneous ring numbers: one the server holds, and edits of the user.
    static void ServerNumber(const std::string &number, bool confirmation)
    {
        Config().GetSRConfig().SetPhoneNumberEntry("", number, confirmation, false);
    }
    static void EditNumber(const std::string &oldNumber, const std::string &newNumber, bool confirmation)
    {
        Config().GetSRConfig().SetPhoneNumberEntry(oldNumber, newNumber, confirmation, true);
    }

    static SVYLocation Location(const std::string &number, int changeState,
                                const std::string &description = "")
    {
        SVYLocation location(number, description, true, false, true, false, "");
        location.changeState = changeState;
        return location;
    }
};

TEST_F(ZRIModifyServicesTest, SimpleServiceCommands)
{
    {
        CSingleLock lock(&Config().GetLock());
        Config().GetCFAConfig().SetActive(true);
        Config().GetCFAConfig().SetForwardToPhoneNumber("5550100");
        Config().GetCFAConfig().SetRingSplashActive(true);
        Config().GetCFBConfig().SetForwardToPhoneNumber("5550101");
        Config().GetCFNAConfig().SetActive(true);
        Config().GetCFNAConfig().SetNumberOfRings("");
        Config().GetDNDConfig().SetRingSplash(true);
        Config().GetROConfig().SetActive(true);
        Config().GetACBConfig().SetActive(true);
        Config().GetICLIDConfig().SetActive(true);
    }
    struct Case {
        std::uint32_t bit;
        std::string command;
    };
    const Case cases[] = {
        {SERVICE_MODIFIED_CFA, Cmd(kCFA, Flag("isActive", true) + El("forwardToPhoneNumber", "5550100") +
                                             Flag("isRingSplashActive", true))},
        {SERVICE_MODIFIED_CFB, Cmd(kCFB, Flag("isActive", false) + El("forwardToPhoneNumber", "5550101"))},
        // An empty number is nil; an empty number of rings is written as it stands.
        {SERVICE_MODIFIED_CFNA,
         Cmd(kCFNA, Flag("isActive", true) + Nil("forwardToPhoneNumber") + El("numberOfRings", ""))},
        {SERVICE_MODIFIED_DND, Cmd(kDND, Flag("isActive", false) + Flag("ringSplash", true))},
        {SERVICE_MODIFIED_RO, Cmd(kRO, Flag("isActive", true) + Nil("remoteOfficePhoneNumber"))},
        {SERVICE_MODIFIED_ACR, Cmd(kACR, Flag("isActive", false))},
        {SERVICE_MODIFIED_ACB, Cmd(kACB, Flag("isActive", true))},
        {SERVICE_MODIFIED_CALL_WAITING, Cmd(kCallWaiting, Flag("isActive", false))},
        {SERVICE_MODIFIED_ECLID, Cmd(kECLID, Flag("isActive", false))},
        {SERVICE_MODIFIED_ICLID, Cmd(kICLID, Flag("isActive", true))},
        {SERVICE_MODIFIED_CLIDB, Cmd(kCLIDB, Flag("isActive", false))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Build(c.bit), Request("S-1", c.command)) << std::hex << c.bit;
}

TEST_F(ZRIModifyServicesTest, CommandsFollowTheServiceTableNotTheBits)
{
    const std::uint32_t every = SERVICE_MODIFIED_VM_GREETING_ONLY | SERVICE_MODIFIED_VY |
                                SERVICE_MODIFIED_VM | SERVICE_MODIFIED_TPX | SERVICE_MODIFIED_CLIDB |
                                SERVICE_MODIFIED_ICLID | SERVICE_MODIFIED_ECLID |
                                SERVICE_MODIFIED_CALL_WAITING | SERVICE_MODIFIED_RO | SERVICE_MODIFIED_SR |
                                SERVICE_MODIFIED_ACB | SERVICE_MODIFIED_ACR | SERVICE_MODIFIED_DND |
                                SERVICE_MODIFIED_CFNA | SERVICE_MODIFIED_CFB | SERVICE_MODIFIED_CFA;
    EXPECT_EQ(zri_test::CommandTypes(Build(every)),
              (std::vector<std::string>{kCFA, kCFB, kCFNA, kDND, kACR, kACB, kSR, kRO, kCallWaiting, kECLID,
                                        kICLID, kCLIDB, kTPX, kVM, kVY, kGreeting}));

    // Anonymous call rejection (0x2000) before automatic callback (0x4000) though its bit is lower,
    // remote office (0x20) after simultaneous ring (0x800), blocking (0x8000) after both
    // deliveries (0x20000, 0x40000).
    EXPECT_EQ(zri_test::CommandTypes(Build(SERVICE_MODIFIED_ACB | SERVICE_MODIFIED_ACR | SERVICE_MODIFIED_RO |
                                           SERVICE_MODIFIED_SR | SERVICE_MODIFIED_CLIDB |
                                           SERVICE_MODIFIED_ECLID | SERVICE_MODIFIED_ICLID)),
              (std::vector<std::string>{kACR, kACB, kSR, kRO, kECLID, kICLID, kCLIDB}));
}

TEST_F(ZRIModifyServicesTest, HeaderValues)
{
    // No user id: no `userId` in any command.
    const std::string anonymous = Build(SERVICE_MODIFIED_ACR | SERVICE_MODIFIED_CALL_WAITING, "");
    EXPECT_EQ(anonymous, Request("S-1", zri_test::EchoCommand(kACR) + Flag("isActive", false) + "</command>" +
                                            zri_test::EchoCommand(kCallWaiting) + Flag("isActive", false) +
                                            "</command>"));

    // The manager hands on the user id, the process-wide server version and its session id.
    CZRIManager manager;
    manager.SetSessionId("127,0,0,1,7");
    manager.SetServerVersion("14.0", false);
    Config().SetModifiedMask(SERVICE_MODIFIED_ACB);
    CZRIModifyServices request;
    ASSERT_TRUE(manager.PrepareModifyServicesRequest(request, "ann"));
    EXPECT_EQ(request.GetVersion(), "14.0");
    EXPECT_EQ(Wire(request), Request("127,0,0,1,7", Cmd(kACB, Flag("isActive", false))));
    SetServerVersionValue("");
}

TEST_F(ZRIModifyServicesTest, BitsWithoutACommandLeaveTheBarePendingCommand)
{
    // Profile bits without the express bit, and the bits never set.
    EXPECT_EQ(Build(SERVICE_MODIFIED_TPX_IN_OFFICE | SERVICE_MODIFIED_TPX_BUSY | 0x1 | 0x10000 | 0x800000),
              Request("S-1", "<command/>"));
    EXPECT_EQ(Build(0), Request("S-1", "<command/>"));
}

// ---- Simultaneous ring ----------------------------------------------------------------------

std::string SRSettings(bool active, bool ringForAll)
{
    return Cmd(kSR, Flag("isActive", active) + El("incomingCalls", ringForAll ? "Ring for all Incoming Calls"
                                                                              : "Do not Ring if on a Call"));
}
std::string SRNumber(const char *type, const std::string &number, bool confirmation)
{
    return Cmd(type, El("phoneNumber", number) + Flag("answerConfirmationRequired", confirmation));
}
std::string SRDelete(const std::string &number) { return Cmd(kSRDelete, El("phoneNumber", number)); }

TEST_F(ZRIModifyServicesTest, SwitchedOnTheNumbersGoFirst)
{
    CSingleLock lock(&Config().GetLock());
    Config().GetSRConfig().SetActive(true);
    Config().GetSRConfig().SetIncomingCallsMode(true);
    EditNumber("", "5551", true);
    EXPECT_EQ(Build(SERVICE_MODIFIED_SR),
              Request("S-1", SRNumber(kSRAdd, "5551", true) + SRSettings(true, true)));
}

TEST_F(ZRIModifyServicesTest, SwitchedOffTheNumbersGoAfter)
{
    CSingleLock lock(&Config().GetLock());
    ServerNumber("5552", false);
    EditNumber("5552", "", false);
    EXPECT_EQ(Build(SERVICE_MODIFIED_SR | SERVICE_MODIFIED_SR_LIST),
              Request("S-1", SRSettings(false, false) + SRDelete("5552")));
}

TEST_F(ZRIModifyServicesTest, ListOnlyCheckBoxesThenAdditionsThenDeletions)
{
    CSingleLock lock(&Config().GetLock());
    Config().GetSRConfig().SetActive(true);
    ServerNumber("5551", false);
    ServerNumber("5552", false);
    ServerNumber("5553", true);
    ServerNumber("5554", true);
    EditNumber("5552", "5559", true);  // edited: the new number is added, the old one deleted
    EditNumber("5553", "5553", false); // the check box alone
    EditNumber("", "5560", false);     // new
    EditNumber("5554", "5554", true);  // unchanged
    EditNumber("5551", "", false);     // deleted
    EXPECT_EQ(Build(SERVICE_MODIFIED_SR_LIST),
              Request("S-1", SRNumber(kSRModify, "5553", false) + SRNumber(kSRAdd, "5559", true) +
                                 SRNumber(kSRAdd, "5560", false) + SRDelete("5551") + SRDelete("5552")));
}

TEST_F(ZRIModifyServicesTest, EmptyRingListSendsNoListElement)
{
    // Nothing to add to or take from the list: the settings command alone, the document's
    // first command, `userId` first.
    Config().GetSRConfig().SetActive(true);
    EXPECT_EQ(Build(SERVICE_MODIFIED_SR), Request("S-1", SRSettings(true, false)));
    Config().GetSRConfig().SetActive(false);
    EXPECT_EQ(Build(SERVICE_MODIFIED_SR), Request("S-1", SRSettings(false, false)));
    // The list alone: no command of its own, and nothing strays into the next one.
    EXPECT_EQ(Build(SERVICE_MODIFIED_SR_LIST | SERVICE_MODIFIED_RO),
              Request("S-1", Cmd(kRO, Flag("isActive", false) + Nil("remoteOfficePhoneNumber"))));
    EXPECT_EQ(Build(SERVICE_MODIFIED_SR_LIST), Request("S-1", "<command/>"));
}

// ---- Anywhere -------------------------------------------------------------------------------

TEST_F(ZRIModifyServicesTest, AnywhereSettingsAlwaysLocationsInNumberOrder)
{
    {
        CSingleLock lock(&Config().GetLock());
        CServiceVYConfig &vy = Config().GetVYConfig();
        vy.SetActive(true);
        SVYLocation modified = Location("5559", SVYLocation::MODIFIED, "Car");
        modified.newPhoneNumber = "5570";
        modified.outboundAlternateNumber = "5580";
        vy.AddLocation("5559", modified);
        vy.AddLocation("5555", Location("5555", SVYLocation::DELETED, "Old"));
        vy.AddLocation("5550", Location("5550", SVYLocation::ADDED, "Home"));
        vy.AddLocation("5540", Location("5540", SVYLocation::UNCHANGED, "Desk"));
        vy.AddLocation("", Location("", SVYLocation::ADDED, "Blank"));
    }
    const std::string settings = Cmd(kVY, Flag("alertAllLocationsForClickToDialCalls", true));
    const std::string flags = Flag("calvoraCallControl", false) + Flag("useDiversionInhibitor", false) +
                              Flag("answerConfirmationRequired", true);
    EXPECT_EQ(Build(SERVICE_MODIFIED_VY),
              Request("S-1", settings +
                                 Cmd(kVYAdd, El("phoneNumber", "5550") + El("description", "Home") +
                                                 Flag("isActive", true) + flags) +
                                 Cmd(kVYDelete, El("phoneNumber", "5555")) +
                                 Cmd(kVYModify, El("phoneNumber", "5559") + El("newPhoneNumber", "5570") +
                                                    El("description", "Car") + Flag("isActive", true) +
                                                    El("outboundAlternateNumber", "5580") + flags)));

    // The changes were committed while the document was built: the modified location is filed
    // under its new number, the deleted one is gone, and a second build sends the settings alone.
    {
        CSingleLock lock(&Config().GetLock());
        const CServiceVYConfig::LocationMap locations = Config().GetVYConfig().GetLocations();
        std::vector<std::string> numbers;
        for (const auto &[number, location] : locations) {
            numbers.push_back(number);
            EXPECT_EQ(location.changeState, SVYLocation::UNCHANGED) << number;
        }
        EXPECT_EQ(numbers, (std::vector<std::string>{"", "5540", "5550", "5570"}));
    }
    EXPECT_EQ(Build(SERVICE_MODIFIED_VY), Request("S-1", settings));
}

TEST_F(ZRIModifyServicesTest, AnywhereOptionalValuesAndUnchangedTable)
{
    {
        CSingleLock lock(&Config().GetLock());
        Config().GetVYConfig().AddLocation("5559", Location("5559", SVYLocation::MODIFIED));
    }
    EXPECT_EQ(Build(SERVICE_MODIFIED_VY),
              Request("S-1", Cmd(kVY, Flag("alertAllLocationsForClickToDialCalls", false)) +
                                 Cmd(kVYModify, El("phoneNumber", "5559") + Flag("isActive", true) +
                                                    Flag("calvoraCallControl", false) +
                                                    Flag("useDiversionInhibitor", false) +
                                                    Flag("answerConfirmationRequired", true))));
}

// ---- Express profiles -----------------------------------------------------------------------

TEST_F(ZRIModifyServicesTest, SelectedProfile)
{
    const std::pair<int, std::string> cases[] = {
        {0, Nil("profile")},
        {1, El("profile", "Available In Office")},
        {2, El("profile", "Available Out Of Office")},
        {3, El("profile", "Busy")},
        {4, El("profile", "Unavailable")},
        {5, ""},
        {-1, ""},
    };
    for (const auto &[profile, element] : cases) {
        Config().GetTPXConfig().SetSelectedProfile(profile);
        EXPECT_EQ(Build(SERVICE_MODIFIED_TPX), Request("S-1", Cmd(kTPX, element))) << profile;
    }
}

TEST_F(ZRIModifyServicesTest, ProfileGroupsInFixedOrder)
{
    {
        CSingleLock lock(&Config().GetLock());
        CServiceTPXConfig &tpx = Config().GetTPXConfig();
        tpx.SetSelectedProfile(CServiceTPXConfig::PROFILE_BUSY);
        CServiceTPXInOfficeConfig &inOffice = tpx.GetInOfficeConfig();
        inOffice.SetAdditionalPhoneNumberToRing("5551");
        inOffice.SetBusySettingAction(1);
        inOffice.SetNoAnswerSettingAction(1);
        inOffice.SetNoAnswerForwardingPhoneNumber("5552");
        CServiceTPXOutOfOfficeConfig &outOfOffice = tpx.GetOutOfOfficeConfig();
        outOfOffice.SetIncomingCallsForwardingPhoneNumber("5553");
        outOfOffice.SetSendEmail(true);
        CServiceTPXBusyConfig &busy = tpx.GetBusyConfig();
        busy.SetSendCallsToVoiceMailExceptExcludedNumbers(true);
        busy.SetExcludedPhoneNumber01("5554");
        busy.SetSendEmail(true);
        busy.SetEmailAddress("ann@example.com");
        CServiceTPXUnavailableConfig &unavailable = tpx.GetUnavailableConfig();
        unavailable.SetExcludedPhoneNumber03("5555");
        unavailable.SetForwardExcludedNumbersTo("5556");
        unavailable.SetVoiceMailGreeting(1);
    }
    const std::string inOffice = "<availableInOffice>" + El("additionalPhoneNumberToRing", "5551") +
                                 "<busySetting>" + El("action", "Forward") + Nil("forwardingPhoneNumber") +
                                 "</busySetting><noAnswerSetting>" + El("action", "Forward") +
                                 El("forwardingPhoneNumber", "5552") +
                                 "</noAnswerSetting></availableInOffice>";
    const std::string outOfOffice =
        "<availableOutOfOffice><incomingCalls>" + El("action", "Transfer To Voice Mail") +
        El("forwardingPhoneNumber", "5553") + "</incomingCalls><incomingCallNotify>" +
        Flag("sendEmail", true) + Nil("emailAddress") + "</incomingCallNotify></availableOutOfOffice>";
    const std::string busy =
        "<busy><incomingCalls>" + Flag("sendCallsToVoiceMailExceptExcludedNumbers", true) +
        El("excludedPhoneNumber01", "5554") + Nil("excludedPhoneNumber02") + Nil("excludedPhoneNumber03") +
        Nil("forwardExcludedNumbersTo") + "</incomingCalls><voiceMailNotify>" + Flag("sendEmail", true) +
        El("emailAddress", "ann@example.com") + "</voiceMailNotify></busy>";
    const std::string unavailable =
        "<unavailable><incomingCalls>" + Flag("sendCallsToVoiceMailExceptExcludedNumbers", false) +
        Nil("excludedPhoneNumber01") + Nil("excludedPhoneNumber02") + El("excludedPhoneNumber03", "5555") +
        El("forwardExcludedNumbersTo", "5556") + "</incomingCalls>" + El("voiceMailGreeting", "Unavailable") +
        "</unavailable>";
    const std::string profile = El("profile", "Busy");

    struct Case {
        std::uint32_t profileBits;
        std::string groups;
    };
    const Case cases[] = {
        {0, ""},
        {SERVICE_MODIFIED_TPX_BUSY | SERVICE_MODIFIED_TPX_IN_OFFICE, inOffice + busy},
        {SERVICE_MODIFIED_TPX_UNAVAILABLE | SERVICE_MODIFIED_TPX_BUSY | SERVICE_MODIFIED_TPX_OUT_OF_OFFICE |
             SERVICE_MODIFIED_TPX_IN_OFFICE,
         inOffice + outOfOffice + busy + unavailable},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Build(SERVICE_MODIFIED_TPX | c.profileBits), Request("S-1", Cmd(kTPX, profile + c.groups)))
            << std::hex << c.profileBits;
}

TEST_F(ZRIModifyServicesTest, ActionsAndGreetingsOutsideTheirTextsAreLeftOut)
{
    {
        CSingleLock lock(&Config().GetLock());
        CServiceTPXConfig &tpx = Config().GetTPXConfig();
        tpx.SetSelectedProfile(CServiceTPXConfig::PROFILE_UNAVAILABLE);
        tpx.GetInOfficeConfig().SetBusySettingAction(-1);
        tpx.GetUnavailableConfig().SetVoiceMailGreeting(0);
    }
    const std::string document =
        Build(SERVICE_MODIFIED_TPX | SERVICE_MODIFIED_TPX_IN_OFFICE | SERVICE_MODIFIED_TPX_UNAVAILABLE);
    EXPECT_NE(document.find("<busySetting>" + Nil("forwardingPhoneNumber") +
                            "</busySetting><noAnswerSetting>" + El("action", "Transfer To Voice Mail")),
              std::string::npos)
        << document;
    EXPECT_NE(document.find(El("voiceMailGreeting", "No Answer") + "</unavailable>"), std::string::npos)
        << document;
}

// ---- Voice messaging ------------------------------------------------------------------------

TEST_F(ZRIModifyServicesTest, VoiceManagementProcessing)
{
    {
        CSingleLock lock(&Config().GetLock());
        CServiceVMConfig &vm = Config().GetVMConfig();
        vm.SetActive(true);
        vm.SetVoiceMessageDeliveryEmailAddress("ann@example.com");
        vm.SetUsePhoneMessageWaitingIndicator(true);
        vm.SetSendVoiceMessageNotifyEmail(true);
        vm.SetTransferOnZeroToPhoneNumber(true);
        vm.SetTransferPhoneNumber("5550");
        vm.SetBusyRedirectToVoiceMail(true);
    }
    // Empty notify and copy addresses are nil; their flags are still written.
    const std::string rest =
        El("voiceMessageDeliveryEmailAddress", "ann@example.com") +
        Flag("usePhoneMessageWaitingIndicator", true) + Flag("sendVoiceMessageNotifyEmail", true) +
        Nil("voiceMessageNotifyEmailAddress") + Flag("sendCarbonCopyVoiceMessage", false) +
        Nil("voiceMessageCarbonCopyEmailAddress") + Flag("transferOnZeroToPhoneNumber", true) +
        El("transferPhoneNumber", "5550") + Flag("alwaysRedirectToVoiceMail", false) +
        Flag("busyRedirectToVoiceMail", true) + Flag("noAnswerRedirectToVoiceMail", false);

    // Neither choice made: no `processing`.
    EXPECT_EQ(Build(SERVICE_MODIFIED_VM), Request("S-1", Cmd(kVM, Flag("isActive", true) + rest)));
    Config().GetVMConfig().SetUnifiedMessaging(true);
    EXPECT_EQ(Build(SERVICE_MODIFIED_VM),
              Request("S-1", Cmd(kVM, Flag("isActive", true) +
                                          El("processing", "Unified Voice and Email Messaging") + rest)));
    Config().GetVMConfig().SetDeliverToEmailOnly(true);
    EXPECT_EQ(Build(SERVICE_MODIFIED_VM),
              Request("S-1", Cmd(kVM, Flag("isActive", true) +
                                          El("processing", "Deliver To Email Address Only") + rest)));
}

TEST_F(ZRIModifyServicesTest, GreetingOnly)
{
    struct Case {
        int action;
        std::string destination, elements;
    };
    const Case cases[] = {
        {0, "", ""},
        {1, "", El("disableMessageDepositAction", "Disconnect")},
        {2, "5550",
         El("disableMessageDepositAction", "Forward") + El("greetingOnlyForwardDestination", "5550")},
        {3, "5550", El("greetingOnlyForwardDestination", "5550")},
    };
    for (const Case &c : cases) {
        CServiceVMGreetingOnlyConfig &greeting = Config().GetVMGreetingOnlyConfig();
        greeting.SetDisableMessageDeposit(true);
        greeting.SetDisableMessageDepositAction(c.action);
        greeting.SetForwardDestination(c.destination);
        EXPECT_EQ(Build(SERVICE_MODIFIED_VM_GREETING_ONLY),
                  Request("S-1", Cmd(kGreeting, Flag("disableMessageDeposit", true) + c.elements)))
            << c.action;
    }
}

TEST_F(ZRIModifyServicesTest, VoiceMessagingAroundAnywhere)
{
    Config().GetVYConfig().AddLocation("5550", Location("5550", SVYLocation::DELETED));
    EXPECT_EQ(zri_test::CommandTypes(
                  Build(SERVICE_MODIFIED_VM_GREETING_ONLY | SERVICE_MODIFIED_VY | SERVICE_MODIFIED_VM)),
              (std::vector<std::string>{kVM, kVY, kVYDelete, kGreeting}));
}

// ---- The answer -----------------------------------------------------------------------------

// An answer document of the commands given.
std::string Answer(const std::string &commands)
{
    return std::string(zri_test::kDeclaration) +
           "<QuorvelDocument protocol=\"ZRI\" xmlns=\"C\" xmlns:c=\"C\" " + "xmlns:xsi=\"" + zri_test::kXsi +
           "\"><sessionId xmlns=\"\">S-1</sessionId>" + commands + "</QuorvelDocument>";
}
std::string Success(const std::string &echo)
{
    return "<command xmlns=\"\" xsi:type=\"c:SuccessResponse\" echo=\"" + echo + "\"/>";
}
std::string Failure(const std::string &echo, const std::string &summary,
                    const std::string &type = "c:ErrorResponse")
{
    return "<command xmlns=\"\" xsi:type=\"" + type + "\" echo=\"" + echo + "\" type=\"Error\">" +
           El("summary", summary) + El("summaryEnglish", summary) + "</command>";
}

SServiceFlags Failed(const std::string &answer)
{
    CZRIModifyServices message;
    EXPECT_TRUE(zri_test::Parse(message, answer));
    return message.GetFailedServices();
}

std::vector<int> Positions(const SServiceFlags &flags)
{
    std::vector<int> positions;
    for (std::size_t i = 0; i < SServiceFlags::SERVICE_COUNT; ++i)
        if (flags[i])
            positions.push_back(static_cast<int>(i));
    return positions;
}

TEST_F(ZRIModifyServicesTest, AnswerFlagsEveryFailedServiceKeepsTheFirstSummary)
{
    const SServiceFlags flags =
        Failed(Answer(Success(kCFA) + Failure(kDND, "[Error 4008] Invalid value") + Success(kRO) +
                      Failure(kVYAdd, "[Error 4410] Number in use") + Failure(kSRDelete, "")));
    EXPECT_EQ(Positions(flags), (std::vector<int>{SERVICE_INDEX_DND, SERVICE_INDEX_SR, SERVICE_INDEX_VY}));
    EXPECT_EQ(flags.errorSummary, "Invalid value");

    // Success alone: nothing failed.
    const SServiceFlags none = Failed(Answer(Success(kCFA) + Success(kSR)));
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_EQ(none.errorSummary, "");
}

TEST_F(ZRIModifyServicesTest, OneFailedCommand)
{
    struct Case {
        std::string command;
        std::vector<int> positions;
        std::string summary;
    };
    const Case cases[] = {
        {Failure(kCFA, "[Error 4008] Bad number"), {SERVICE_INDEX_CFA}, "Bad number"},
        // The echo in any letter case; every request of a service maps to its position.
        {Failure("usercallforwardingalwaysmodifyREQUEST", "x"), {SERVICE_INDEX_CFA}, "x"},
        {Failure(kSRModify, "x"), {SERVICE_INDEX_SR}, "x"},
        {Failure(kVYDelete, "x"), {SERVICE_INDEX_VY}, "x"},
        {Failure(kGreeting, "x"), {SERVICE_INDEX_VM_GREETING}, "x"},
        {Failure(kCLIDB, "x"), {SERVICE_INDEX_CLIDB}, "x"},
        // An echo of no service still gives its summary.
        {Failure("PasswordModifyRequest", "[Error 1] Other"), {}, "Other"},
        // A summary without the prefix is kept whole; text before the prefix stays.
        {Failure(kACB, "Service not assigned"), {SERVICE_INDEX_ACB}, "Service not assigned"},
        {Failure(kACB, "[Error 4000 no closing bracket"),
         {SERVICE_INDEX_ACB},
         "[Error 4000 no closing bracket"},
        {Failure(kACB, "Failed: [Error 17] busy"), {SERVICE_INDEX_ACB}, "Failed: busy"},
        {Failure(kACB, "[Error 17]"), {SERVICE_INDEX_ACB}, ""},
        // Only the exact error type fails a service.
        {Failure(kACB, "x", "c:errorresponse"), {}, ""},
        {Failure(kACB, "x", ""), {}, ""},
        {"<command xmlns=\"\" echo=\"" + std::string(kACB) +
             "\"><summaryEnglish>x</summaryEnglish></command>",
         {},
         ""},
        // The summary is the command's own child, not a deeper one.
        {"<command xmlns=\"\" xsi:type=\"c:ErrorResponse\" echo=\"" + std::string(kACB) +
             "\"><detail><summaryEnglish>deep</summaryEnglish></detail></command>",
         {SERVICE_INDEX_ACB},
         ""},
    };
    for (const Case &c : cases) {
        const SServiceFlags flags = Failed(Answer(c.command));
        EXPECT_EQ(Positions(flags), c.positions) << c.command;
        EXPECT_EQ(flags.errorSummary, c.summary) << c.command;
    }
}

TEST_F(ZRIModifyServicesTest, AnEmptySummaryLeavesRoomForTheNextOne)
{
    const SServiceFlags flags = Failed(Answer(Failure(kCFA, "") + Failure(kCFB, "[Error 2] second")));
    EXPECT_EQ(Positions(flags), (std::vector<int>{SERVICE_INDEX_CFA, SERVICE_INDEX_CFB}));
    EXPECT_EQ(flags.errorSummary, "second");
}

TEST_F(ZRIModifyServicesTest, TheFactoryMakesTheAnswerForTheServiceController)
{
    CZRIManager manager; // joins the answer classes to the factory
    // The answer's first command decides the class; a simultaneous ring number goes first when
    // the change switches the service on.
    struct Case {
        std::string first;
        std::vector<int> failed;
    };
    const Case cases[] = {
        {Success(kDND), {SERVICE_INDEX_RO}},
        {Failure(kDND, "[Error 4008] Invalid value"), {SERVICE_INDEX_DND, SERVICE_INDEX_RO}},
        {Success(kSRAdd), {SERVICE_INDEX_RO}},
        {Failure(kSRAdd, "[Error 4008] Invalid value"), {SERVICE_INDEX_RO, SERVICE_INDEX_SR}},
    };
    for (const Case &c : cases) {
        XmlDocument document = XmlDocument::Create();
        ASSERT_TRUE(document.loadXML(Answer(c.first + Failure(kRO, "[Error 9] later"))));
        document.setSelectionNamespaces(std::string("xmlns:QRVL='C' xmlns:xsi='") + zri_test::kXsi + "'");
        std::unique_ptr<CGenericMessage> message =
            XMLMessageProcessor::CreateZRIMessage(document, &CXMLMessage::ParseXML);
        ASSERT_NE(message, nullptr) << c.first;
        EXPECT_EQ(message->GetCommandName(), "CZRIModifyServices");
        EXPECT_EQ(message->GetMessageType(), 2);
        auto *answer = dynamic_cast<CZRIModifyServices *>(message.get());
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(Positions(answer->GetFailedServices()), c.failed) << c.first;
    }
}

} // namespace
