// Answers whose parse fails show "Exception Caught in ..." through the message-box presenter and
// are still handed on with what the parse had read.

#include "dataprotocol/ZRIPasswordModifyResponse.h"
#include "dataprotocol/ZRIUserGetLoginInfoResponse.h"

#include "ZRITestDocuments.h"
#include "platform/ui/ScriptedMessageBoxPresenter.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <memory>

using zri_test::Parse;
using zri_test::Received;

namespace {

// A received message whose element lookups raise as a broken DOM would.
template <typename Message> class Failing : public Message {
public:
    bool FindElement(const char *, std::string *, const char *, std::string *, bool *) override
    {
        throw XmlError(E_FAIL, "broken document");
    }
};

class ZRIParseFailureTest : public testing_support::StateRootTest {};

TEST_F(ZRIParseFailureTest, ShownInABoxAndStillHandedOn)
{
    struct Case {
        std::unique_ptr<CZRIXMLMessage> message;
        const char *text;
    };
    Case cases[] = {
        {std::make_unique<Failing<CZRIUserGetLoginInfoResponse>>(),
         "Exception Caught in CZRIUserGetLoginInfoResponse"},
        {std::make_unique<Failing<CZRIPasswordModifyResponse>>(),
         "Exception Caught in CZRIPasswordModifyResponse"},
    };
    for (Case &c : cases) {
        CScriptedMessageBoxPresenter presenter;
        EXPECT_TRUE(Parse(*c.message, Received("xsi:type=\"c:SuccessResponse\"", "")));
        const std::vector<SMessageBoxRequest> shown = presenter.Shown();
        ASSERT_EQ(shown.size(), 1u) << c.text;
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].type & MB_TYPEMASK, MB_OK);
    }
    auto *loginInfo = static_cast<CZRIUserGetLoginInfoResponse *>(cases[0].message.get());
    EXPECT_FALSE(loginInfo->IsPasswordExpiresDaysMissing());
    EXPECT_EQ(static_cast<CZRIPasswordModifyResponse *>(cases[1].message.get())->GetErrorCode(), -1);
}

} // namespace
