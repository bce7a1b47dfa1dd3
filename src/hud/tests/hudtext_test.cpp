// The HUD text panel base: labels, the pen, the line buffer and the fit around the text.
#include "hud/hudtext.h"

#include "core/pref.h"
#include "hudpanel_fixture.h"
#include "ui/uiloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string>
#include <vector>

namespace {

using hud_test::PanelScreen;
using hud_test::RecordingContext;

// A panel that prints what the test gives it.
class Panel : public persHUDTextView {
public:
    // One frame of the panel: the base class draws and brings its labels up to date, the pen is
    // set to the start, each piece is a Print call of its own, and the fit comes last because it
    // measures what was printed. The pieces pass through "%ls", so a percent sign in them is plain
    // text.
    void Text(const std::vector<std::wstring>& pieces)
    {
        persHUDTextView::Draw();
        BeginText();
        for (const std::wstring& p : pieces)
            Print(L"%ls", p.c_str());
        FitToText(0);
    }
};

class TextView : public ::testing::Test {
protected:
    void SetUp() override
    {
        uiLocClearForTest();
        uiLocSetForTest("hud.test.one", u"One");
        uiLocSetForTest("hud.test.two", u"Two");
        panel = new Panel;
        screen.root->AddChild(panel);
        // Expected places are worked out from this frame: with a height of 40 and lines of 14, the
        // first line lies at 26 and the second at 12.
        panel->SetFrameDirect(100, 100, 50, 40);
        panel->Show();
    }
    void TearDown() override
    {
        uiLocClearForTest();
    }
    hud_test::PrefSandbox prefs;
    PanelScreen screen;
    Panel* panel = nullptr;
};

TEST_F(TextView, LabelsInsertedLaterStayEmptyUntilTheLanguageChanges)
{
    // Asking for a label is what registers its key. This one is registered before the first draw,
    // so that draw loads its text.
    panel->Label("hud.test.one");
    panel->Text({});
    EXPECT_EQ(std::wstring(panel->Label("hud.test.one")), L"One");
    EXPECT_EQ(std::wstring(panel->Label("hud.test.two")), L"") << "inserted after the first load";
    panel->Text({});
    EXPECT_EQ(std::wstring(panel->Label("hud.test.two")), L"") << "same language: no reload";
    // A language other than the loaded one makes the next draw load the labels again, and this
    // time the second key is among them.
    prefSetInt("app.language", 3);
    panel->Text({});
    EXPECT_EQ(std::wstring(panel->Label("hud.test.two")), L"Two");
    EXPECT_EQ(panel->LabelLanguage(), 3);
    panel->Label("hud.test.none");
    prefSetInt("app.language", 0);
    panel->Text({});
    EXPECT_EQ(std::wstring(panel->Label("hud.test.none")), L"?hud.test.none?") << "a key without text";
}

TEST_F(TextView, PrintContinuesTheLineUntilALineFeed)
{
    // An empty piece still makes a draw call, hence four texts from four pieces and an empty third
    // line.
    panel->Text({L"ab", L"cd\n", L"e\n", L""});
    const auto& t = screen.gc.texts;
    ASSERT_EQ(t.size(), 4u);
    // Line height 12 + 2; the first line's origin is the height less the line height.
    EXPECT_EQ(t[0].x, 0);
    EXPECT_EQ(t[0].y, 40 - 14) << "drawn without Render: view coordinates";
    // The recording context gives each character a width of 8, so two characters move the pen by
    // 16.
    EXPECT_EQ(t[1].x, 16) << "continues after 'ab'";
    EXPECT_EQ(t[1].y, t[0].y);
    EXPECT_EQ(t[2].x, 0) << "the line feed went back to the left border";
    EXPECT_EQ(t[2].y, t[0].y - 14);
    EXPECT_EQ(t[1].text, u"cd") << "the line feed is not drawn";
    EXPECT_EQ(screen.gc.lines(), (std::vector<std::string>{"abcd", "e", ""}));
}

TEST_F(TextView, OneCallDrawsAtMost254Characters)
{
    const std::wstring longText(300, L'x');
    panel->Text({longText});
    ASSERT_EQ(screen.gc.texts.size(), 1u);
    EXPECT_EQ(screen.gc.texts[0].text.size(), 254u);
    screen.gc.clear();
    // The text has 255 characters with its line feed, and the cut at 254 takes away just the line
    // feed.
    panel->Text({std::wstring(254, L'y') + L"\n"});
    EXPECT_EQ(screen.gc.texts[0].text.size(), 254u) << "a full line without its line feed";
    // Narrow text is cut the same way.
    screen.gc.clear();
    panel->BeginText();
    panel->PrintNarrow("%s", std::string(300, 'n').c_str());
    EXPECT_EQ(screen.gc.texts[0].text.size(), 254u);
}

// What a panel drew: each piece's text and place, and where the pen ended.
std::vector<std::string> drawnPieces(const RecordingContext& gc, const persHUDTextView& p)
{
    // The pen's end place is part of the record because a line feed is never drawn: two runs with
    // equal texts can still differ in whether the line was ended.
    std::vector<std::string> out;
    for (const auto& t : gc.texts)
        out.push_back(std::string(t.text.begin(), t.text.end()) + " @" + std::to_string(t.x) + "," +
                      std::to_string(t.y) + " n" + std::to_string(t.text.size()));
    out.push_back("pen " + std::to_string(p.PenX()) + "," + std::to_string(p.PenY()));
    return out;
}

TEST_F(TextView, PlainLinesDrawAsTheirFormattedLines)
{
    const std::u16string pair = u"\U0001F600";
    // The lengths lie around the cut. With the line feed added, 253 characters make exactly 254
    // and keep it, while 254 characters lose it, and the text that follows then continues on the
    // same line.
    const std::u16string cases[] = {
        u"", u"abc", u"a\n", u"a\nb", std::u16string(252, u'x') + u"\n", std::u16string(253, u'x'),
        std::u16string(254, u'x'), std::u16string(255, u'x'), std::u16string(253, u'x') + u"\n",
        std::u16string(254, u'x') + u"\n", [&] {
            // 253 pairs are 506 UTF-16 units, but only 253 characters where wchar_t holds a whole
            // code point. With the line feed that just fits, so a cut that counts units would show
            // here.
            std::u16string s;
            for (int i = 0; i < 253; ++i)
                s += pair;
            return s;
        }(),
        [&] {
            std::u16string s;
            for (int i = 0; i < 260; ++i)
                s += pair;
            return s;
        }(),
        std::u16string(u"\xD800b"), std::u16string(252, u'x') + pair + u"y",
        // The first character past the basic plane, and lone low surrogates at the cut.
        std::u16string(u"\U00010000z"), std::u16string(253, u'x') + u"\U00010000",
        std::u16string(252, u'x') + u"a\xDC00yz", std::u16string(252, u'x') + u"\xDC00\xDC01yz"};
    for (const std::u16string& text : cases) {
        // Draw runs before the record is cleared, so nothing it may draw enters the comparison.
        // BeginText then starts both ways of printing from the same place.
        panel->persHUDTextView::Draw();
        screen.gc.clear();
        panel->BeginText();
        panel->Print(L"%ls\n", hudToWchar(text.c_str()).c_str());
        // The second line shows where the first one left the pen, in particular when the cut has
        // swallowed the line feed.
        panel->Print(L"%ls\n", hudToWchar(u"next").c_str());
        const std::vector<std::string> formatted = drawnPieces(screen.gc, *panel);
        screen.gc.clear();
        panel->BeginText();
        panel->PrintLine(text.c_str());
        panel->PrintLine(u"next");
        EXPECT_EQ(drawnPieces(screen.gc, *panel), formatted) << text.size() << " units";

        // Each unit is narrowed to its low byte, which can be zero and then ends the text early:
        // the pair D83D DE00 becomes "=" and a terminator. The size in the failure message
        // therefore counts bytes that may not have been printed.
        const std::string narrow(text.begin(), text.end());
        screen.gc.clear();
        panel->BeginText();
        panel->PrintNarrow("%s\n", narrow.c_str());
        panel->PrintNarrow("%s\n", "next");
        const std::vector<std::string> narrowFormatted = drawnPieces(screen.gc, *panel);
        screen.gc.clear();
        panel->BeginText();
        panel->PrintNarrowLine(narrow.c_str());
        panel->PrintNarrowLine("next");
        EXPECT_EQ(drawnPieces(screen.gc, *panel), narrowFormatted) << narrow.size() << " bytes";
    }
}

TEST_F(TextView, WideFormatsKeepTheDegreeSignAndCharactersBeyondTheBasicPlane)
{
    panel->persHUDTextView::Draw();
    panel->BeginText();
    // 12.25 is stored exactly and lies halfway between two results, so rounding to even gives
    // 12.2. The degree sign is passed as a character, not as part of the format.
    panel->Print(L"%.1f%lc %ls\n", 12.25, wchar_t(176), L"\U0001F600");
    ASSERT_EQ(screen.gc.texts.size(), 1u);
    EXPECT_EQ(screen.gc.texts[0].text, std::u16string(u"12.2\u00B0 \U0001F600"));
    EXPECT_EQ(hudToWchar(u"\U0001F600\u00B0"), std::wstring(L"\U0001F600\u00B0"));
}

// The panels' formats, each against the C library's wide printf of the same arguments.
class Formats : public TextView {
protected:
    // The same arguments go to the library and to the panel. The library's text is then shortened
    // by the panel's own rules, the cut at 254 and the undrawn line feed, before the two are
    // compared.
    template <class... A>
    void same(const wchar_t* format, A... args)
    {
        // The reference must hold the uncut text, since swprintf reports a failure when its buffer
        // is too small instead of cutting the text.
        std::vector<wchar_t> reference(4096);
        const int n = std::swprintf(reference.data(), reference.size(), format, args...);
        ASSERT_GE(n, 0) << "reference failed";
        reference[size_t(std::min(n, 254))] = 0;
        std::u16string expected = hudToU16(reference.data());
        // Only a line feed that survived the cut is still at the end here, and Print does not draw
        // it.
        if (!expected.empty() && expected.back() == u'\n')
            expected.pop_back();
        screen.gc.clear();
        panel->BeginText();
        panel->Print(format, args...);
        ASSERT_EQ(screen.gc.texts.size(), 1u);
        const std::wstring shown = hudToWchar(screen.gc.texts[0].text.c_str());
        EXPECT_EQ(screen.gc.texts[0].text, expected) << "format " << std::string(format, format + wcslen(format))
                                                    << " gave " << std::string(shown.begin(), shown.end());
    }
};

TEST_F(Formats, NumbersTextsAndCutsAsTheLibraryFormatsThem)
{
    panel->persHUDTextView::Draw();
    // Among these are exact ties, which go to the even digit (0.5 gives 0, 1.5 and 2.5 both give
    // 2), and 0.35, which is stored slightly below its written value and gives 0.3. 1e300 has 301
    // digits and runs into the cut.
    const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.25, 0.35, 12.25, 99.95, -99.95, 1e-7,
                             123456.789, -3.14159, 1e300, 1e22, 5e-324};
    for (double v : values) {
        same(L"%.0f", v);
        same(L"%1.0f", v);
        same(L"%.1f", v);
        same(L"%6.1f", v);
        same(L"%5.1f%lc", v, wint_t(176));
        same(L"%3.1f%%", v);
        same(L"%.0lf, %.0lf", v, -v);
        same(L"%g %e %-8.2f|%+08.3f", v, v, v, v);
    }
    for (int i : {0, 7, -7, 59, 100, 2147483647, -2147483647 - 1}) {
        same(L"%02d:%02d", i, -i / 2);
        same(L"%d %i %5d %-5d| %x %X %o", i, i, i, i, i, i, i);
        same(L"%ums", unsigned(i));
    }
    // A sweep through ties and near-ties of the fixed-point rounding.
    for (int i = -3000; i <= 3000; ++i) {
        // The small addition moves most values just off a tie. At i = 500 the remainder is 3, so
        // the value lies a little above 2.5 and rounds to 3 with no decimals; at i = 700 the
        // remainder is 0, and 3.5 stays a true tie that goes to 4.
        const double v = i * 0.005 + (i % 7) * 1e-12;
        same(L"%.0f|%.1f|%.2f|%1.0f|%05.1f|%+.3f|% f|%#.0f|%-7.1lf|", v, v, v, v, v, v, v, v, v);
        same(L"%.1f %.4f %.9f %F", v * 1e7, v * 1e3, v / 7, -v * 3.3);
    }
    same(L"%.0f %.1f %f %.3f", 1099511627775.75, 1e11 + 0.05, 1e12, 4e15);
    same(L"%f %.1f %f", std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
         std::nan(""));
    same(L"%ld %lu %+d % d %+u %-04d| %07d %+06d", -1234567890123L, 1234567890123UL, 5, 5, 5u, -3, -42, 42);
    same(L"%ls: %d\n", L"Range", 4);
    same(L"%ls %ls", L"\U0001F600\u00e9", L"");
    same(L"%ls", std::wstring(300, L'q').c_str());
    // The cut falls inside the number: 250 letters leave room for four characters, so "1234" is
    // drawn and ".5" is lost.
    same(L"%ls%.1f", std::wstring(250, L'q').c_str(), 1234.5);
    same(L"%%%ls%%", L"x");
    // Left to the library: widths on texts, starred widths, narrow texts and characters.
    same(L"[%-6ls|%.2ls|%6lc]", L"ab", L"abcdef", wint_t(L'z'));
    // The starred width and precision take arguments of their own, so the first number is 3 in a
    // width of 5 and the second is 1.234 with two decimals.
    same(L"%*d|%.*f", 5, 3, 2, 1.234);
    same(L"%s %c %lld", "narrow", 'c', 12LL);
    // A precision of zero prints nothing for the value 0, so the first number leaves no trace
    // before the bar.
    same(L"%.0d|%.0d", 0, 3);
    same(L"%.3d|%5.2d", 7, -4);
    same(L"%#x", 255u);
    // The padding alone is longer than the cut, so the closing bar is not drawn.
    same(L"%-300d|", 1);
    same(L"%.200f", 1.0);
}

TEST_F(Formats, AKeptTextFollowsItsValuesItsTextsAndItsFormat)
{
    panel->persHUDTextView::Draw();
    // The same addresses from frame to frame, their contents changed in place between them.
    wchar_t format[32] = L"%ls %.1f %d|%lc";
    // Room for the step that writes 300 letters and a terminator.
    wchar_t text[400] = L"one";
    char narrow[16] = "n1";
    // A step changes the test's own variables through pointers and references, so the addresses
    // passed to Print stay the same and only the contents differ.
    struct Step {
        const char* what;
        void (*change)(wchar_t* format, wchar_t* text, double& v, int& i, char* narrow);
    };
    double v = 1.25;
    int i = 7;
    // The steps build on each other, so their order matters. Negative zero follows zero because
    // the two compare equal as numbers yet print differently: text kept on a plain comparison
    // would still show "0.0" where "-0.0" is due.
    const Step steps[] = {
        {"first frame", [](wchar_t*, wchar_t*, double&, int&, char*) {}},
        {"nothing changed", [](wchar_t*, wchar_t*, double&, int&, char*) {}},
        {"the number", [](wchar_t*, wchar_t*, double& v, int&, char*) { v = 1.35; }},
        {"zero", [](wchar_t*, wchar_t*, double& v, int&, char*) { v = 0.0; }},
        {"negative zero", [](wchar_t*, wchar_t*, double& v, int&, char*) { v = -0.0; }},
        {"the text in place", [](wchar_t*, wchar_t* t, double&, int&, char*) { std::wcscpy(t, L"two"); }},
        {"a longer text", [](wchar_t*, wchar_t* t, double&, int&, char*) { std::wcscpy(t, L"two and more"); }},
        {"an empty text", [](wchar_t*, wchar_t* t, double&, int&, char*) { t[0] = 0; }},
        {"a text past the cut", [](wchar_t*, wchar_t* t, double&, int&, char*) {
             // These letters fill the whole drawn text, so the values after them are cut off.
             std::wmemset(t, L'q', 300);
             t[300] = 0;
         }},
        {"the integer", [](wchar_t*, wchar_t* t, double&, int& i, char*) {
             // The text must be short again, or the changed integer would lie behind the cut and
             // not show.
             std::wcscpy(t, L"one");
             i = -7;
         }},
        {"the format in place", [](wchar_t* f, wchar_t*, double&, int&, char*) { std::wcscpy(f, L"%ls %.2f %x|%lc\n"); }},
        {"a narrow text", [](wchar_t* f, wchar_t*, double&, int&, char*) { std::wcscpy(f, L"%ls %.2f %d|%lc %s"); }},
        {"the narrow text in place", [](wchar_t*, wchar_t*, double&, int&, char* n) { std::strcpy(n, "n2"); }},
        {"back to kept arguments", [](wchar_t* f, wchar_t*, double&, int&, char*) { std::wcscpy(f, L"%ls %.0f %ld|%lc"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(format, text, v, i, narrow);
        // The argument types must match the format in force, so the format decides the call. The
        // search for a narrow text does not hit "%ls", which has a letter in between. The
        // character follows the integer: 7 gives 'h', and -7 gives 'b' because its low three bits
        // are 1.
        if (std::wcsstr(format, L"%s"))
            same(format, text, v, i, wint_t(L'a' + (i & 7)), narrow);
        else if (std::wcsstr(format, L"%ld"))
            same(format, text, v, long(i) * 100000000000L, wint_t(L'a' + (i & 7)));
        else
            same(format, text, v, i, wint_t(L'a' + (i & 7)));
    }
    // An empty text and then none at all, as the library shows each.
    same(L"[%ls]", L"");
    // The cast gives the argument the type that "%ls" expects. With an empty text before and after
    // it, a kept text that mixes up empty and null would show in one of the calls.
    same(L"[%ls]", static_cast<const wchar_t*>(nullptr));
    same(L"[%ls]", L"");
}

TEST_F(TextView, FramesOfOtherPiecesDrawTheirOwnText)
{
    // Each frame's n-th Print is compared with the last frame's n-th: pieces that come and go
    // shift the others to other places.
    const std::vector<std::vector<std::wstring>> frames = {
        {L"a", L"b\n", L"c\n"}, {L"a", L"b\n", L"c\n"}, {L"b\n", L"c\n"}, {L"x", L"a", L"b\n", L"c\n"},
        {L"x", L"a", L"b\n", L"c\n"}, {}, {L"a", L"b\n", L"c\n"},
    };
    for (size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        screen.gc.clear();
        panel->Text(frames[f]);
        // The expected lines come from joining the pieces and splitting at line feeds. "a", "b\n"
        // and "c\n" give "ab", "c" and an empty rest.
        std::vector<std::string> expected(1);
        for (const std::wstring& piece : frames[f])
            for (wchar_t c : piece)
                if (c == L'\n')
                    expected.emplace_back();
                else
                    expected.back().push_back(char(c));
        // Nothing is drawn after the last line feed, so the empty rest does not count as a line.
        if (!frames[f].empty() && expected.back().empty())
            expected.pop_back();
        if (frames[f].empty())
            expected.clear();
        EXPECT_EQ(screen.gc.lines(), expected);
    }
}

// Widths of 8.6 a character and a left border of 2.5: the origin moves by the whole parts of
// each offset, as the context truncates every translation it is given.
class FractionalContext : public RecordingContext {
public:
    // A fraction in the width makes the pen and the truncated origin drift apart, which whole
    // widths cannot show.
    float TextWidthW(int, const char16_t* text) override
    {
        return text ? 8.6f * float(std::u16string(text).size()) : 0;
    }
};

TEST(TextViewFractions, LinesStartWhereTheTruncatedMovesLeaveTheOrigin)
{
    hud_test::PrefSandbox prefs;
    auto* gc = new FractionalContext;
    Trel::Viewport root(gc, 0, 0, 1024, 768);
    auto* panel = new Panel;
    root.AddChild(panel);
    panel->SetFrameDirect(100, 100, 50, 40);
    // The right border comes first and the left one second, so 2.5 is where a line starts.
    panel->SetInsets(5, 2.5f, 2, 4);
    panel->Show();
    panel->Text({L"abc", L"de\n", L"f\n", L"ghij", L"k\n", L"l"});
    // By hand: the first line at (trunc 2.5, trunc (40 - 2 - 14)); each piece moves the origin
    // by trunc(width); a line end by trunc(2.5 - pen x) and -14.
    float tx = 2, ty = 24, pen = 2.5f;
    std::vector<std::pair<float, float>> expected;
    const std::vector<std::pair<int, bool>> pieces = {{3, false}, {2, true}, {1, true}, {4, false}, {1, true}, {1, false}};
    for (const auto& [chars, ends] : pieces) {
        // The first piece is expected at 2, 24. Its width of 25.8 moves the origin by 25 to 27,
        // while the pen goes to 28.3 and keeps its fraction.
        expected.emplace_back(tx, ty);
        const float w = 8.6f * float(chars);
        tx += std::trunc(w);
        pen += w;
        if (ends) {
            // The way back is worked out from the pen, not from the origin's own moves, so a line
            // need not start exactly where the one before it did.
            tx += std::trunc(2.5f - pen);
            ty -= 14;
            pen = 2.5f;
        }
    }
    ASSERT_EQ(gc->texts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(gc->texts[i].x, expected[i].first) << "piece " << i;
        EXPECT_EQ(gc->texts[i].y, expected[i].second) << "piece " << i;
    }
}

// The panel starts at the given corner with a size of 50 by 40. The half of the parent it lies in
// decides which edge stays in place as the size changes.
struct FitCase {
    const char* what;
    float x, y;          // the panel's lower-left corner in the 1024 x 768 parent
    int lines;           // lines ended
    int widest;          // characters of the longest line
    float expectX, expectY, expectW, expectH;
};

TEST_F(TextView, TheFitKeepsTheEdgeNearestTheParentsEdge)
{
    // Borders: left 3, right 5, top 2, bottom 4. Lines are 14 high; with n lines ended the
    // lowest line is n - 1 lines below the first, or one below it when none ended.
    panel->SetInsets(5, 3, 2, 4);
    // Three ended lines with ten characters in the widest give 3 + 80 + 5 = 88 by 2 + 42 + 4 = 48.
    // In the right half the right edge stays at 950, so x becomes 862. The height never falls
    // below two lines: one ended line and none both expect 34.
    const FitCase cases[] = {
        // height = 40 - lowest + 4, lowest = 40 - 2 - 14 - 14 * max(1, n - 1 + 0)... computed below
        {"lower left keeps its lower-left corner", 100, 100, 3, 10, 100, 100, 3 + 80 + 5, 2 + 14 * 3 + 4},
        {"right half grows to the left", 900, 100, 3, 10, 900 + 50 - 88, 100, 88, 48},
        {"upper half grows downwards", 100, 600, 3, 10, 100, 600 + 40 - 48, 88, 48},
        {"upper right", 900, 600, 1, 2, 900 + 50 - (3 + 16 + 5), 600 + 40 - (2 + 28 + 4), 3 + 16 + 5, 2 + 28 + 4},
        {"no line ended: two lines high", 100, 100, 0, 4, 100, 100, 3 + 32 + 5, 2 + 28 + 4},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's fit has moved and resized the panel, so the frame is set anew.
        panel->SetFrameDirect(c.x, c.y, 50, 40);
        panel->persHUDTextView::Draw();
        panel->BeginText();
        // Only the first line is wide. A fit that measured the last line instead of the widest
        // would come out too narrow.
        for (int i = 0; i < c.lines; ++i)
            panel->Print(L"%ls\n", std::wstring(size_t(i == 0 ? c.widest : 1), L'w').c_str());
        if (c.lines == 0)
            panel->Print(L"%ls", std::wstring(size_t(c.widest), L'w').c_str());
        panel->FitToText(0);
        EXPECT_EQ(panel->X(), c.expectX);
        EXPECT_EQ(panel->Y(), c.expectY);
        EXPECT_EQ(panel->Width(), c.expectW);
        EXPECT_EQ(panel->Height(), c.expectH);
    }
}

TEST_F(TextView, TheFitHonoursTheMinimumSizesAndAHiddenPanelKeepsItsSize)
{
    // One line of text needs far less than 100, so the minimum decides the height.
    panel->SetMinSize(0, 100);
    panel->Text({L"a\n"});
    EXPECT_EQ(panel->Height(), 100) << "the markup's minimum height";
    panel->persHUDTextView::Draw();
    panel->BeginText();
    panel->Print(L"a\n");
    // The argument is a minimum width: a single character would need far less than 200.
    panel->FitToText(200);
    EXPECT_EQ(panel->Width(), 200);
    float w, h;
    panel->GetMinSize(&w, &h);
    EXPECT_EQ(w, 200) << "the minimum width is stored";

    // The fit has stored its minimum width in the panel. It is cleared so that it plays no part in
    // the hidden case.
    panel->SetMinSize(0, 0);
    // In the upper right a visible panel would change in place as well as in size with this text,
    // whose 40 characters are 320 wide. The four checks together show that a hidden panel is left
    // alone.
    panel->SetFrameDirect(900, 600, 50, 40);
    panel->Hide();
    panel->persHUDTextView::Draw();
    panel->BeginText();
    panel->Print(L"%ls\n", std::wstring(40, L'z').c_str());
    panel->FitToText(0);
    EXPECT_EQ(panel->X(), 900);
    EXPECT_EQ(panel->Y(), 600);
    EXPECT_EQ(panel->Width(), 50);
    EXPECT_EQ(panel->Height(), 40);
}

} // namespace
