// Safe parsing: no network, no DTD, no external entity, no entity substitution, errors
// collected instead of printed.

#include "platform/xml/XmlDocumentState.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>

#include <fstream>
#include <iterator>
#include <mutex>

void InstallXsltDefaults(); // XslTransform.cpp

namespace {

thread_local XmlParseError *t_parseError = nullptr;

// Every external entity, DTD or resource that libxml2 would fetch ends here, refused.
xmlParserInputPtr RefuseExternalEntity(const char *, const char *, xmlParserCtxtPtr) { return nullptr; }

void CollectParseError(void *, xmlErrorPtr error)
{
    if (t_parseError == nullptr || error == nullptr || error->level < XML_ERR_ERROR ||
        t_parseError->errorCode != 0)
        return;
    t_parseError->errorCode = error->code != 0 ? error->code : -1;
    std::string reason = error->message != nullptr ? error->message : "XML parse error";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    t_parseError->reason = reason;
    t_parseError->line = error->line;
    t_parseError->linepos = error->int2;
}

// The text of a leading XML declaration ("version='1.0' encoding='ISO-8859-1'"), or nothing.
bool FindDeclaration(const std::string &bytes, std::string &data)
{
    std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (bytes.compare(start, 5, "<?xml") != 0 || bytes.size() <= start + 5)
        return false;
    char next = bytes[start + 5];
    if (next != ' ' && next != '\t' && next != '\r' && next != '\n')
        return false;
    std::size_t end = bytes.find("?>", start + 5);
    if (end == std::string::npos)
        return false;
    std::size_t first = bytes.find_first_not_of(" \t\r\n", start + 5);
    std::size_t last = bytes.find_last_not_of(" \t\r\n", end - 1);
    data = first < end ? bytes.substr(first, last + 1 - first) : std::string();
    return true;
}

} // namespace

void InitXmlLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
        InstallXsltDefaults();
    });
}

xmlDocPtr ParseXmlSafely(const std::string &bytes, const std::string &url, const char *encoding,
                         XmlParseError &error, xmlDictPtr dict)
{
    InitXmlLibraries();
    error = XmlParseError();
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (context == nullptr) {
        error = {-1, "The parser could not be created.", 0, 0};
        return nullptr;
    }
    context->sax->serror = CollectParseError;
    if (dict != nullptr) {
        xmlDictFree(context->dict);
        context->dict = dict;
        xmlDictReference(dict);
    }
    XmlParseError *outer = t_parseError;
    t_parseError = &error;
    // No XML_PARSE_NOENT, DTDLOAD, DTDATTR or DTDVALID: entities stay references, no DTD is read.
    xmlDocPtr doc = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()),
                                      url.empty() ? nullptr : url.c_str(), encoding, XML_PARSE_NONET);
    t_parseError = outer;
    bool wellFormed = context->wellFormed != 0;
    xmlFreeParserCtxt(context);
    if (doc == nullptr || !wellFormed) {
        if (doc != nullptr)
            xmlFreeDoc(doc);
        if (error.errorCode == 0)
            error = {-1, "The document could not be parsed.", 0, 0};
        return nullptr;
    }
    std::string declaration;
    if (FindDeclaration(bytes, declaration) && doc->children != nullptr) {
        xmlNodePtr pi = xmlNewDocPI(doc, BAD_CAST "xml", BAD_CAST declaration.c_str());
        if (pi != nullptr)
            xmlAddPrevSibling(doc->children, pi);
    }
    return doc;
}

bool ReadLocalFile(const std::string &pathOrUrl, std::string &bytes)
{
    std::string path = pathOrUrl;
    if (path.compare(0, 7, "file://") == 0) {
        char *unescaped = xmlURIUnescapeString(path.c_str() + 7, 0, nullptr);
        if (unescaped == nullptr)
            return false;
        path = unescaped;
        xmlFree(unescaped);
        if (path.compare(0, 9, "localhost") == 0)
            path.erase(0, 9);
    } else if (path.find("://") != std::string::npos) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}
