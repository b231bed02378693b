// The reader thread parses while other threads build, serialise and transform their own
// documents: the layer's one-time set-up and its per-thread error capture must hold up.

#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// With text output the result is the string value of the first n element alone, with no markup or
// declaration, so Round can compare it directly with the value it wrote.
constexpr const char *kStylesheet =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:output method='text'/><xsl:template match='/'><xsl:value-of select='//n'/></xsl:template>"
    "</xsl:stylesheet>";

// One thread's round of work; returns what went wrong, or "".
std::string Round(int thread, int round)
{
    // The value differs for each thread and round, as "2-7 中" for thread 2 in round 7, so text
    // that strayed from another thread's document fails the comparison.
    std::string value = std::to_string(thread) + "-" + std::to_string(round) + " \xE4\xB8\xAD";
    XmlDocument built = XmlDocument::Create();
    // The declaration names ISO-8859-1 although the value lies outside that set; the value comes
    // back whole only if loadXML does not decode the text by its declaration.
    built.appendChild(built.createProcessingInstruction("xml", "version='1.0' encoding='ISO-8859-1'"));
    XmlNode root = built.appendChild(built.createElement("r"));
    root.appendChild(built.createElement("n")).setText(value);

    XmlDocument parsed = XmlDocument::Create();
    if (!parsed.loadXML(built.xml()))
        return "parse: " + parsed.parseError().reason;
    if (parsed.selectSingleNode("//n").text() != value)
        return "text";
    XmlDocument broken = XmlDocument::Create();
    if (broken.loadXML("<a><b></a>") || broken.parseError().reason.empty())
        return "error report";
    XmlDocument style = XmlDocument::Create();
    if (!style.loadXML(kStylesheet))
        return "stylesheet";
    if (parsed.transformNode(style) != value)
        return "transform";
    // Reaching the return means that no XmlError was raised; the expected error falls through to
    // the empty result.
    try {
        parsed.selectNodes("//[");
        return "invalid XPath accepted";
    } catch (const XmlError &) {
    }
    return "";
}

TEST(XmlThreads, DocumentsOnSeveralThreadsStayIndependent)
{
    constexpr int kThreads = 4;
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures] {
            // The vector has its full size before the threads start and each thread writes its own
            // element, so no lock is needed. The main thread reads them after the joins.
            for (int round = 0; round < 20 && failures[t].empty(); ++round)
                failures[t] = Round(t, round);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (const std::string &failure : failures)
        EXPECT_EQ(failure, "");
}

} // namespace
