#pragma once
// The floor of the directory page benchmarks: the page made with plain libxml2 and libxslt alone,
// as a program would make it without our layer (parsed from UTF-8, transformed with the template
// compiled once and kept, as the product keeps it, serialised, written to a file); and plain
// libxml2's parse of a document. (In a process that has used platform/xml, libxml2 allocates
// through its functions, which hand every block of a thread without a page scope to malloc.)

#include "bench/ProcessMemory.h"

#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace bench_plain {

inline double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

class CPlainPage {
public:
    explicit CPlainPage(const std::string &templatePath)
        : m_style(xsltParseStylesheetFile(BAD_CAST templatePath.c_str()))
    {
        if (!m_style)
            throw std::runtime_error("the plain libraries cannot compile " + templatePath);
    }
    ~CPlainPage() { xsltFreeStylesheet(m_style); }
    CPlainPage(const CPlainPage &) = delete;
    CPlainPage &operator=(const CPlainPage &) = delete;

    // Makes the page of `document` (UTF-8) at `path`: milliseconds. `held`, when given, gets the
    // heap the page holds at once: the data document, the result and its text.
    double Make(const std::string &document, const std::string &path, std::size_t *held = nullptr) const
    {
        const std::size_t before = held ? bench_memory::HeapInUse() : 0;
        const auto start = std::chrono::steady_clock::now();
        xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                                      XML_PARSE_NONET);
        xmlDocPtr result = xsltApplyStylesheet(m_style, doc, nullptr);
        xmlChar *text = nullptr;
        int size = 0;
        xsltSaveResultToString(&text, &size, result, m_style);
        if (held)
            *held = bench_memory::HeapInUse() - before;
        if (std::FILE *file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(text, 1, static_cast<std::size_t>(size), file);
            std::fclose(file);
        }
        xmlFree(text);
        xmlFreeDoc(result);
        xmlFreeDoc(doc);
        return MillisecondsSince(start);
    }

private:
    xsltStylesheetPtr m_style;
};

// Plain libxml2's parse of a document: milliseconds.
inline double PlainParse(const std::string &document)
{
    const auto start = std::chrono::steady_clock::now();
    xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    xmlFreeDoc(doc);
    return MillisecondsSince(start);
}

} // namespace bench_plain
