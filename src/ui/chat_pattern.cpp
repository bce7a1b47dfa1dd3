// A small regular-expression machine for the language filter (no backtracking).
#include "ui/chat_pattern.h"

#include <utility>

namespace {

// Compiles a filter pattern into a small instruction program and runs it over a text by advancing
// all live threads one character at a time. ChatPattern::compile lets ChatPatternParser build
// fragments by recursive descent, joins them with append, and stores program, character classes
// and group count in the pattern. ChatPattern::search reads these three and keeps its thread lists
// and capture blocks local. List order is priority order throughout, which is how greedy, lazy and
// alternative choices are settled without going back in the text. Letter case is folded on both
// sides, by chatFoldCase at compile time and during the search.
enum Op { CHAR, ANY, CLASS, SPLIT, JMP, SAVE, MATCH, BOL, EOL, WORDB, NWORDB };

// Counted repeats are expanded into copies, so nesting multiplies the size: ((a{100}){100}){100}
// reaches 10202 instructions at the second level and fails while the third is being copied.
constexpr size_t kMaxProgram = 20000;
// Bounds the parser's recursion, as each open group adds a parseAlt, parseSeq and parseAtom call;
// the 65th nested group fails.
constexpr int kMaxDepth = 64;

// ASCII only, so \w and \b treat an accented letter as a non-word character.
bool isWord(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_'; }
bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool isSpace(wchar_t c)
{
    return c == L' ' || (c >= 9 && c <= 13) || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}
bool isLineEnd(wchar_t c) { return c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029; }

// The reverse of chatFoldCase, needed by classHas. 0xF7 is the division sign and 0x3C2 the final
// sigma, neither of which has a capital 32 below it.
wchar_t upperOf(wchar_t c)
{
    if (c >= L'a' && c <= L'z')
        return wchar_t(c - 32);
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) || (c >= 0x430 && c <= 0x44F))
        return wchar_t(c - 32);
    if (c >= 0x450 && c <= 0x45F)
        return wchar_t(c - 80);
    return c;
}

using Frag = std::vector<ChatPattern::Inst>;

// Jump targets count from the start of their own fragment, so they move by the length already in
// `to`. Other instructions must not be shifted: x is a class index in CLASS and a capture slot in
// SAVE. `to` and `from` must be different vectors, since `to` grows during the loop.
void append(Frag& to, const Frag& from)
{
    const int shift = int(to.size());
    for (ChatPattern::Inst i : from) {
        if (i.op == SPLIT || i.op == JMP) {
            i.x += shift;
            i.y += shift;
        }
        to.push_back(i);
    }
}

ChatPattern::Inst inst(int op, int x = 0, int y = 0, wchar_t c = 0)
{
    ChatPattern::Inst i;
    i.op = op;
    i.x = x;
    i.y = y;
    i.c = c;
    return i;
}

// Lays out SPLIT, body, JMP 0. For a one-instruction body the greedy split is (1, 3), and 3 lies
// just past the fragment, where the next appended part begins. Lazy swaps the two targets, because
// x is the preferred one.
Frag star(const Frag& e, bool greedy)
{
    Frag f;
    const int n = int(e.size());
    f.push_back(greedy ? inst(SPLIT, 1, n + 2) : inst(SPLIT, n + 2, 1));
    append(f, e);
    f.push_back(inst(JMP, 0, 0));
    // append shifted the body's jumps by one; the loop's own jump goes back to 0.
    return f;
}

// Like star but without the jump back: a split that either enters the body or skips to just past
// it.
Frag quest(const Frag& e, bool greedy)
{
    Frag f;
    const int n = int(e.size());
    f.push_back(greedy ? inst(SPLIT, 1, n + 1) : inst(SPLIT, n + 1, 1));
    append(f, e);
    return f;
}

} // namespace

// Maps capitals to small letters in the covered ranges and returns other characters unchanged.
// 0xD7 is the multiplication sign, so it is left out of the Latin-1 range.
wchar_t chatFoldCase(wchar_t c)
{
    if (c >= L'A' && c <= L'Z')
        return wchar_t(c + 32);
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9) || (c >= 0x410 && c <= 0x42F))
        return wchar_t(c + 32);
    if (c >= 0x400 && c <= 0x40F)
        return wchar_t(c + 80);
    return c;
}

// Recursive descent over the pattern, one method for each level: parseAlt, parseSeq, parseAtom,
// parseRepeat. Compile initialises it by position, so the order of the first four fields matters.
// The pattern is held by reference and must outlive the parser.
struct ChatPatternParser {
    const std::wstring& s;
    size_t at = 0;
    int depth = 0;
    ChatPattern& out;
    // Cleared by fail() and not set again, so one error ends every loop on the way out.
    bool ok = true;

    bool more() const { return at < s.size(); }
    // Gives 0 at the end, so callers can compare with a syntax character without checking more()
    // first.
    wchar_t peek() const { return more() ? s[at] : 0; }

    bool fail()
    {
        ok = false;
        return false;
    }

    static int hex(wchar_t c)
    {
        if (c >= L'0' && c <= L'9')
            return c - L'0';
        if (c >= L'a' && c <= L'f')
            return c - L'a' + 10;
        if (c >= L'A' && c <= L'F')
            return c - L'A' + 10;
        return -1;
    }

    // After a backslash: a single character (true), or a named set into `named`.
    bool escape(wchar_t* c, int* named, bool inClass)
    {
        if (!more())
            return fail();
        const wchar_t e = s[at++];
        *named = 0;
        switch (e) {
        case L'd': *named = 1; return true;
        case L'D': *named = 2; return true;
        case L'w': *named = 4; return true;
        case L'W': *named = 8; return true;
        case L's': *named = 16; return true;
        case L'S': *named = 32; return true;
        case L't': *c = L'\t'; return true;
        case L'n': *c = L'\n'; return true;
        case L'r': *c = L'\r'; return true;
        case L'f': *c = L'\f'; return true;
        case L'v': *c = L'\v'; return true;
        case L'b':
            // Backspace exists only inside a class. Outside one, parseAtom takes \b as a word
            // boundary before it gets here.
            if (inClass) {
                *c = L'\b';
                return true;
            }
            return fail();
        case L'0': *c = 0; return true;
        case L'x':
        case L'u': {
            // Exactly 2 or 4 hex digits are required: \x41 gives 4 * 16 + 1 = 65, while \x4
            // followed by a non-hex character fails.
            const int digits = e == L'x' ? 2 : 4;
            int v = 0;
            for (int i = 0; i < digits; ++i) {
                const int h = more() ? hex(s[at]) : -1;
                if (h < 0)
                    return fail();
                v = v * 16 + h;
                ++at;
            }
            *c = wchar_t(v);
            return true;
        }
        default:
            // Back references and letter escapes of other meanings are not supported.
            if (isWord(e))
                return fail();
            *c = e;
            return true;
        }
    }

    // Entered just after the "[". Characters, ranges and named sets collect in one Class, and the
    // instruction holds only its index, so expanded copies of the atom share it.
    bool parseClass(Frag& f)
    {
        ChatPattern::Class k;
        if (peek() == L'^') {
            k.negated = true;
            ++at;
        }
        bool first = true;
        // A "]" in first place, also after "^", is an ordinary member: []a] holds "]" and "a". It
        // follows that "[]" alone is unclosed and fails.
        while (more() && (s[at] != L']' || first)) {
            first = false;
            wchar_t lo = s[at++];
            int named = 0;
            if (lo == L'\\' && (!escape(&lo, &named, true)))
                return false;
            // A named set can't start a range, so in [\d-x] the "-" is read next as a plain
            // member.
            if (named) {
                k.named |= named;
                continue;
            }
            wchar_t hi = lo;
            // A "-" right before the closing bracket is a literal: [a-] holds "a" and "-".
            if (peek() == L'-' && at + 1 < s.size() && s[at + 1] != L']') {
                ++at;
                hi = s[at++];
                if (hi == L'\\') {
                    // A range must end in a single character, so [a-\d] is refused, as is a
                    // reversed range such as [z-a] below.
                    if (!escape(&hi, &named, true) || named)
                        return fail();
                }
                if (hi < lo)
                    return fail();
            }
            k.ranges.push_back({lo, hi});
        }
        if (!more())
            return fail();
        ++at; // ']'
        out.classes_.push_back(std::move(k));
        f.push_back(inst(CLASS, int(out.classes_.size() - 1)));
        return true;
    }

    // Needs at least one character left; parseSeq has checked that and stops before "|" and ")".
    bool parseAtom(Frag& f)
    {
        const wchar_t c = s[at++];
        switch (c) {
        case L'.': f.push_back(inst(ANY)); return true;
        case L'^': f.push_back(inst(BOL)); return true;
        case L'$': f.push_back(inst(EOL)); return true;
        case L'[': return parseClass(f);
        case L'(': {
            if (++depth > kMaxDepth)
                return fail();
            int group = -1;
            if (peek() == L'?') {
                if (at + 1 < s.size() && s[at + 1] == L':')
                    at += 2;
                else
                    return fail(); // look-arounds and named groups
            } else {
                // Numbered at the opening parenthesis, before the inside is parsed, so in ((a)b)
                // the outer group is 1 and the inner one 2.
                group = ++out.groups_;
            }
            Frag inner;
            if (!parseAlt(inner))
                return false;
            if (peek() != L')')
                return fail();
            ++at;
            --depth;
            // Group g records its start in slot 2g and its end in 2g + 1; slots 0 and 1 belong to
            // the whole match. A "(?:" group emits neither instruction.
            if (group > 0)
                f.push_back(inst(SAVE, 2 * group));
            append(f, inner);
            if (group > 0)
                f.push_back(inst(SAVE, 2 * group + 1));
            return true;
        }
        case L')':
        case L'*':
        case L'+':
        case L'?':
        // A quantifier with nothing before it is an error, and so is a bare "{". A bare "}" or "]"
        // falls to the default case as a literal.
        case L'{':
        case L'|':
            return fail();
        case L'\\': {
            // Must come before escape(), which rejects both letters outside a class.
            if (peek() == L'b' || peek() == L'B') {
                f.push_back(inst(s[at++] == L'b' ? WORDB : NWORDB));
                return true;
            }
            wchar_t e = 0;
            int named = 0;
            if (!escape(&e, &named, false))
                return false;
            if (named) {
                ChatPattern::Class k;
                k.named = named;
                out.classes_.push_back(k);
                f.push_back(inst(CLASS, int(out.classes_.size() - 1)));
            } else {
                // Stored folded, because search folds the text character before comparing.
                f.push_back(inst(CHAR, 0, 0, chatFoldCase(e)));
            }
            return true;
        }
        default:
            f.push_back(inst(CHAR, 0, 0, chatFoldCase(c)));
            return true;
        }
    }

    // False has two meanings: with ok still true no digit was there, with ok false the number
    // passed 1000. parseRepeat tells them apart. The limit is tested after each digit, so n can't
    // overflow.
    bool readCount(int* v)
    {
        if (!more() || !isDigit(s[at]))
            return false;
        long n = 0;
        while (more() && isDigit(s[at])) {
            n = n * 10 + (s[at++] - L'0');
            if (n > 1000)
                return fail();
        }
        *v = int(n);
        return true;
    }

    // Replaces the atom in f with its repeated form. The loop lets quantifiers stack, so a{2}{3}
    // becomes six copies; a "?" straight after a quantifier is instead taken as its lazy mark.
    bool parseRepeat(Frag& f)
    {
        while (ok && more()) {
            const wchar_t q = s[at];
            int lo, hi;
            if (q == L'*') {
                lo = 0, hi = -1;
                ++at;
            } else if (q == L'+') {
                lo = 1, hi = -1;
                ++at;
            } else if (q == L'?') {
                lo = 0, hi = 1;
                ++at;
            } else if (q == L'{') {
                const size_t save = at++;
                if (!readCount(&lo)) {
                    if (!ok)
                        return false;
                    at = save; // a lone "{" is a literal in the annex grammar; keep it simple
                    return fail();
                }
                hi = lo;
                if (peek() == L',') {
                    ++at;
                    // With no number after the comma hi stays -1, meaning no upper bound: {2,} is
                    // two or more.
                    hi = -1;
                    if (more() && isDigit(s[at]) && !readCount(&hi))
                        return false;
                }
                if (peek() != L'}' || (hi >= 0 && hi < lo))
                    return fail();
                ++at;
            } else {
                return true;
            }
            // The comma expression steps over the "?" only when there is one.
            const bool greedy = !(peek() == L'?' && (++at, true));
            const Frag e = f;
            Frag r;
            // The required copies come first. For {0} nothing is added here or below, so the atom
            // vanishes, yet its groups stay counted and report -1.
            for (int i = 0; i < lo; ++i) {
                append(r, e);
                if (r.size() > kMaxProgram)
                    return fail();
            }
            if (hi < 0) {
                append(r, star(e, greedy));
            } else {
                Frag tail;
                // Optional copies are nested from the inside out: a{2,4} becomes aa(a(a)?)?, six
                // instructions. A later copy is thus tried only once the one before it has
                // matched.
                for (int i = lo; i < hi; ++i) {
                    Frag step = e;
                    append(step, tail);
                    tail = quest(step, greedy);
                    if (tail.size() > kMaxProgram)
                        return fail();
                }
                append(r, tail);
            }
            if (r.size() > kMaxProgram)
                return fail();
            f = std::move(r);
        }
        return ok;
    }

    // Leaves a "|" or ")" unread for the caller. An empty sequence is valid and adds nothing, so
    // "a|" may match the empty string.
    bool parseSeq(Frag& f)
    {
        while (ok && more() && s[at] != L'|' && s[at] != L')') {
            Frag atom;
            if (!parseAtom(atom) || !parseRepeat(atom))
                return false;
            append(f, atom);
            if (f.size() > kMaxProgram)
                return fail();
        }
        return ok;
    }

    bool parseAlt(Frag& f)
    {
        Frag left;
        if (!parseSeq(left))
            return false;
        while (ok && peek() == L'|') {
            ++at;
            Frag right;
            if (!parseSeq(right))
                return false;
            // split L1, L2; L1: left; jmp end; L2: right
            Frag g;
            // The left side is the split's first target and so wins ties. For ab|c the program is
            // SPLIT 1,4; a; b; JMP 5; c, where 5 is just past the fragment. Further alternatives
            // wrap the result so far as the new left side.
            g.push_back(inst(SPLIT, 1, int(left.size()) + 2));
            append(g, left);
            g.push_back(inst(JMP, int(left.size() + right.size()) + 2, 0));
            append(g, right);
            left = std::move(g);
            if (left.size() > kMaxProgram)
                return fail();
        }
        append(f, left);
        return ok;
    }
};

// Old contents are cleared first and again on failure, so a failed pattern keeps no program and
// search returns false for it.
bool ChatPattern::compile(const std::wstring& pattern)
{
    prog_.clear();
    classes_.clear();
    groups_ = 0;
    ChatPatternParser p{pattern, 0, 0, *this};
    Frag f;
    f.push_back(inst(SAVE, 0));
    Frag body;
    // A stray ")" makes parseAlt return early without an error; only the check that the whole
    // pattern was read catches it.
    const bool ok = p.parseAlt(body) && p.at == pattern.size();
    if (!ok) {
        prog_.clear();
        classes_.clear();
        groups_ = 0;
        return false;
    }
    append(f, body);
    // The body sits between SAVE 0 and SAVE 1, which record the start and end of the whole match.
    f.push_back(inst(SAVE, 1));
    f.push_back(inst(MATCH));
    prog_ = std::move(f);
    return true;
}

namespace {

bool classHas(const ChatPattern::Class& k, wchar_t c)
{
    auto inRanges = [&](wchar_t x) {
        for (const ChatPattern::Range& r : k.ranges)
            if (x >= r.lo && x <= r.hi)
                return true;
        return false;
    };
    // Ranges keep the case they were written in, so the character is tried as it is, folded and
    // raised: "q" is in [A-Z] through "Q".
    bool in = inRanges(c) || inRanges(chatFoldCase(c)) || inRanges(upperOf(c));
    if (!in && k.named) {
        in = ((k.named & 1) && isDigit(c)) || ((k.named & 2) && !isDigit(c)) || ((k.named & 4) && isWord(c)) ||
             ((k.named & 8) && !isWord(c)) || ((k.named & 16) && isSpace(c)) || ((k.named & 32) && !isSpace(c));
    }
    // Negation comes after all case forms, so [^a] rejects "A" as well.
    return in != k.negated;
}

// A live position in the program. Its block is named by offset, not by pointer, because the pool
// may move as it grows; blocks start at 0, ncap, 2 * ncap and so on.
struct Thread {
    int pc;
    int caps; // index of its capture block in the pool
};

} // namespace

bool ChatPattern::search(const std::wstring& text, std::vector<int>* capsOut) const
{
    if (prog_.empty())
        return false;
    const int ncap = 2 * (groups_ + 1);
    const int n = int(text.size());
    // Capture blocks live in one pool that is rebuilt per step, so memory stays bounded by
    // the program size.
    std::vector<int> pool, nextPool;
    std::vector<Thread> clist, nlist;
    // Holds the step in which each instruction was last entered. Raising gen makes all marks stale
    // at once, with no clearing.
    std::vector<int> mark(prog_.size(), -1);
    std::vector<std::pair<int, int>> stack; // (pc, caps index in the stack's pool)
    std::vector<int> stackPool;
    std::vector<int> best;
    bool matched = false;
    int gen = 0;

    // Adds the thread at pc with the capture block `from` (in `src`), following the empty
    // steps in priority order, at position p, into list/pool.
    auto add = [&](std::vector<Thread>& list, std::vector<int>& dst, int pc0, const int* from, int p) {
        stack.clear();
        stackPool.assign(from, from + ncap);
        stack.push_back({pc0, 0});
        while (!stack.empty()) {
            const auto [pc, ci] = stack.back();
            stack.pop_back();
            // The first arrival has the highest priority, so later ones are dropped. This keeps
            // each list within the program's size and ends empty loops such as (a*)*.
            if (mark[size_t(pc)] == gen)
                continue;
            mark[size_t(pc)] = gen;
            const Inst& i = prog_[size_t(pc)];
            switch (i.op) {
            case JMP: stack.push_back({i.x, ci}); break;
            case SPLIT:
                // The stack is last in, first out, so the preferred target x is pushed second and
                // followed first.
                stack.push_back({i.y, ci});
                stack.push_back({i.x, ci});
                break;
            case SAVE: {
                const int nc = int(stackPool.size());
                stackPool.insert(stackPool.end(), stackPool.begin() + ci, stackPool.begin() + ci + ncap);
                stackPool[size_t(nc + i.x)] = p;
                stack.push_back({pc + 1, nc});
                break;
            }
            case BOL:
                if (p == 0)
                    stack.push_back({pc + 1, ci});
                break;
            case EOL:
                if (p == n)
                    stack.push_back({pc + 1, ci});
                break;
            case WORDB:
            case NWORDB: {
                // Both ends of the text count as non-word, so a boundary lies where exactly one
                // neighbour is a word character.
                const bool a = p > 0 && isWord(text[size_t(p - 1)]);
                const bool b = p < n && isWord(text[size_t(p)]);
                if ((a != b) == (i.op == WORDB))
                    stack.push_back({pc + 1, ci});
                break;
            }
            // CHAR, ANY, CLASS and MATCH stop here and wait in the list for the main loop.
            default: {
                const int at = int(dst.size());
                dst.insert(dst.end(), stackPool.begin() + ci, stackPool.begin() + ci + ncap);
                list.push_back({pc, at});
            }
            }
        }
    };

    std::vector<int> fresh(size_t(ncap), -1);
    std::vector<Thread> cur;
    std::vector<int> curPool;
    // Runs to n inclusive, since a match that uses the last character reaches MATCH only at
    // position n.
    for (int p = 0; p <= n; ++p) {
        ++gen;
        // Threads carried from the previous step keep their order; a new start comes last.
        cur.clear();
        curPool.clear();
        for (const Thread& t : clist)
            add(cur, curPool, t.pc, &pool[size_t(t.caps)], p);
        // No new starts once something matched, so a later start can't replace an earlier one.
        if (!matched)
            add(cur, curPool, 0, fresh.data(), p);
        if (cur.empty())
            break;
        nlist.clear();
        nextPool.clear();
        for (const Thread& t : cur) {
            const Inst& i = prog_[size_t(t.pc)];
            const int* caps = &curPool[size_t(t.caps)];
            if (i.op == MATCH) {
                // Threads ahead of this one have already stepped and may still overwrite it with a
                // longer match; that is how a greedy repeat gets its full length.
                best.assign(caps, caps + ncap);
                matched = true;
                break; // lower-priority threads are cut
            }
            bool step = false;
            if (p < n) {
                const wchar_t c = text[size_t(p)];
                if (i.op == CHAR)
                    step = chatFoldCase(c) == i.c;
                else if (i.op == ANY)
                    step = !isLineEnd(c);
                else if (i.op == CLASS)
                    step = classHas(classes_[size_t(i.x)], c);
            }
            if (step) {
                const int at = int(nextPool.size());
                nextPool.insert(nextPool.end(), caps, caps + ncap);
                // The next pc is stored without following jumps; add does that at the next
                // position, where anchors and boundaries are tested against the right neighbours.
                nlist.push_back({t.pc + 1, at});
            }
        }
        clist.swap(nlist);
        pool.swap(nextPool);
        if (clist.empty() && matched)
            break;
    }
    if (!matched)
        return false;
    // Filled only on success, with 2 * (groups_ + 1) entries; after a failed search the caller's
    // vector is unchanged.
    if (capsOut)
        *capsOut = best;
    return true;
}
