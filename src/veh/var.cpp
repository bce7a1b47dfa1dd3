/*
 * Turns a textual name such as "TrimP[1].Pitch" into a byte place inside a parameter block and
 * stores parsed text there. A lookup walks a constant descriptor table, adjusts the offset for
 * index and member, and hands kind and place to the parser, which picks the storage format by
 * kind. The file reader joins the two line by line, counting failures and carrying on. No state is
 * kept between calls.
 */
#include "veh/var.h"

#include "core/fs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

#define VAR_AT(field) uint64_t(offsetof(AutopilotParams, field))
// Arrays are described by their end, and findIn steps back from it. TrimP starts at byte 80 and
// holds three elements of 24 bytes, so its descriptor offset is 152.
#define VAR_PAST(field) uint64_t(offsetof(AutopilotParams, field) + sizeof(AutopilotParams::field))

// Minimum and maximum are equal throughout, so no value of this block is range checked. MaxTrim
// and MaxAuto are one three-part value each, not arrays, and so use the plain offset.
const VarDesc kAutopilotVars[] = {
    {VAR_RPYD, "TrimP[3]", VAR_PAST(TrimP), 0, 0, nullptr, 0},
    {VAR_RPYD, "TrimI[3]", VAR_PAST(TrimI), 0, 0, nullptr, 0},
    {VAR_RPYD, "TrimD[3]", VAR_PAST(TrimD), 0, 0, nullptr, 0},
    {VAR_DOUBLE, "BestClimbSpeedKPH", VAR_AT(BestClimbSpeedKPH), 0, 0, nullptr, 0},
    {VAR_DOUBLE, "RotateSpeedKPH", VAR_AT(RotateSpeedKPH), 0, 0, nullptr, 0},
    {VAR_RPYD, "MaxTrim", VAR_AT(MaxTrim), 0, 0, nullptr, 0},
    {VAR_RPYD, "MaxAuto", VAR_AT(MaxAuto), 0, 0, nullptr, 0},
    {VAR_INT, "IsNoseWheel", VAR_AT(IsNoseWheel), 0, 0, nullptr, 0},
    {VAR_INT, "UseWepAutoTakeoff", VAR_AT(UseWepAutoTakeoff), 0, 0, nullptr, 0},
    {VAR_DOUBLE, "ClimbSpeedIncKPH", VAR_AT(ClimbSpeedIncKPH), 0, 0, nullptr, 0},
};

int elementSize(const VarDesc& d)
{
    // Indexed by kind, so the order must follow the VAR_ enum; a new kind below VAR_BLOCK needs an
    // entry here and a higher bound in the test below.
    static const int kSizes[13] = {4, 4, 8, 12, 12, 24, 12, 24, 32, 4, 4, 8, 256};
    if (d.kind == VAR_BLOCK)
        return d.elementSize;
    return d.kind >= 0 && d.kind < 13 ? kSizes[d.kind] : 0;
}

// The part of s before "[" (and before end), length-limited.
size_t baseLength(const char* s, size_t n)
{
    const char* b = static_cast<const char*>(std::memchr(s, '[', n));
    return b ? size_t(b - s) : n;
}

bool sameBase(const char* descName, const char* want, size_t wantLen)
{
    // Comparing lengths first keeps a prefix from matching: "Trim" does not find "TrimP[3]", while
    // "trimp" does.
    const size_t n = baseLength(descName, std::strlen(descName));
    return n == wantLen && strncasecmp(descName, want, n) == 0;
}

// Adds the component's distance to the place already in *place and narrows the kind to a scalar.
// "Pitch" of a VAR_RPYD adds 8 and gives VAR_DOUBLE; an unknown member leaves both outputs alone.
bool component(int32_t kind, const char* member, uint64_t* place, int32_t* outKind)
{
    static const char* const kXyz[3] = {"x", "y", "z"};
    static const char* const kRpy[3] = {"Roll", "Pitch", "Yaw"};
    const char* const* names = kind == VAR_RPYF || kind == VAR_RPYD ? kRpy : kXyz;
    const int32_t compKind = kind == VAR_VEC3I ? VAR_INT : (kind == VAR_VEC3D || kind == VAR_RPYD) ? VAR_DOUBLE : VAR_FLOAT;
    const int size = compKind == VAR_DOUBLE ? 8 : 4;
    for (int i = 0; i < 3; ++i)
        if (strcasecmp(member, names[i]) == 0) {
            *place += uint64_t(i * size);
            *outKind = compKind;
            return true;
        }
    return false;
}

// Resolves one level of a name and calls itself for members of a VAR_BLOCK. The outputs are
// written only on success, and either may be null. The depth limit ends the search in tables that
// nest in themselves.
const VarDesc* findIn(const char* name, const VarTable* table, int32_t* kind, uint64_t* place, int depth)
{
    if (!name || !table || depth > 8)
        return nullptr;
    const char* dot = std::strchr(name, '.');
    const size_t varLen = dot ? size_t(dot - name) : std::strlen(name);
    const char* bracket = static_cast<const char*>(std::memchr(name, '[', varLen));
    const size_t baseLen = bracket ? size_t(bracket - name) : varLen;
    const bool indexed = bracket != nullptr;
    const char* member = dot ? dot + 1 : nullptr;

    const VarDesc* found = nullptr;
    for (int i = 0; i < table->count && !found; ++i) {
        const VarDesc& d = table->vars[i];
        const bool isArray = std::strchr(d.name, '[') != nullptr;
        if ((!indexed || isArray) && sameBase(d.name, name, baseLen))
            found = &d;
    }
    if (!found) {
        // Descriptor names may hold a ".": try the whole name.
        const size_t whole = baseLength(name, std::strlen(name));
        for (int i = 0; i < table->count && !found; ++i)
            if (sameBase(table->vars[i].name, name, whole))
                found = &table->vars[i];
        if (!found)
            return nullptr;
        // The dot turned out to be part of the descriptor's own name, so no member is left to
        // resolve, and the bracket is looked for again in the whole name.
        member = nullptr;
        const char* b = std::strchr(name, '[');
        bracket = b;
    }
    uint64_t at = found->offset;
    if (const char* db = std::strchr(found->name, '[')) {
        const long n = std::strtol(db + 1, nullptr, 10);
        // An array named without an index means its first element.
        const long idx = bracket ? std::strtol(bracket + 1, nullptr, 10) : 0;
        if (idx < 0 || idx >= n)
            return nullptr;
        // With three elements of 24 bytes ending at 152, index 1 gives 152 - 2 * 24 = 104, and
        // index 0 gives 80, the array's start.
        at = found->offset - uint64_t(n - idx) * uint64_t(elementSize(*found));
    }
    int32_t k = found->kind;
    if (member) {
        if (k >= VAR_VEC3I && k <= VAR_RPYD) {
            if (!component(k, member, &at, &k))
                return nullptr;
        } else if (k == VAR_BLOCK) {
            uint64_t inner = 0;
            // The inner lookup starts at zero and yields a place relative to the nested block,
            // which is then added to that block's own place. It also replaces k with the member's
            // kind.
            const VarDesc* m = findIn(member, found->members, &k, &inner, depth + 1);
            if (!m)
                return nullptr;
            at += inner;
            found = m; // its range is the member's
        } else {
            return nullptr;
        }
    }
    if (kind)
        *kind = k;
    if (place)
        *place = at;
    return found;
}

// A null descriptor or equal bounds accept any value; otherwise both bounds are allowed values.
bool inRange(const VarDesc* d, double v) { return !d || d->minimum == d->maximum || (v >= d->minimum && v <= d->maximum); }

int64_t toInteger(const char* s)
{
    // Hexadecimal goes through the unsigned parser so that patterns with the top bit set fit:
    // "0xFFFFFFFF" stored as a VAR_INT becomes -1.
    return std::strstr(s, "0x") ? int64_t(std::strtoull(s, nullptr, 16)) : std::strtoll(s, nullptr, 10);
}

// The value is checked before the copy, so a refused one leaves the block as it was. Text without
// a number parses as 0. memcpy asks no alignment of place.
int storeScalar(const VarDesc* d, int32_t kind, void* place, const char* s, bool check)
{
    switch (kind) {
    case VAR_INT:
    case VAR_VALUE9:
    case VAR_VALUE10: {
        const int32_t v = int32_t(toInteger(s));
        if (check && !inRange(d, v))
            return -5;
        std::memcpy(place, &v, 4);
        return 0;
    }
    case VAR_INT64: {
        const int64_t v = toInteger(s);
        if (check && !inRange(d, double(v)))
            return -5;
        std::memcpy(place, &v, 8);
        return 0;
    }
    case VAR_FLOAT: {
        const float v = float(std::atof(s));
        if (check && !inRange(d, v))
            return -5;
        std::memcpy(place, &v, 4);
        return 0;
    }
    case VAR_DOUBLE: {
        const double v = std::atof(s);
        if (check && !inRange(d, v))
            return -5;
        std::memcpy(place, &v, 8);
        return 0;
    }
    default:
        return -1;
    }
}

// Cuts the end off in place and returns a pointer into the same buffer, so the text must be
// writable.
char* trim(char* s)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    size_t n = std::strlen(s);
    while (n && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n'))
        s[--n] = '\0';
    return s;
}

} // namespace

const VarTable kAutopilotVarTable = {int32_t(sizeof kAutopilotVars / sizeof kAutopilotVars[0]), kAutopilotVars};

const VarDesc* varFind(const char* name, const VarTable* table, int32_t* kind, uint64_t* place)
{
    return findIn(name, table, kind, place, 0);
}

// tokens[0] is the name and is not read here. VAR_BLOCK is refused, since a nested block can only
// be set member by member.
int varParse(const VarDesc* desc, int32_t kind, void* place, int tokenCount, char** tokens)
{
    if (kind > 12 || kind < 0)
        return -1;
    if (kind >= VAR_VEC3I && kind <= VAR_RPYD) {
        if (tokenCount < 4)
            return -2;
        const int32_t comp = kind == VAR_VEC3I ? VAR_INT : (kind == VAR_VEC3D || kind == VAR_RPYD) ? VAR_DOUBLE : VAR_FLOAT;
        const int size = comp == VAR_DOUBLE ? 8 : 4;
        for (int i = 0; i < 3; ++i)
            storeScalar(desc, comp, static_cast<char*>(place) + i * size, trim(tokens[1 + i]), false);
        return 0;
    }
    if (tokenCount < 2)
        return -2;
    if (kind == VAR_TEXT32 || kind == VAR_TEXT256) {
        const size_t width = kind == VAR_TEXT32 ? 32 : 256;
        // Longer text is cut to fit with its terminator: a 32-byte field keeps 31 characters.
        std::snprintf(static_cast<char*>(place), width, "%s", tokens[1]);
        return 0;
    }
    return storeScalar(desc, kind, place, trim(tokens[1]), true);
}

int varReadFile(void* block, const VarTable* table, const char* path)
{
    if (!block || !table || !path)
        return -1;
    int64_t h = fsOpen(path);
    if (h < 0)
        return -1;
    int failed = 0;
    char line[257];
    while (fsReadLine(h, line, 256) > 0) {
        char* s = line;
        while (*s == ' ' || *s == '\t')
            ++s;
        if (!*s || *s == '#')
            continue;
        char* tokens[10];
        int n = 0;
        char* p = s;
        tokens[n++] = p;
        // Splits at "=" and "," alike, overwriting each separator: "TrimP[0]=1,2,3" gives four
        // tokens, just what a three-part value needs. After ten tokens the rest of the line stays
        // in the last one.
        while (n < 10 && (p = std::strpbrk(p, "=,"))) {
            *p++ = '\0';
            tokens[n++] = p;
        }
        if (n < 2) {
            ++failed;
            continue;
        }
        int32_t kind = 0;
        uint64_t place = 0;
        const VarDesc* d = varFind(trim(tokens[0]), table, &kind, &place);
        // A failed line is only counted, and values stored by earlier lines stay in the block.
        if (!d || varParse(d, kind, static_cast<char*>(block) + place, n, tokens) != 0)
            ++failed;
    }
    fsClose(h);
    return failed;
}
