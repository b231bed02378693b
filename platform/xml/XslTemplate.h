#pragma once
// A compiled XSL stylesheet, kept for reuse (as MSXML's XSLTemplate is): compiling a template and
// the templates it includes costs more than transforming a small document with it, and a page is
// rendered from the same few installed templates again and again.

#include "platform/xml/XmlDocument.h"

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct _xsltStylesheet;

// What a template is compiled with besides its files: `edit` is given the document element of
// the stylesheet and of each stylesheet it includes or imports, before they are compiled, to
// change their text; `declaredEncoding`, when not empty, is the encoding the output declares
// (the HTML meta element, the XML declaration) in place of the one its xsl:output names. `name`
// tells one edit from another: a template compiled with one is never used with another. What an
// edit raises, FromFile raises.
struct SXslAdaptation {
    std::string name;
    std::function<void(XmlNode stylesheet)> edit;
    std::string declaredEncoding;
};

class XslTemplate {
public:
    // The compiled stylesheet of the file at `path`, adapted by `adaptation`, from the process's
    // cache: compiled on first use and again once the file or a file it includes has changed (by
    // modification time and size) or gone. A file that does not load gives null with `error` set
    // as XmlDocument::load sets it; a stylesheet that does not compile raises XmlError with
    // libxslt's reason, as a transformation with it would.
    static std::shared_ptr<XslTemplate> FromFile(const std::string &path, XmlParseError &error,
                                                 const SXslAdaptation &adaptation = {});

    ~XslTemplate();
    XslTemplate(const XslTemplate &) = delete;
    XslTemplate &operator=(const XslTemplate &) = delete;

private:
    struct SFileStamp {
        std::string path;
        timespec modified;
        long long size;
    };

    XslTemplate(_xsltStylesheet *style, std::vector<SFileStamp> files);
    bool Unchanged() const;
    static bool Stamp(const std::string &path, SFileStamp &stamp);

    _xsltStylesheet *m_style;
    std::vector<SFileStamp> m_files; // the template's file first, then those it includes
    std::mutex m_lock;               // one transformation at a time

    friend class XmlDocument;
};
