// The RTF reader of the terms of service.
#include "launcher_rtf.h"

#include <gtest/gtest.h>

TEST(LauncherRtf, TextParagraphsAndEscapes)
{
    struct Row {
        const char* rtf;
        const char16_t* text; // paragraphs, each followed by '\n'
    };
    const Row rows[] = {
        {"{\\rtf1 Hello}", u"Hello\n"},
        {"{\\rtf1\\ansi Hello\\par World\\par}", u"Hello\nWorld\n"},
        {"{\\rtf1 one\\line two\\tab three}", u"one\ntwo\tthree\n"},
        // The delimiter space belongs to the word; line ends in the file are not text.
        {"{\\rtf1 a\\b b\\b0  c\r\nd}", u"ab cd\n"},
        {"{\\rtf1 \\{braces\\} and \\\\}", u"{braces} and \\\n"},
        {"{\\rtf1 caf\\'e9 \\'80 \\'93x\\'94}", u"caf\u00e9 \u20ac \u201cx\u201d\n"},
        {"{\\rtf1 bad\\'zz hex}", u"badzz hex\n"},
        {"{\\rtf1 half\\'4z\\'a0}", u"half4z\u00a0\n"}, // one hex digit is no escape; 0xA0 is Latin-1
        {"{\\rtf1 \\'81\\'8d\\'8f\\'90\\'9d\\'9f}", u"?????\u0178\n"}, // holes of the code page
        {"{\\rtf1 \\u8364? and \\uc2\\u-3913??x}", u"\u20ac and \uf0b7x\n"},
        {"{\\rtf1 \\u233\\'e9done}", u"\u00e9done\n"}, // the fall-back may be an escape
        {"{\\rtf1 \\u-3?x}", u"\ufffdx\n"},           // a one-digit negative value
        {"{\\rtf1 a\\~b\\-c\\_d\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\emspace\\enspace\\qmspace}",
         u"a\u00a0bc\u2011d\u2014\u2013\u2022\u2018\u2019\u201c\u201d   \n"},
        // Tables, pictures, field instructions and unknown "\*" destinations hold no text.
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}{\\*\\generator x;}Body}", u"Body\n"},
        {"{\\rtf1{\\pict\\pngblip 89504e47}{\\*\\unknown hidden}{\\info{\\title T}}shown}", u"shown\n"},
        {"{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"https://x\"}{\\fldrslt https://x}}}", u"https://x\n"},
        {"{\\rtf1 a{\\bin4 {}\\x}b}", u"ab\n"}, // binary data is skipped whole
        {"{\\rtf1 \\bin999999 abc}", u""},
        {"{\\rtf1 left open\\par more", u"left open\nmore\n"},
        {"{\\rtf1 end} after the document", u"end\n"},
        {"{\\rtf1 a}}}}", u"a\n"},
        {"{\\rtf1 \\", u""},
        {"{\\rtf1 \\par\\par x\\par}", u"\n\nx\n"},
        {"{\\rtf1 a\\\nb}", u"a\nb\n"}, // a backslash before a line end is \par
        {"{\\rtf1 \\unknownword123 kept}", u"kept\n"},
        {"{\\rtf1 \\b12345678901234567890 long}", u"long\n"},
    };
    for (const Row& r : rows) {
        RtfText text;
        EXPECT_TRUE(launcherReadRtf(r.rtf, text)) << r.rtf;
        EXPECT_EQ(launcherRtfPlainText(text), r.text) << r.rtf;
    }
}

TEST(LauncherRtf, BoldAndItalicFollowTheirGroups)
{
    RtfText text;
    ASSERT_TRUE(launcherReadRtf("{\\rtf1 plain {\\b bold {\\i both} \\i0 b}\\i it\\plain  none\\par\\b1 next\\b0 x}", text));
    ASSERT_EQ(text.paragraphs.size(), 2u);
    struct Run {
        const char16_t* text;
        bool bold, italic;
    };
    const std::vector<Run> first = {{u"plain ", false, false}, {u"bold ", true, false}, {u"both", true, true},
                                    {u" b", true, false},      {u"it", false, true},    {u" none", false, false}};
    ASSERT_EQ(text.paragraphs[0].runs.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(text.paragraphs[0].runs[i].text, first[i].text) << i;
        EXPECT_EQ(text.paragraphs[0].runs[i].bold, first[i].bold) << i;
        EXPECT_EQ(text.paragraphs[0].runs[i].italic, first[i].italic) << i;
    }
    ASSERT_EQ(text.paragraphs[1].runs.size(), 2u);
    EXPECT_TRUE(text.paragraphs[1].runs[0].bold);
    EXPECT_FALSE(text.paragraphs[1].runs[1].bold);
}

TEST(LauncherRtf, NotRtfAndHostileInput)
{
    RtfText text;
    text.paragraphs.resize(3);
    for (const char* notRtf : {"", "plain text", "{\\rt", " {\\rtf1 x}", "{rtf1 x}"}) {
        EXPECT_FALSE(launcherReadRtf(notRtf, text)) << notRtf;
        EXPECT_TRUE(text.paragraphs.empty());
    }
    // Deep nesting is skipped, not followed; the text around it stays.
    const std::string deep = "{\\rtf1 a" + std::string(100000, '{') + "x" + std::string(100000, '}') + "b}";
    ASSERT_TRUE(launcherReadRtf(deep, text));
    EXPECT_EQ(launcherRtfPlainText(text), u"ab\n");
    // A huge text is cut, not grown without end.
    const std::string big = "{\\rtf1 " + std::string(RTF_TEXT_MAX + 100, 'x') + "}";
    ASSERT_TRUE(launcherReadRtf(big, text));
    EXPECT_EQ(launcherRtfPlainText(text).size(), RTF_TEXT_MAX + 1);
    // A NUL inside is a character like any other, and never ends the read early.
    ASSERT_TRUE(launcherReadRtf(std::string_view("{\\rtf1 a\0b}", 11), text));
    EXPECT_EQ(launcherRtfPlainText(text), std::u16string(u"a\0b\n", 4));
}
