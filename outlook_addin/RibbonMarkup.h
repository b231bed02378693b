#pragma once
// The markup of the add-in's ribbon tab in Outlook's contact inspectors: one tab, one group and
// three large dial buttons (business, home, mobile), whose enabled state, image and action Office
// asks of the add-in by the callback names the markup gives. The labels come from the user's
// language and may hold any character: each is escaped for an XML attribute, so that every label
// yields well-formed markup that shows the label as it is.

#include <string>
#include <string_view>

struct SRibbonLabels {
    std::u16string tab, group, business, home, mobile;
};

std::u16string BuildRibbonMarkup(const SRibbonLabels &labels);

// `text` as the value of a quoted XML attribute: & < > " ' as entity references.
std::u16string EscapeXmlAttribute(std::u16string_view text);
