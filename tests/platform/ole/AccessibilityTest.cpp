/*
 * Checks that an interface pointer can travel between apartments as a plain LRESULT.
 * LresultFromObject turns the object into a number on the thread that owns it, and
 * ObjectFromLresult turns that number back into a pointer: one that calls over to the owner's
 * thread when redeemed elsewhere, the object itself when redeemed at home. The first test gives
 * the owner its own thread and message loop, since it has to serve calls while the test thread
 * waits. The second stays on one thread and adds the refused inputs.
 */
#include "platform/com/Apartment.h"
#include "platform/com/CoApi.h"
#include "platform/ole/Accessibility.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/win/Library.h"
#include "tests/platform/com/support/TestInterface.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A view thread: a single-threaded apartment that owns one test object, answers for it with
// LresultFromObject as a window answering the hand-over message does, and serves calls until
// stopped.
class CViewThread {
public:
    CViewThread()
    {
        // Run sets this event after filling m_answer, m_threadId and m_apartment and does not
        // change them later, so once the constructor returns the test thread reads them without a
        // lock.
        m_ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_thread = StartThread([this] { Run(); });
        WaitForSingleObject(m_ready, INFINITE);
    }
    ~CViewThread()
    {
        // PostQuitMessage ends the loop of the thread that calls it, so it is posted to the view's
        // apartment; called directly here, it would leave the wait below without an end.
        m_apartment->Post({[] { PostQuitMessage(0); }, {}});
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        CloseHandle(m_ready);
    }
    LRESULT Answer() const { return m_answer; }
    DWORD ThreadId() const { return m_threadId; }

private:
    void Run()
    {
        CoInitialize(nullptr);
        m_threadId = GetCurrentThreadId();
        m_apartment = CApartment::Current();
        CComPtr<ITestObject> object;
        CreateTestObject(ITestObject::Iid, reinterpret_cast<void **>(&object));
        m_answer = LresultFromObject(ITestObject::Iid, 0, object);
        SetEvent(m_ready);
        RunMessageLoop();
        // Released by hand because the destructor would run after CoUninitialize.
        object.Release();
        CoUninitialize();
    }

    HANDLE m_ready = nullptr;
    HANDLE m_thread = nullptr;
    LRESULT m_answer = 0;
    DWORD m_threadId = 0;
    std::shared_ptr<CApartment> m_apartment;
};

// Declared ahead of the interface pointers in both tests, so it is destroyed after them and COM
// outlasts their releases.
struct SComThread {
    SComThread() { CoInitialize(nullptr); }
    ~SComThread() { CoUninitialize(); }
};

TEST(AccessibilityTest, AnObjectHandedOverByAViewThreadIsCalledOnThatThread)
{
    RegisterTestTypes();
    SComThread com;
    CViewThread view;
    ASSERT_GT(view.Answer(), 0);

    using ObjectFromLresultFunction = HRESULT (*)(LRESULT, REFIID, WPARAM, void **);
    const auto fromLresult =
        GetProcAddressAs<ObjectFromLresultFunction>(LoadLibraryA("OLEACC.DLL"), "ObjectFromLresult");
    ASSERT_NE(fromLresult, nullptr);
    CComPtr<ITestObject> proxy;
    ASSERT_EQ(fromLresult(view.Answer(), ITestObject::Iid, 0, reinterpret_cast<void **>(&proxy)), S_OK);
    LONG thread = 0;
    ASSERT_EQ(proxy->ThreadId(&thread), S_OK);
    EXPECT_EQ(static_cast<DWORD>(thread), view.ThreadId());

    CComPtr<ITestObject> again;
    EXPECT_EQ(ObjectFromLresult(view.Answer(), ITestObject::Iid, 0, reinterpret_cast<void **>(&again)),
              E_INVALIDARG)
        << "an answer is good for one hand-over";
    EXPECT_EQ(again.p(), nullptr);
}

TEST(AccessibilityTest, TheOwnersApartmentGetsTheObjectItselfAndBadAnswersAreRefused)
{
    RegisterTestTypes();
    SComThread com;
    CComPtr<ITestObject> object;
    ASSERT_EQ(CreateTestObject(ITestObject::Iid, reinterpret_cast<void **>(&object)), S_OK);
    const LRESULT answer = LresultFromObject(ITestObject::Iid, 0, object);
    CComPtr<ITestObject> same;
    ASSERT_EQ(ObjectFromLresult(answer, ITestObject::Iid, 0, reinterpret_cast<void **>(&same)), S_OK);
    EXPECT_EQ(same.p(), object.p());

    EXPECT_EQ(LresultFromObject(ITestObject::Iid, 0, nullptr), E_INVALIDARG);
    for (const LRESULT bad : {LRESULT(0), LRESULT(-1), LRESULT(E_INVALIDARG), answer + 1000}) {
        // Starts non-null, so the null check below proves that the failing call cleared it.
        void *nothing = &nothing;
        EXPECT_EQ(ObjectFromLresult(bad, ITestObject::Iid, 0, &nothing), E_INVALIDARG) << bad;
        EXPECT_EQ(nothing, nullptr) << bad;
    }
    // The answer was already used up above, yet the result is E_POINTER: the missing out pointer
    // is reported ahead of the spent answer.
    EXPECT_EQ(ObjectFromLresult(answer, ITestObject::Iid, 0, nullptr), E_POINTER);
}

} // namespace
