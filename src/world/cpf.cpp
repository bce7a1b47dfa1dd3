/*
 * Turns the text of a layout file into a tree of heap records. cpfLoad reads the whole file into
 * memory and hands it to cpfParse, which cuts it into lines, picks the record kind by the leading
 * word and hangs each record under the latest one of its parent kind. The text is only read, and
 * names and numbers are copied into the records, so the buffer can go once parsing ends. cpfFree
 * releases the whole tree from the bottom up.
 */
#include "world/cpf.h"

#include "core/dbg.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kLineBuffer = 255; // longer lines are split, their rest read as a further line

// Zeroed memory gives each record null links, empty strings and zero values before anything is
// read into it. Running out of memory aborts, so callers need not test the result.
template <class T>
T* make()
{
    T* r = static_cast<T*>(std::calloc(1, sizeof(T)));
    if (!r)
        std::abort();
    return r;
}

// Walks the links themselves, so an empty list needs no special case. The item's own next must be
// null, which make() ensures.
template <class T>
void append(T** head, T* item)
{
    while (*head)
        head = &(*head)->next;
    *head = item;
}

// A cursor over one line of the text. The line has no terminator, so each step checks end before
// reading.
struct Line {
    const char* p;
    const char* end;
    void skipSpace()
    {
        while (p < end && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
    }
    // A token: quoted to the next quote (or the line's end), else to the next white space. Cut to
    // fit size with its terminator.
    void token(char* out, size_t size)
    {
        skipSpace();
        const char* from = p;
        const char* to;
        if (p < end && *p == '"') {
            from = ++p;
            while (p < end && *p != '"')
                ++p;
            to = p;
            if (p < end)
                ++p;
        } else {
            while (p < end && !std::isspace(static_cast<unsigned char>(*p)))
                ++p;
            to = p;
        }
        // A null out skips the token, as cpfParse does with the keyword. A 64-byte name keeps at
        // most 63 characters, but the cursor still moves past the whole token.
        if (out) {
            const size_t n = std::min(size - 1, size_t(to - from));
            std::memcpy(out, from, n);
            out[n] = 0;
        }
        skipSpace();
    }
    // Up to count decimal integers; the number read.
    int integers(int32_t* out, int count)
    {
        int n = 0;
        for (; n < count; ++n) {
            skipSpace();
            char buf[32];
            size_t len = 0;
            // Copied to a small buffer because strtol needs a terminated string and would
            // otherwise read on into the next line.
            while (p + len < end && !std::isspace(static_cast<unsigned char>(p[len])) && len < sizeof buf - 1) {
                buf[len] = p[len];
                ++len;
            }
            buf[len] = 0;
            char* stop = nullptr;
            errno = 0;
            const long v = std::strtol(buf, &stop, 10);
            // No digits were found: the line has ended or the next word is not a number.
            if (stop == buf)
                break;
            out[n] = int32_t(v);
            // Advances only past what strtol used: "12abc" yields 12, and the next pass stops at
            // "abc".
            p += stop - buf;
        }
        return n;
    }
};

void scan(Line& l, int32_t* values, int count, const char* what)
{
    if (l.integers(values, count) < count)
        dbgPrintf("Unable to scan the input %s line", what);
}

} // namespace

void cpfFree(CpfCP* cp)
{
    if (!cp)
        return;
    for (CpfFacility* f = cp->facilities; f;) {
        for (CpfBuilding* b = f->buildings; b;) {
            for (CpfLink* k = b->links; k;) {
                for (CpfWaypoint* w = k->waypoints; w;) {
                    // The next pointer is saved before its record is freed; the same pattern
                    // repeats on each level.
                    CpfWaypoint* nw = w->next;
                    std::free(w);
                    w = nw;
                }
                CpfLink* nk = k->next;
                std::free(k);
                k = nk;
            }
            CpfBuilding* nb = b->next;
            std::free(b);
            b = nb;
        }
        CpfFacility* nf = f->next;
        std::free(f);
        f = nf;
    }
    std::free(cp);
}

CpfCP* cpfParse(const char* text, size_t size)
{
    CpfCP* cp = nullptr;
    CpfFacility* facility = nullptr;
    CpfBuilding* building = nullptr;
    CpfLink* link = nullptr;
    const char* at = text;
    const char* const end = text + size;
    while (at < end) {
        // One line of the reader's buffer: up to the line feed, at most 254 characters.
        const char* stop = at;
        // A line of 300 characters gives a piece of 254 and one of 46. The second is parsed as a
        // line of its own and ignored unless it begins with a keyword.
        while (stop < end && *stop != '\n' && size_t(stop - at) < kLineBuffer - 1)
            ++stop;
        Line l{at, stop};
        at = stop < end && *stop == '\n' ? stop + 1 : stop;
        const size_t n = size_t(l.end - l.p);
        // Looks at the cursor's current position, so it must be called before the first token is
        // taken. The word has to be the very first thing on the line; an indented record is
        // ignored.
        auto starts = [&](const char* word) { return n >= std::strlen(word) && std::memcmp(l.p, word, std::strlen(word)) == 0; };
        if (starts("#") || starts("//"))
            continue;
        if (starts("CP")) {
            cpfFree(cp); // a later CP replaces the earlier one and its tree
            cp = make<CpfCP>();
            // These pointed into the tree just freed, so records before the next FACILITY line
            // must find no parent.
            facility = nullptr, building = nullptr, link = nullptr;
            l.token(nullptr, 0);
            l.token(cp->name, sizeof cp->name);
            l.token(cp->filename, sizeof cp->filename);
            scan(l, cp->v, 11, "CP");
        } else if (starts("FACILITY") || starts("BUILDING") || starts("LINK") || starts("WAYPOINT")) {
            // Decided now, because token() below moves the cursor off the keyword.
            const bool isFacility = starts("FACILITY"), isBuilding = starts("BUILDING"), isLink = starts("LINK");
            // A new facility does not reset the building: after FACILITY A, BUILDING B, FACILITY
            // C, a LINK still goes under B.
            const void* parent = isFacility ? static_cast<const void*>(cp)
                                 : isBuilding ? static_cast<const void*>(facility)
                                 : isLink     ? static_cast<const void*>(building)
                                              : static_cast<const void*>(link);
            if (!parent) {
                dbgPrintf("CPF line without its parent skipped: %.*s", int(n), l.p);
                continue;
            }
            l.token(nullptr, 0);
            if (isFacility) {
                CpfFacility* f = make<CpfFacility>();
                l.token(f->name, sizeof f->name);
                l.token(f->filename, sizeof f->filename);
                scan(l, f->v, 15, "Facility");
                append(&cp->facilities, f);
                facility = f;
            } else if (isBuilding) {
                CpfBuilding* b = make<CpfBuilding>();
                l.token(b->name, sizeof b->name);
                l.token(b->filename, sizeof b->filename);
                scan(l, b->v, 14, "Building");
                append(&facility->buildings, b);
                building = b;
            } else if (isLink) {
                CpfLink* k = make<CpfLink>();
                l.token(k->name, sizeof k->name);
                scan(l, k->v, 27, "Link");
                append(&building->links, k);
                link = k;
            } else {
                // Has no name to read and no children, so no current waypoint is remembered.
                CpfWaypoint* w = make<CpfWaypoint>();
                scan(l, w->v, 15, "Waypoint");
                append(&link->waypoints, w);
            }
        }
    }
    return cp;
}

CpfCP* cpfLoad(const char* path)
{
    dbgPrintf("Loading CPF file %s", path);
    // Binary mode may leave a carriage return before the line feed; the tokenizer treats it as
    // white space.
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        dbgPrintf("Error Loading CPF file: %s    <<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<", path);
        return nullptr;
    }
    std::vector<char> text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.insert(text.end(), chunk, chunk + n);
    std::fclose(f);
    return cpfParse(text.data(), text.size());
}
