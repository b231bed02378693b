/*
 * Builds the browser window the toolbar tests run in, with two container windows 22 pixels high,
 * one in the rebar and one in the frame, and takes it all down again. Containers and toolbars are
 * created and destroyed through OnThread, so on the window's own thread. Teardown goes from the
 * inside out: toolbars, their containers, the driver, then the host.
 */
#include "tests/ie_toolbars/common/ToolbarFixture.h"

#include "testing/bus/PrivateBus.h"

#include "platform/resources/Resources.h"

#include <algorithm>

namespace toolbar_test {

namespace {

class CTestStringTable final : public IModuleStrings {
public:
    CTestStringTable()
        : m_texts{{kStringSearch, "Search"},
                  {kStringDialNumber, "Dial Number"},
                  {kStringLong, std::string(kCaptionLength, 'w')}}
    {
    }
    const std::string *FindString(UINT id) const override
    {
        const auto found = m_texts.find(id);
        return found == m_texts.end() ? nullptr : &found->second;
    }

private:
    std::map<UINT, std::string> m_texts;
};

} // namespace

HINSTANCE TestStrings()
{
    // Declared before the registration that points to it, so it is destroyed after it.
    static const CTestStringTable strings;
    static const CResourceModuleRegistration module(nullptr, &strings);
    return module.Handle();
}

ToolbarTest::ToolbarTest()
{
    testing_bus::StartPrivateSessionBus();
    m_host = std::make_unique<browser_host::CBrowserHost>();
    m_window = m_host->OpenWindow();
    m_driver = std::make_unique<CBrowserDriver>(*m_host, m_ui);
    OnThread([this] {
        m_container = std::make_unique<CWnd>();
        m_container->CreateEx(0, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 600, 22}, Window().Rebar(), 1);
        m_frameContainer = std::make_unique<CWnd>();
        m_frameContainer->CreateEx(0, "", WS_CHILD | WS_VISIBLE, RECT{0, 300, 600, 322}, Window().FrameWindow(), 2);
    });
}

ToolbarTest::~ToolbarTest()
{
    OnThread([this] {
        m_toolbars.clear();
        m_container.reset();
        m_frameContainer.reset();
    });
    // The driver was made from the host, so it goes first.
    m_driver.reset();
    m_host.reset();
}

void ToolbarTest::DestroyToolbar(const CTestToolbar &toolbar)
{
    // The toolbar is matched by address; afterwards the caller's reference to it dangles.
    OnThread([&] {
        m_toolbars.erase(std::remove_if(m_toolbars.begin(), m_toolbars.end(),
                                        [&](const auto &each) { return each.get() == &toolbar; }),
                         m_toolbars.end());
    });
}

} // namespace toolbar_test
