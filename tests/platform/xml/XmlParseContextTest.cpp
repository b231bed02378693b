// A thread parses each whole text in the same parser, reset between texts, as the reader thread
// parses message after message: the reuse shows in what a parse costs, and nothing of it may show
// anywhere else. What one parse left behind never reaches the next, each document keeps a
// dictionary of its own (another thread may change a document while this one parses the next),
// and a parse within a page heap's scope leaves nothing of the page's memory in the parser.

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlPageHeap.h"

#include "testing/support/AllocationCount.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// A short message as the server sends them: its parser costs about as much as its parse.
const std::string kShortMessage = "<?xml version='1.0' encoding='ISO-8859-1'?>"
                                  "<QuorvelDocument protocol='KTP'><command commandType='callUpdate'><user>"
                                  "<call callId='c-1'><state>1</state><remoteName>Ren\xE9</remoteName></call>"
                                  "</user></command></QuorvelDocument>";

// Runs `work` on a thread of its own, whose parser starts afresh.
template <typename Work> void OnFreshThread(Work work) { std::thread(work).join(); }

// The blocks this thread allocates while `work` runs.
template <typename Work> std::uint64_t AllocationsOf(Work work)
{
    const std::uint64_t before = *testing_support::AllocationsOfThisThread();
    work();
    return *testing_support::AllocationsOfThisThread() - before;
}

} // namespace

// Once its thread has parsed, a document's parse makes no parser: it costs fewer blocks than
// libxml2's own parse of the same text in a parser made for it, the declaration's node included.
TEST(XmlParseContext, AThreadsLaterParsesCostLessThanAParserMadeForEach)
{
    if (!testing_support::AllocationsOfThisThread())
        GTEST_SKIP() << "this build cannot count allocations";
    OnFreshThread([] {
        XmlDocument first = XmlDocument::Create();
        ASSERT_TRUE(first.loadBytes(kShortMessage, ""));
        const std::uint64_t ownParser = AllocationsOf([] {
            xmlFreeDoc(xmlReadMemory(kShortMessage.data(), static_cast<int>(kShortMessage.size()), nullptr, nullptr,
                                     XML_PARSE_NONET));
        });
        XmlDocument later = XmlDocument::Create();
        const std::uint64_t parse = AllocationsOf([&] { ASSERT_TRUE(later.loadBytes(kShortMessage, "")); });
        EXPECT_LT(parse + 4, ownParser) << "a parser is made for each document";
        EXPECT_EQ(later.firstChild().nodeName(), "xml");
        EXPECT_EQ(later.firstChild().text(), "version='1.0' encoding='ISO-8859-1'");
        EXPECT_EQ(later.selectSingleNode("//remoteName").text(), "Ren\xC3\xA9");
    });
}

// A text that breaks off inside an element leaves that element's namespaces with the parser: the
// next text of the thread must not find them (an undeclared prefix stays undeclared).
TEST(XmlParseContext, ATextThatBrokeOffLeavesNothingToTheNextParse)
{
    OnFreshThread([] {
        XmlDocument broken = XmlDocument::Create();
        EXPECT_FALSE(broken.loadXML("<a xmlns:p='urn:one'><p:b><p:c>"));
        EXPECT_NE(broken.parseError().errorCode, 0);

        XmlDocument next = XmlDocument::Create();
        next.setSelectionNamespaces("xmlns:q='urn:one'");
        next.loadXML("<r><p:x/></r>");
        EXPECT_EQ(next.selectSingleNode("r/*").nodeName(), "p:x");
        EXPECT_FALSE(next.selectSingleNode("//q:x")) << "the broken text's namespace reached the next";
        EXPECT_NE(next.parseError().reason.find("not defined"), std::string::npos) << next.parseError().reason;

        XmlDocument good = XmlDocument::Create();
        ASSERT_TRUE(good.loadXML("<r xmlns:p='urn:two'><p:x/></r>")) << good.parseError().reason;
        EXPECT_EQ(good.parseError().errorCode, 0);
    });
}

// Documents parsed one after another outlive the parser's later work: another thread adds names
// to one of them (into its dictionary) while this thread parses on, and every document keeps what
// it holds.
TEST(XmlParseContext, EachDocumentKeepsItsOwnDictionaryWhileTheThreadParsesOn)
{
    XmlDocument kept = XmlDocument::Create();
    ASSERT_TRUE(kept.loadBytes(kShortMessage, ""));
    std::atomic<bool> parsing{true};
    std::thread changer([&] {
        XmlNode user = kept.selectSingleNode("//user");
        for (int i = 0; parsing.load() || i < 50; ++i)
            user.appendChild(kept.createElement("added" + std::to_string(i))).setAttribute("n" + std::to_string(i), "v");
    });
    std::vector<XmlDocument> parsed;
    for (int i = 0; i < 200; ++i) {
        parsed.push_back(XmlDocument::Create());
        ASSERT_TRUE(parsed.back().loadBytes(kShortMessage, ""));
    }
    parsing = false;
    changer.join();
    EXPECT_EQ(kept.selectSingleNode("//added49").getAttribute("n49"), "v");
    EXPECT_EQ(kept.selectSingleNode("//call").getAttribute("callId"), "c-1");
    for (const XmlDocument &document : parsed)
        EXPECT_EQ(document.xml(), parsed.front().xml());
}

// The parser a thread keeps never lies in a page heap's memory, which the next page reuses: a
// parse within a scope, the thread's first, and one in the next scope leave the thread's later
// parses sound (under AddressSanitizer the reused memory is poisoned when a scope opens).
TEST(XmlParseContext, AParseInAPageHeapScopeLeavesThePagesMemoryOutOfTheParser)
{
    OnFreshThread([] {
        {
            const XmlPageHeap::Scope scope;
            XmlDocument page = XmlDocument::Create();
            ASSERT_TRUE(page.loadBytes(kShortMessage, ""));
        }
        {
            const XmlPageHeap::Scope scope;
            XmlDocument page = XmlDocument::Create();
            ASSERT_TRUE(page.loadXML("<page><row>" + std::string(2000, 'x') + "</row></page>"));
        }
        for (int i = 0; i < 3; ++i) {
            XmlDocument later = XmlDocument::Create();
            ASSERT_TRUE(later.loadBytes(kShortMessage, ""));
            EXPECT_EQ(later.selectSingleNode("//state").text(), "1");
        }
    });
}
