#pragma once
// A small reader of RTF, enough for the terms of service: paragraphs, line breaks and tabs,
// bold and italic, the escapes of special characters, and every group that holds no text
// (font and colour tables, pictures, field instructions, "\*" destinations) skipped.
#include <string>
#include <string_view>
#include <vector>

struct RtfRun {
    std::u16string text; // '\n' a line break inside the paragraph, '\t' a tab
    bool bold = false;
    bool italic = false;
};
struct RtfParagraph {
    std::vector<RtfRun> runs;
};
struct RtfText {
    std::vector<RtfParagraph> paragraphs;
};

// At most this many characters are read out of one file; the rest is left out.
constexpr size_t RTF_TEXT_MAX = 1 << 20;

// Reads `rtf` into `out` (cleared first). False when it doesn't begin with "{\rtf", with `out`
// empty. Malformed input is read as far as it makes sense: a group left open ends with the
// input, text after the outermost group is ignored; nothing is read beyond `rtf`.
bool launcherReadRtf(std::string_view rtf, RtfText& out);
// The paragraphs' text, one '\n' after each: what a test or the log compares.
std::u16string launcherRtfPlainText(const RtfText& text);
