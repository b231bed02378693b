#include "tests/platform/com/ComTestHelpers.h"

#include <gtest/gtest.h>

namespace {

using namespace com_test;

TEST(ConnectionPointTest, AdviseUnadviseAndFiringSkipsTheEmptySlot)
{
    CComPtr<ITestObject> source;
    ASSERT_EQ(CreateTestObject(ITestObject::Iid, reinterpret_cast<void **>(&source)), S_OK);
    CComPtr<CRecordingSink> first(new CRecordingSink), second(new CRecordingSink), third(new CRecordingSink);
    first->Release();
    second->Release();
    third->Release();
    DWORD cookie1 = 0, cookie2 = 0, cookie3 = 0;
    ASSERT_EQ(AtlAdvise(source, first.p(), DIID_ITestEvents, &cookie1), S_OK);
    ASSERT_EQ(AtlAdvise(source, second.p(), DIID_ITestEvents, &cookie2), S_OK);
    ASSERT_EQ(AtlAdvise(source, third.p(), DIID_ITestEvents, &cookie3), S_OK);
    EXPECT_EQ(cookie2, cookie1 + 1);

    ASSERT_EQ(AtlUnadvise(source, DIID_ITestEvents, cookie2), S_OK);
    EXPECT_EQ(AtlUnadvise(source, DIID_ITestEvents, cookie2), CONNECT_E_NOCONNECTION);
    BSTR text = Utf8ToBstr("hello");
    EXPECT_EQ(source->Fire(text), S_OK);
    SysFreeString(text);
    EXPECT_EQ(first->Events(), std::vector<std::string>{"text:hello"});
    EXPECT_TRUE(second->Events().empty());
    EXPECT_EQ(third->Events(), std::vector<std::string>{"text:hello"});

    // An event argument that is an object: the sink reads it back while the event runs.
    text = Utf8ToBstr("carried");
    EXPECT_EQ(source->FireObject(text), S_OK);
    SysFreeString(text);
    EXPECT_EQ(first->Events().back(), "object:carried");

    CComPtr<IUnknown> notASink;
    CreateTestObject(IID_IUnknown, reinterpret_cast<void **>(&notASink));
    DWORD cookie = 0;
    EXPECT_EQ(AtlAdvise(source, notASink, DIID_ITestEvents, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(AtlAdvise(source, first.p(), ITestObject::Iid, &cookie), CONNECT_E_NOCONNECTION);
    AtlUnadvise(source, DIID_ITestEvents, cookie1);
    AtlUnadvise(source, DIID_ITestEvents, cookie3);
}

} // namespace
