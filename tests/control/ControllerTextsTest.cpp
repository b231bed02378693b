/*
 * Compares two text builders with their exact wording: the message for services that could not be
 * configured and the caret-joined call log texts. The first check runs over a table, where one
 * helper turns a row's service indexes into flags and another builds the expected sentence around
 * the service's name. A change of wording in either builder, even of a space, has to be repeated
 * here.
 */
#include "control/ControllerTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Relies on a default-constructed SServiceFlags having nothing set, so an empty list stands for no
// failure at all.
SServiceFlags Failed(const std::vector<EServiceIndex> &services)
{
    SServiceFlags flags;
    for (const EServiceIndex service : services)
        flags[service] = true;
    return flags;
}

std::string ErrorText(const char *service)
{
    return std::string("There was an error configuring your ") + service + " service.";
}

TEST(FormatServiceErrorTest, OneRefusedServiceNamesItAndMoreGiveTheGeneralText)
{
    const std::string multiple =
        "There were multiple errors while configuring services.  Please review log files for details.";
    struct SCase {
        std::vector<EServiceIndex> failed;
        std::string text;
    };
    // No flag gives an empty text, one flag gives the sentence with that service's name, and two
    // or three give the general text, which names none of them.
    const std::vector<SCase> cases = {
        {{}, ""},
        {{SERVICE_INDEX_CFA}, ErrorText("Call Forwadring Always")},
        {{SERVICE_INDEX_CFB}, ErrorText("Call Forwadring Busy")},
        {{SERVICE_INDEX_CFNA}, ErrorText("Call Forwadring No Answer")},
        {{SERVICE_INDEX_DND}, ErrorText("Do Not Disturb")},
        {{SERVICE_INDEX_ACB}, ErrorText("Automatic Callback")},
        {{SERVICE_INDEX_ECLID}, ErrorText("External Calling Line ID Delivery")},
        {{SERVICE_INDEX_ICLID}, ErrorText("Internal Calling Line ID Delivery")},
        {{SERVICE_INDEX_ACR}, ErrorText("Anonymous Call Rejection")},
        {{SERVICE_INDEX_CLIDB}, ErrorText("Calling Line ID Delivery Blocking")},
        {{SERVICE_INDEX_TPX}, ErrorText("Tarvex Express")},
        {{SERVICE_INDEX_RO}, ErrorText("Remote Office")},
        {{SERVICE_INDEX_CALL_WAITING}, ErrorText("Call Waiting")},
        {{SERVICE_INDEX_VM}, ErrorText("Voice Messaging")},
        {{SERVICE_INDEX_SR}, ErrorText("Simultaneous Ringing")},
        {{SERVICE_INDEX_VY}, ErrorText("CalVora Anywhere")},
        {{SERVICE_INDEX_VM_GREETING}, ErrorText("Voice Messaging Greeting Only Mailbox")},
        {{SERVICE_INDEX_CFA, SERVICE_INDEX_VM_GREETING}, multiple},
        {{SERVICE_INDEX_DND, SERVICE_INDEX_ACB, SERVICE_INDEX_SR}, multiple},
    };
    for (const SCase &c : cases) {
        // Adds the row's indexes to a failure message, since the loop runs the same expectation
        // for each row.
        SCOPED_TRACE(::testing::PrintToString(c.failed));
        EXPECT_EQ(FormatServiceError(Failed(c.failed)), c.text);
    }
}

TEST(CallLogsLocalizedTextTest, JoinsTheSevenTextsInOrder)
{
    // The literals join into one string, so a caret that ends a line separates two texts.
    EXPECT_EQ(GetCallLogsLocalizedText(),
              "Clear^Clear All^CalVora Vistrel - Enterprise^"
              "This will clear selected call logs. Are you sure you want to continue?^"
              "This will clear all call logs. Are you sure you want to continue?^Yes^No");
}

} // namespace
