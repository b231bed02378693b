// Each received KTP class on its own, as the message factory creates it: the command name it
// answers to, the category it is dispatched by, and a parse of a document without its elements.

#include "connection/KTPCallControlInfoMsg.h"
#include "connection/KTPCallUpdateMessage.h"
#include "connection/KTPProfileUpdateMessage.h"
#include "connection/KTPRegisterResponse.h"
#include "connection/KTPResponseAuthentication.h"
#include "connection/KTPSessionUpdateMessage.h"
#include "connection/KTPUnRegisterMessage.h"

#include "KTPTestDocuments.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class KTPReceivedMessagesTest : public testing_support::StateRootTest {};

TEST_F(KTPReceivedMessagesTest, ConstructedWithNameAndCategoryAndParseable)
{
    struct Case {
        std::unique_ptr<CKTPXMLMessage> message;
        const char *name;
        int category;
    };
    Case cases[] = {
        {std::make_unique<CKTPResponseAuthentication>(), "responseAuthentication", 0},
        {std::make_unique<CKTPRegisterResponse>(), "registerResponse", 0},
        {std::make_unique<CKTPUnRegisterMessage>(), "unRegister", 0},
        {std::make_unique<CKTPSessionUpdateMessage>(), "sessionUpdate", 1},
        {std::make_unique<CKTPCallControlInfoMsg>(), "callControlInfo", 1},
        {std::make_unique<CKTPCallUpdateMessage>(), "callUpdate", 1},
        {std::make_unique<CKTPProfileUpdateMessage>(), "profileUpdate", 1},
    };
    for (Case &c : cases) {
        EXPECT_EQ(c.message->GetCommandName(), c.name);
        EXPECT_EQ(c.message->GetMessageType(), c.category) << c.name;
        EXPECT_EQ(c.message->GetProtocol(), "KTP") << c.name;
        EXPECT_TRUE(ktp_test::Parse(*c.message, ktp_test::Received(c.name, "<user/>"))) << c.name;
    }
}

} // namespace
