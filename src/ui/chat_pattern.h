#pragma once
// The language filter's patterns: the ECMAScript forms a rule file uses (literals, ".",
// classes with ranges and \d \w \s, groups, "(?:", "|", "* + ? {n,m}" greedy or lazy, "^ $ \b
// \B"), matched without regard to case by a Pike machine over code points: every search is
// linear in the text and runs without recursion, whatever the pattern nests. Back references
// and look-arounds don't compile. Main thread only (each pattern keeps its own work lists).
#include <string>
#include <vector>

class ChatPattern {
public:
    // False (the pattern unusable) for a pattern outside the forms above or too large.
    bool compile(const std::wstring& pattern);
    // The leftmost first match: true with (start, end) of the whole match and of each group in
    // `caps` (-1 for a group that took no part).
    bool search(const std::wstring& text, std::vector<int>* caps) const;
    int groups() const { return groups_; }

    struct Inst {
        int op = 0;
        int x = 0, y = 0;
        wchar_t c = 0;
    };
    struct Range {
        wchar_t lo, hi;
    };
    struct Class {
        bool negated = false;
        std::vector<Range> ranges;
        int named = 0; // bits: 1 \d, 2 \D, 4 \w, 8 \W, 16 \s, 32 \S
    };

private:
    friend struct ChatPatternParser;
    std::vector<Inst> prog_;
    std::vector<Class> classes_;
    int groups_ = 0;
};

// Case folding of one code point (ASCII, Latin-1, Greek, Cyrillic).
wchar_t chatFoldCase(wchar_t c);
