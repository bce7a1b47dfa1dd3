/*
 * Turns RTF bytes into paragraphs of formatted runs in one forward pass. Reader::run sends braces
 * to the group stack and backslashes through control() to symbol() or controlWord(); all text,
 * plain or escaped, ends in character(), which applies the fallback, skip and size rules in one
 * place. Formatting and skipping live in the GroupState on top of the stack, so both end with the
 * group that set them.
 */
#include "launcher_rtf.h"

#include "core/str.h"

#include <cstdint>

namespace {

// Groups nested deeper than this are skipped whole: no text file needs them.
constexpr size_t kDepthMax = 128;
constexpr size_t kWordMax = 32;  // letters of a control word
// Ten digits fit easily in a long long, so building the parameter cannot overflow.
constexpr size_t kDigitsMax = 10; // digits of its parameter

// Windows-1252 at 0x80-0x9F (0 where the code page has no character); the rest is Latin-1.
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

char16_t fromCp1252(uint8_t b)
{
    // Byte 0x93, for example, is entry 19 of the table, the left double quote 0x201C. The 0
    // entries come out as '?', so no NUL gets into the text.
    if (b >= 0x80 && b < 0xA0)
        return kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : u'?';
    return char16_t(b);
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Destinations whose text is not part of the document.
bool skippedDestination(std::string_view word)
{
    static const std::string_view kWords[] = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "footnote", "fldinst", "listtable", "listoverridetable",
        "revtbl", "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping", "datastore",
        "latentstyles", "filetbl", "nonshppict", "shpinst", "bkmkstart", "bkmkend", "annotation", "atnid",
        "atnauthor", "comment", "template", "docvar", "mmathPr", "pgdsctbl", "userprops", "xe", "tc",
    };
    for (std::string_view w : kWords)
        if (word == w)
            return true;
    return false;
}

// What a group inherits: open() copies the parent's state and close() drops the copy, which
// restores the parent's formatting.
struct GroupState {
    bool bold = false;
    bool italic = false;
    bool skip = false;
    int fallback = 1; // characters after "\u" that stand in for it (\uc)
};

class Reader {
public:
    Reader(std::string_view in, RtfText& out) : in_(in), out_(out) {}

    void run()
    {
        // One paragraph exists from the start, so character() can use back() without a check.
        out_.paragraphs.assign(1, RtfParagraph{});
        while (pos_ < in_.size() && !done_) {
            const char c = in_[pos_++];
            switch (c) {
            case '{': open(); break;
            case '}': close(); break;
            case '\\': control(); break;
            case '\r':
            case '\n': break; // line ends in the file are not text
            default: character(fromCp1252(uint8_t(c))); break;
            }
        }
        // A document ending in "\par" leaves an empty paragraph behind it, which is dropped here.
        // Empty paragraphs further up stay as blank lines.
        if (out_.paragraphs.back().runs.empty())
            out_.paragraphs.pop_back();
    }

private:
    GroupState& state() { return stack_.back(); }
    bool skipping() const { return overflow_ > 0 || (!stack_.empty() && stack_.back().skip); }

    void open()
    {
        // Groups past the limit are counted, not stored, so that their closing braces are matched
        // up before the stack is popped again. With the stack full, "{{}}" takes overflow_ through
        // 1, 2, 1 and 0.
        if (stack_.size() >= kDepthMax || overflow_ > 0) {
            ++overflow_;
            return;
        }
        // The copy includes `skip`, so groups nested in a skipped destination are skipped too.
        stack_.push_back(stack_.empty() ? GroupState{} : stack_.back());
    }

    void close()
    {
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (!stack_.empty())
            stack_.pop_back();
        if (stack_.empty())
            done_ = true; // the document's own group has ended
    }

    void character(char16_t c)
    {
        // Comes before the skip test so that fallback characters inside a skipped group are still
        // counted off; otherwise the count would carry over and swallow text after the group.
        if (pendingFallback_ > 0) {
            --pendingFallback_;
            return;
        }
        if (stack_.empty() || skipping())
            return;
        // Reaching the limit ends the whole read through done_, not just this character.
        if (chars_ >= RTF_TEXT_MAX) {
            done_ = true;
            return;
        }
        ++chars_;
        std::vector<RtfRun>& runs = out_.paragraphs.back().runs;
        // A new run starts when the formatting differs from the last run's, so text split by
        // groups or control words of the same style stays in one run.
        if (runs.empty() || runs.back().bold != state().bold || runs.back().italic != state().italic)
            runs.push_back({std::u16string(), state().bold, state().italic});
        runs.back().text += c;
    }

    void paragraph()
    {
        // A paragraph end cancels the fallback still owed, so a short fallback cannot eat the
        // start of the next paragraph.
        pendingFallback_ = 0;
        if (stack_.empty() || skipping())
            return;
        out_.paragraphs.emplace_back();
    }

    void control()
    {
        if (pos_ >= in_.size())
            return;
        const char c = in_[pos_];
        if (!isLetter(c)) {
            ++pos_;
            symbol(c);
            return;
        }
        const size_t start = pos_;
        while (pos_ < in_.size() && isLetter(in_[pos_]) && pos_ - start < kWordMax)
            ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        // A '-' belongs to the word when a digit follows; in "\b-x" the hyphen is text.
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && in_[pos_ + 1] >= '0' && in_[pos_ + 1] <= '9') {
            negative = true;
            ++pos_;
        }
        // Digits past the tenth are still consumed, so they don't turn up as text, but they no
        // longer change the value.
        for (size_t n = 0; pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9'; ++pos_, ++n) {
            hasParam = true;
            if (n < kDigitsMax)
                param = param * 10 + (in_[pos_] - '0');
        }
        if (negative)
            param = -param;
        if (pos_ < in_.size() && in_[pos_] == ' ')
            ++pos_; // the delimiter belongs to the word
        controlWord(word, hasParam, param);
    }

    void symbol(char c)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}': character(char16_t(c)); break;
        case '~': character(u'\u00A0'); break;
        case '_': character(u'\u2011'); break;
        case '-': break; // an optional hyphen: the line is not broken here
        case '*':
            if (!stack_.empty())
                state().skip = true; // a destination this reader doesn't know
            break;
        case '\'': {
            // Two hex digits give one code page byte: "\'e9" is 14 * 16 + 9 = 233, an e with an
            // acute accent. If either digit is missing, nothing more is consumed.
            const int hi = pos_ < in_.size() ? strHexValue(in_[pos_]) : -1;
            const int lo = pos_ + 1 < in_.size() ? strHexValue(in_[pos_ + 1]) : -1;
            if (hi < 0 || lo < 0)
                break;
            pos_ += 2;
            character(fromCp1252(uint8_t(hi * 16 + lo)));
            break;
        }
        case '\r':
        case '\n': paragraph(); break;
        default: break;
        }
    }

    void controlWord(std::string_view word, bool hasParam, long long param)
    {
        // For switches such as "\b": "\b" and "\b1" turn it on, "\b0" turns it off.
        const bool on = !hasParam || param != 0;
        if (word == "par" || word == "sect" || word == "page") {
            paragraph();
        } else if (word == "line") {
            character(u'\n');
        } else if (word == "tab") {
            character(u'\t');
        } else if (word == "bin") {
            // Binary data of that many bytes: never text, and never read past the input.
            const size_t n = hasParam && param > 0 ? size_t(param) : 0;
            // Comparing with the bytes left avoids adding first, which could overflow. The jump
            // also happens in skipped groups, so braces within the data don't upset the group
            // stack.
            pos_ += n < in_.size() - pos_ ? n : in_.size() - pos_;
        } else if (stack_.empty()) {
            // The words below read or change state(), which needs an open group.
            return;
        } else if (word == "b") {
            state().bold = on;
        } else if (word == "i") {
            state().italic = on;
        } else if (word == "plain") {
            state().bold = state().italic = false;
        } else if (word == "uc") {
            state().fallback = hasParam && param >= 0 && param < 16 ? int(param) : 1;
        } else if (word == "u") {
            if (!hasParam)
                return;
            const long long v = param < 0 ? param + 65536 : param;
            character(char16_t(v & 0xFFFF));
            // Set after the call above, since character() would otherwise drop the character
            // itself as its own fallback.
            pendingFallback_ = state().fallback;
        } else if (word == "emdash") {
            character(u'\u2014');
        } else if (word == "endash") {
            character(u'\u2013');
        } else if (word == "bullet") {
            character(u'\u2022');
        } else if (word == "lquote") {
            character(u'\u2018');
        } else if (word == "rquote") {
            character(u'\u2019');
        } else if (word == "ldblquote") {
            character(u'\u201C');
        } else if (word == "rdblquote") {
            character(u'\u201D');
        } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
            character(u' ');
        } else if (skippedDestination(word)) {
            state().skip = true;
        }
    }

    std::string_view in_;
    RtfText& out_;
    size_t pos_ = 0;
    std::vector<GroupState> stack_;
    size_t overflow_ = 0;    // groups opened beyond kDepthMax, still open
    int pendingFallback_ = 0; // fallback characters of the last "\u" still to drop
    size_t chars_ = 0;
    bool done_ = false;
};

} // namespace

bool launcherReadRtf(std::string_view rtf, RtfText& out)
{
    out.paragraphs.clear();
    if (rtf.substr(0, 5) != "{\\rtf")
        return false;
    Reader(rtf, out).run();
    return true;
}

std::u16string launcherRtfPlainText(const RtfText& text)
{
    std::u16string out;
    for (const RtfParagraph& p : text.paragraphs) {
        for (const RtfRun& r : p.runs)
            out += r.text;
        out += u'\n';
    }
    return out;
}
