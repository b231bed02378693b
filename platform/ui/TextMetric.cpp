/*
 * Derives text measurements from a LOGFONT by integer arithmetic: the pixel height gives the
 * character width and line height, and those two give the extents, the TEXTMETRIC and the
 * dialog-unit conversions. The dialog functions first turn a font handle into a LOGFONT through
 * LogFontOf. The screen constants feed both the metrics table and the desktop window's rectangle,
 * so the two agree. The desktop window is created on first request and its handle is kept for
 * later calls.
 */
#include "platform/ui/TextMetric.h"

#include "platform/ui/GdiObjectTable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowTable.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr LONG kDefaultPixelHeight = 16;
constexpr LONG kScreenWidth = 1920;
constexpr LONG kScreenHeight = 1080;

// A character outside the basic plane is a surrogate pair in UTF-16, so it counts as two units.
LONG Units(std::string_view text) { return static_cast<LONG>(Utf8ToUtf16(text).size()); }

// Breaks one paragraph into lines no wider than `width` (a word longer than that stands alone).
void BreakWords(const LOGFONT &font, std::string_view paragraph, LONG width, std::vector<std::string_view> &lines)
{
    const LONG charWidth = AverageCharWidth(font);
    std::size_t lineStart = 0;
    std::size_t lastBreak = std::string_view::npos;
    // Runs one step past the last character so that the end of the paragraph acts as a break and
    // the last word is measured too.
    for (std::size_t at = 0; at <= paragraph.size(); ++at) {
        const bool end = at == paragraph.size();
        if (!end && paragraph[at] != ' ')
            continue;
        const LONG lineWidth = Units(paragraph.substr(lineStart, at - lineStart)) * charWidth;
        // The cut falls at the previous space, not this one. With 8-pixel characters and width 40,
        // "aaa bbb cc" measures 56 at the second space and gives "aaa"; "bbb cc" then measures 48
        // at the end and gives "bbb" and "cc". Requiring lastBreak > lineStart avoids emitting an
        // empty line when the line starts with a space.
        if (lineWidth > width && lastBreak != std::string_view::npos && lastBreak > lineStart) {
            lines.push_back(paragraph.substr(lineStart, lastBreak - lineStart));
            lineStart = lastBreak + 1;
        }
        lastBreak = at;
        if (end)
            lines.push_back(paragraph.substr(lineStart));
    }
}

} // namespace

LONG FontPixelHeight(const LOGFONT &font) { return font.lfHeight == 0 ? kDefaultPixelHeight : std::labs(font.lfHeight); }

// Adding 1 before halving rounds up: height 13 gives 7.
LONG AverageCharWidth(const LOGFONT &font) { return (FontPixelHeight(font) + 1) / 2; }

LONG LineHeight(const LOGFONT &font)
{
    const LONG height = FontPixelHeight(font);
    // Adding 3 rounds the quarter up: height 13 gives 13 + 4 = 17, height 16 gives 20.
    return height + (height + 3) / 4;
}

SIZE TextExtent(const LOGFONT &font, std::string_view text)
{
    return SIZE{Units(text) * AverageCharWidth(font), LineHeight(font)};
}

TEXTMETRIC TextMetricOf(const LOGFONT &font)
{
    // Fields not assigned below keep the struct's defaults: no external leading or overhang, and
    // an aspect of 96.
    TEXTMETRIC metric;
    metric.tmHeight = LineHeight(font);
    metric.tmAscent = FontPixelHeight(font);
    metric.tmDescent = metric.tmHeight - metric.tmAscent;
    metric.tmInternalLeading = metric.tmDescent;
    metric.tmAveCharWidth = AverageCharWidth(font);
    metric.tmMaxCharWidth = FontPixelHeight(font);
    metric.tmWeight = font.lfWeight ? font.lfWeight : FW_NORMAL;
    metric.tmItalic = font.lfItalic;
    metric.tmUnderlined = font.lfUnderline;
    metric.tmStruckOut = font.lfStrikeOut;
    metric.tmPitchAndFamily = font.lfPitchAndFamily;
    metric.tmCharSet = font.lfCharSet;
    return metric;
}

LOGFONT LogFontOf(HFONT font)
{
    LOGFONT logFont;
    // The lookup below may change the thread's last error, so it is saved here and put back:
    // callers see no trace of a failed probe.
    const DWORD error = GetLastError();
    // Anything but a full LOGFONT's byte count is treated as a failed lookup.
    if (!font || GetObject(font, sizeof logFont, &logFont) != sizeof logFont)
        GetObject(GetStockObject(SYSTEM_FONT), sizeof logFont, &logFont);
    SetLastError(error);
    return logFont;
}

SIZE DrawTextExtent(const LOGFONT &font, std::string_view text, UINT format, LONG width)
{
    std::vector<std::string_view> lines;
    if (format & DT_SINGLELINE) {
        lines.push_back(text);
    } else {
        // Empty text still yields one empty line, and a trailing "\n" adds one: "a\n" is two lines
        // high.
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find('\n', start);
            std::string_view paragraph = text.substr(start, end == std::string_view::npos ? end : end - start);
            // Drops the "\r" of a "\r\n" pair, which would otherwise add a character to the width.
            if (!paragraph.empty() && paragraph.back() == '\r')
                paragraph.remove_suffix(1);
            if (format & DT_WORDBREAK)
                BreakWords(font, paragraph, width, lines);
            else
                lines.push_back(paragraph);
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
    }
    SIZE size{0, static_cast<LONG>(lines.size()) * LineHeight(font)};
    // The widest line sets cx, which can exceed `width` when a single word does.
    for (std::string_view line : lines)
        size.cx = std::max(size.cx, TextExtent(font, line).cx);
    return size;
}

LONG GetDialogBaseUnits()
{
    const LOGFONT font = LogFontOf(nullptr);
    // Each value is cut to 16 bits before packing; a width of 8 and a height of 20 would give 20 *
    // 65536 + 8 = 1310728.
    return static_cast<LONG>(MAKELONG(static_cast<WORD>(AverageCharWidth(font)), static_cast<WORD>(LineHeight(font))));
}

BOOL MapDialogRect(HWND dialog, RECT *rect)
{
    if (!rect || !IsWindow(dialog))
        return FALSE;
    const LOGFONT font = LogFontOf(reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0)));
    const LONG baseX = AverageCharWidth(font);
    const LONG baseY = LineHeight(font);
    // Multiplying before dividing keeps the fraction: 7 units at base 8 give 56 / 4 = 14, where
    // dividing first would give 8.
    rect->left = rect->left * baseX / 4;
    rect->right = rect->right * baseX / 4;
    rect->top = rect->top * baseY / 8;
    rect->bottom = rect->bottom * baseY / 8;
    return TRUE;
}

int GetSystemMetrics(int index)
{
    static constexpr std::pair<int, int> kMetrics[] = {
        {SM_CXSCREEN, kScreenWidth}, {SM_CYSCREEN, kScreenHeight}, {SM_CXVSCROLL, 17}, {SM_CYHSCROLL, 17},
        {SM_CYCAPTION, 23},          {SM_CXBORDER, 1},             {SM_CYBORDER, 1},   {SM_CXDLGFRAME, 3},
        {SM_CYDLGFRAME, 3},          {SM_CXICON, 32},              {SM_CYICON, 32},    {SM_CXCURSOR, 32},
        {SM_CYCURSOR, 32},           {SM_CYMENU, 20},              {SM_CXFULLSCREEN, kScreenWidth},
        {SM_CYFULLSCREEN, kScreenHeight - 63}, {SM_CXEDGE, 2},     {SM_CYEDGE, 2},     {SM_CXSMICON, 16},
        {SM_CYSMICON, 16},           {SM_CXMAXIMIZED, kScreenWidth + 16}, {SM_CYMAXIMIZED, kScreenHeight - 24},
        {SM_CMONITORS, 1},
    };
    // No entry holds 0, so a result of 0 means the index is not in the table.
    for (auto [metric, value] : kMetrics)
        if (metric == index)
            return value;
    return 0;
}

HWND GetDesktopWindow()
{
    // A static local is initialised once even when threads race here, so every caller gets the
    // same handle.
    static const HWND desktop = [] {
        auto record = std::make_shared<SWindowRecord>();
        record->proc = &DefWindowProc;
        record->className = "#32769";
        record->style = WS_VISIBLE;
        record->rect = RECT{0, 0, kScreenWidth, kScreenHeight};
        return CWindowTable::Instance().Add(record);
    }();
    return desktop;
}
