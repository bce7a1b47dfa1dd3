/*
 * Searches the comment text of world objects for tags. The text is cut into lines that are handed
 * one at a time to a match test, and the first accepted line ends the search. The tree functions
 * run the same search on each node the walk visits, either to find one node or to call back per
 * tagged node. Results point into the comment itself, so they carry no line length and are not
 * terminated at the line's end.
 */
#include "world/ob.h"
#include "world/ob_local.h"

#include <cstring>

namespace {

// CrLf ends a line only at the pair "\r\n"; Control ends it at any byte below 0x20, tabs included.
enum class Split { CrLf, Control };

struct Line {
    const char* start;
    size_t length;
};

// Calls f(line) for each line until f returns true; the matching line, or a null start.
template <typename F> Line eachLine(const char* text, Split split, F f)
{
    if (!text)
        return {nullptr, 0};
    const char* p = text;
    for (;;) {
        const char* end = p;
        if (split == Split::CrLf) {
            while (*end && !(end[0] == '\r' && end[1] == '\n'))
                ++end;
        } else {
            // Without the unsigned cast, bytes from 0x80 up could compare as negative and cut a
            // line inside accented text.
            while (*end && static_cast<unsigned char>(*end) >= 0x20)
                ++end;
        }
        Line line{p, size_t(end - p)};
        if (f(line))
            return line;
        if (!*end)
            return {nullptr, 0};
        // In Control mode "\r\n" yields an extra empty line between its two bytes, which does no
        // harm because both Control matchers refuse empty lines.
        p = end + (split == Split::CrLf ? 2 : 1);
    }
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool beginsWith(const Line& line, const char* tag, size_t tagLength)
{
    return tagLength > 0 && line.length >= tagLength && std::memcmp(line.start, tag, tagLength) == 0;
}

// The line is a leading part of the tag (the line's own length decides); empty never matches.
bool leadingPartOf(const Line& line, const char* tag, size_t tagLength)
{
    return line.length > 0 && line.length <= tagLength && std::memcmp(line.start, tag, line.length) == 0;
}

const char* findLine(const char* comment, const char* tag, Split split)
{
    if (!comment || !tag)
        return nullptr;
    size_t n = std::strlen(tag);
    return eachLine(comment, split, [&](const Line& l) { return beginsWith(l, tag, n); }).start;
}

const char* findLeadingPartLine(const char* comment, const char* tag)
{
    if (!comment || !tag)
        return nullptr;
    size_t n = std::strlen(tag);
    return eachLine(comment, Split::Control, [&](const Line& l) { return leadingPartOf(l, tag, n); }).start;
}

template <typename Match> int forEachTagged(OBJECT* tree, void* user, ObTagFunc func, Match match)
{
    int found = 0;
    obWalkPost(tree, [&](OBJECT* n) {
        if (const char* line = match(n->comment)) {
            ++found;
            if (func)
                func(n, line, user);
        }
        return true;
    });
    return found;
}

} // namespace

// The line's first word may abbreviate the tag: for tag "door", the words "do" and "door" match
// and "doors" does not. On a hit, rest points past that word and the blanks after it; without one
// it is left unwritten.
bool obFindTagLine(const char** rest, const char* comment, const char* tag)
{
    if (!comment || !tag)
        return false;
    Line hit = eachLine(comment, Split::CrLf, [&](const Line& l) {
        size_t i = 0;
        while (i < l.length && isBlank(l.start[i]))
            ++i;
        size_t w = 0;
        while (i + w < l.length && static_cast<unsigned char>(l.start[i + w]) > 0x20)
            ++w;
        // A word longer than the tag differs at the tag's end; an empty word matches nothing.
        return w > 0 && std::strncmp(l.start + i, tag, w) == 0;
    });
    if (!hit.start)
        return false;
    if (rest) {
        const char* p = hit.start;
        const char* end = hit.start + hit.length;
        while (p < end && isBlank(*p))
            ++p;
        while (p < end && static_cast<unsigned char>(*p) > 0x20)
            ++p;
        while (p < end && isBlank(*p))
            ++p;
        *rest = p;
    }
    return true;
}

// Here the line must begin with the whole tag, leading blanks count, and longer words pass:
// "doors" matches tag "door".
bool obFindTagStart(const char** line, const char* comment, const char* tag)
{
    const char* hit = findLine(comment, tag, Split::CrLf);
    if (hit && line)
        *line = hit;
    return hit != nullptr;
}

bool obFindTagText(const char** line, const char* comment, const char* tag)
{
    const char* hit = findLine(comment, tag, Split::Control);
    if (hit && line)
        *line = hit;
    return hit != nullptr;
}

OBJECT* obFindTaggedNode(OBJECT** out, OBJECT* tree, const char* tag)
{
    OBJECT* found = nullptr;
    if (tag && *tag) {
        obWalkPost(tree, [&](OBJECT* n) {
            if (findLine(n->comment, tag, Split::Control))
                found = n;
            return found == nullptr;
        });
    }
    // Unlike the line finders, this writes the output on a miss too, as null.
    if (out)
        *out = found;
    return found;
}

// Counts tagged nodes, calling func once per node with its first matching line; a null func just
// counts.
int obForEachTagged(OBJECT* tree, const char* tag, void* user, ObTagFunc func)
{
    return forEachTagged(tree, user, func, [tag](const char* c) { return findLine(c, tag, Split::Control); });
}

// The test is reversed here: the whole line must be a leading part of the tag, so "do" matches
// "door" but "door 1" does not.
int obForEachTaggedSimple(OBJECT* tree, const char* tag, void* user, ObTagFunc func)
{
    return forEachTagged(tree, user, func, [tag](const char* c) { return findLeadingPartLine(c, tag); });
}
