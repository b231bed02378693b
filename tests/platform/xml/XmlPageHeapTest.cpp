#include "platform/xml/XmlPageHeap.h"

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XslTemplate.h"

#include "testing/support/Deadline.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr const char *kTemplate = R"xsl(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="utf-8" indent="yes"/>
  <xsl:template match="/"><html><body><table>
    <xsl:for-each select="//e"><tr><xsl:for-each select="*">
      <td align="left"><b><xsl:value-of select="local-name()"/></b>: <xsl:value-of select="."/></td>
    </xsl:for-each></tr></xsl:for-each>
  </table></body></html></xsl:template>
</xsl:stylesheet>
)xsl";

// A document of `entries` entries whose texts carry `tag`.
std::string Data(int entries, const std::string &tag)
{
    std::string xml = "<d>\n";
    for (int entry = 0; entry < entries; ++entry)
        xml += "<e>\n<name>" + tag + " " + std::to_string(entry) + "</name><number>55" +
               std::to_string(entry) + "</number><team>Team " + std::to_string(entry % 100) +
               "</team>\n</e>\n";
    return xml + "</d>\n";
}

class XmlPageHeapTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        m_path = StateRootPath() + "/page.xsl";
        testing_support::WriteFileText(m_path, kTemplate);
    }
    void TearDown() override { XmlPageHeap::SetIdleDelay(XmlPageHeap::kIdleDelay); }

    std::shared_ptr<XslTemplate> Template()
    {
        XmlParseError error;
        std::shared_ptr<XslTemplate> compiled = XslTemplate::FromFile(m_path, error);
        EXPECT_TRUE(compiled) << error.reason;
        return compiled;
    }

    // The page of the data, as a page is made: parsed, transformed without a copy, serialised.
    std::string Page(const std::string &data)
    {
        XmlDocument doc = XmlDocument::Create();
        EXPECT_TRUE(doc.loadXML(data)) << doc.parseError().reason;
        return doc.transformAndDiscard(*Template());
    }

    std::string m_path;
};

} // namespace

// Pages made one after another in the page heap come out as they do in the C heap, and a page no
// larger than the one before it needs no more memory: the heap is reused. Once idle, the memory
// goes back.
TEST_F(XmlPageHeapTest, PagesReuseTheHeapAndGiveItBackOnceIdle)
{
    XmlPageHeap::SetIdleDelay(24h);
    const std::string large = Data(4000, "Large"), small = Data(3000, "Small");
    const std::string expectedLarge = Page(large), expectedSmall = Page(small);
    // libxml2 seeds its hash tables at random, so the same page may take a few blocks more or less;
    // a page that did not reuse the memory of the one before would need as much again.
    std::size_t held = 0;
    const auto reused = [&held] {
        return XmlPageHeap::HeldBytes() <= held + held / 100;
    };
    for (int round = 0; round < 3; ++round) {
        {
            const XmlPageHeap::Scope scope;
            ASSERT_TRUE(scope.Holds());
            EXPECT_EQ(Page(large), expectedLarge);
        }
        if (round == 0)
            held = XmlPageHeap::HeldBytes();
        EXPECT_GT(XmlPageHeap::HeldBytes(), XmlPageHeap::kKeptBytes);
        EXPECT_TRUE(reused()) << "round " << round << ": " << XmlPageHeap::HeldBytes() << " after " << held;
        {
            const XmlPageHeap::Scope scope;
            EXPECT_EQ(Page(small), expectedSmall) << "made in the memory of the larger page";
        }
        EXPECT_TRUE(reused()) << "round " << round << ": " << XmlPageHeap::HeldBytes() << " after " << held;
    }
    XmlPageHeap::SetIdleDelay(0ms);
    {
        const XmlPageHeap::Scope scope;
        EXPECT_EQ(Page(large), expectedLarge);
    }
    EXPECT_TRUE(testing_support::Eventually([] { return XmlPageHeap::HeldBytes() == 0; }));
}

// While one thread's scope holds the heap, a scope on another thread leaves that thread on the C
// heap, and both pages come out whole.
TEST_F(XmlPageHeapTest, AScopeWhileAnotherThreadHoldsTheHeapUsesTheCHeap)
{
    const std::string first = Data(2000, "First"), second = Data(2000, "Second");
    const std::string expectedFirst = Page(first), expectedSecond = Page(second);
    std::promise<void> holding, done;
    std::string madeFirst;
    std::thread holder([&] {
        const XmlPageHeap::Scope scope;
        EXPECT_TRUE(scope.Holds());
        holding.set_value();
        done.get_future().wait();
        madeFirst = Page(first);
    });
    holding.get_future().wait();
    {
        const XmlPageHeap::Scope scope;
        EXPECT_FALSE(scope.Holds());
        EXPECT_EQ(Page(second), expectedSecond);
    }
    done.set_value();
    holder.join();
    EXPECT_EQ(madeFirst, expectedFirst);
}

// What a page makes that outlives it (the compiled template, a query's compiled expression and a
// document's query context) is made outside the page heap: later pages, which reuse its memory,
// leave them intact.
TEST_F(XmlPageHeapTest, WhatOutlivesAPageIsMadeOutsideTheHeap)
{
    XmlDocument kept = XmlDocument::Create();
    ASSERT_TRUE(kept.loadXML("<k><v n='1'>one</v><v n='2'>two</v></k>"));
    std::shared_ptr<XslTemplate> compiled;
    {
        const XmlPageHeap::Scope scope;
        ASSERT_TRUE(scope.Holds());
        compiled = Template();
        EXPECT_EQ(kept.selectNodes("//v[@n='2']").length(), 1);
        EXPECT_EQ(kept.selectSingleNode("//v[@n='2']").text(), "two");
    }
    const std::string data = Data(3000, "Later");
    for (int page = 0; page < 2; ++page) {
        const XmlPageHeap::Scope scope;
        XmlDocument doc = XmlDocument::Create();
        ASSERT_TRUE(doc.loadXML(data));
        doc.transformAndDiscard(*compiled);
    }
    EXPECT_EQ(kept.selectSingleNode("//v[@n='2']").text(), "two");
    EXPECT_EQ(kept.selectNodes("//v[@n='2']").length(), 1);
    XmlDocument doc = XmlDocument::Create();
    ASSERT_TRUE(doc.loadXML(Data(2, "After")));
    EXPECT_NE(doc.transformAndDiscard(*compiled).find("<b>name</b>: After 1"), std::string::npos);
}
