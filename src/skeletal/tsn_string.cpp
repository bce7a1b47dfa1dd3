// Strings and name matching: signed byte order, A-Z folding only, null texts allowed.
#include "skeletal/tsn_local.h"

#include <cmath>
#include <limits>

// Supplies length, comparison, search, wildcard and number-parsing helpers that work on plain
// bytes without a locale. The number readers share one digit scanner that moves the caller's
// pointer, then either round and saturate or add a fraction. The interval helpers carry the state
// of a binary search: begin, test for emptiness, take the middle, keep one side, as the sorted
// name lookup does with the signed comparison.
#define TSN_MODULE "tessel_string"

namespace {
// Whether plain char is signed depends on the platform; the cast gives the same order everywhere.
// Byte 0xE9 counts as -23 and so sorts before 'A', and even before the end of a string.
inline int8_t sbyte(char c)
{
    return int8_t(c);
}
inline char fold(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}
} // namespace

int32_t tsnStringLength(const char* text)
{
    return text ? int32_t(std::strlen(text)) : 0;
}

int32_t tsnStringCompare(const char* a, const char* b)
{
    if (!a)
        return b ? -1 : 0;
    if (!b)
        return 1;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return int32_t(sbyte(*a)) - int32_t(sbyte(*b));
}

bool tsnStringsEqual(const char* a, const char* b)
{
    if (!a || !b)
        return !a && !b;
    return std::strcmp(a, b) == 0;
}

bool tsnStringsEqualNoCase(const char* a, const char* b)
{
    if (!a || !b)
        return !a && !b;
    while (*a && fold(*a) == fold(*b)) {
        ++a;
        ++b;
    }
    return fold(*a) == fold(*b);
}

const char* tsnFindNoCase(const char* text, const char* name)
{
    if (!text || !name)
        return nullptr;
    // An empty name matches at the first position. The inner loop cannot run past the text,
    // because its terminator never equals a non-zero name character.
    for (const char* start = text;; ++start) {
        const char* t = start;
        const char* n = name;
        while (*n && fold(*t) == fold(*n)) {
            ++t;
            ++n;
        }
        if (!*n)
            return start;
        if (!*start)
            return nullptr;
    }
}

bool tsnIsMatchAll(const char* pattern)
{
    return !pattern || (pattern[0] == '*' && pattern[1] == 0);
}

namespace {

bool isRunEnd(char c)
{
    return c == 0 || c == '*' || c == '?' || c == ';';
}

// Writes the text matched by '*' and '?' to out, leaving literals out: "walk_left" against
// "*_left" gives "walk". Each byte written consumes one of text, so strlen(text) + 1 bytes are
// enough. On false, out may hold a partial result without a terminator.
bool capture(const char* text, const char* pattern, char* out)
{
    for (;;) {
        if (*pattern == 0) {
            *out = 0;
            return *text == 0;
        }
        // At the end of the text '?' matches nothing and still succeeds, so "a?" accepts "a".
        if (*pattern == '?') {
            if (*text)
                *out++ = *text++;
            ++pattern;
            continue;
        }
        if (*pattern == '*') {
            ++pattern;
            size_t run = 0;
            while (!isRunEnd(pattern[run]))
                ++run;
            // With no literal after it, the star takes all the remaining text and succeeds at
            // once.
            if (run == 0) {
                std::strcpy(out, text);
                return true;
            }
            // The shortest capture is tried first. The recursion gets its own copy of out, so
            // whatever a failed attempt wrote is overwritten as the star grows.
            while (*text) {
                if (std::strncmp(text, pattern, run) == 0 && capture(text, pattern, out))
                    return true;
                *out++ = *text++;
            }
            continue;  // the text ended without a fit: match the rest against the empty text
        }
        if (fold(*pattern) != fold(*text))
            return false;
        ++pattern;
        ++text;
    }
}

} // namespace

bool tsnWildcardCapture(const char* text, const char* pattern, char* output)
{
    if (!output)
        return false;
    if (!text)
        text = "";
    if (!pattern) {
        std::strcpy(output, text);
        return true;
    }
    return capture(text, pattern, output);
}

int32_t tsnCopyStringCounted(const char* text, char* output)
{
    if (!text || !output) {
        TSN_PARAMETER_FAILED(String);
        return 0;
    }
    size_t length = std::strlen(text);
    std::memcpy(output, text, length + 1);
    // The count includes the terminator: "abc" returns 4 and an empty text 1, which leaves 0 to
    // mean failure.
    return int32_t(length + 1);
}

bool tsnIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

namespace {
// Optional sign, then decimal digits accumulated in double precision.
double textMagnitude(const char*& p, double& sign)
{
    sign = 1.0;
    if (*p == '-') {
        sign = -1.0;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    double value = 0.0;
    while (tsnIsDigit(*p))
        value = value * 10.0 + double(*p++ - '0');
    return value;
}

template <typename T>
T saturate(double v)
{
    constexpr double lo = double(std::numeric_limits<T>::min());
    constexpr double hi = double(std::numeric_limits<T>::max());
    if (!(v >= lo))
        return v != v ? 0 : std::numeric_limits<T>::min();
    // The largest int64_t becomes 2^63 as a double, one more than the type holds, so equality must
    // saturate too; casting that value would be undefined.
    if (v >= hi)
        return std::numeric_limits<T>::max();
    return T(v);
}
} // namespace

// The magnitude is rounded first and signed afterwards, so "-5" is -5 (not -4).
int32_t tsnTextToInt32(const char* text)
{
    if (!text)
        return 0;
    double sign;
    double value = textMagnitude(text, sign);
    float rounded = float(value) + 0.5f;
    // Saturating before the sign is applied keeps the product in range: "-3000000000" gives
    // -2147483647.
    return int32_t(sign) * saturate<int32_t>(std::trunc(double(rounded)));
}

int64_t tsnTextToInt64(const char* text)
{
    if (!text)
        return 0;
    double sign;
    double value = textMagnitude(text, sign);
    return int64_t(sign) * saturate<int64_t>(std::trunc(value + 0.5));
}

double tsnTextToDouble(const char* text, bool allowFraction)
{
    if (!text)
        return 0.0;
    double sign;
    double value = textMagnitude(text, sign);
    // The scanner has left text on the first non-digit, so a point is seen here only directly
    // after the whole part. "-2.5" builds 2 + 5 * 0.1 and is negated last.
    if (allowFraction && *text == '.') {
        ++text;
        double scale = 0.1;
        while (tsnIsDigit(*text)) {
            value += double(*text++ - '0') * scale;
            scale *= 0.1;
        }
    }
    return value * sign;
}

float tsnTextToFloat(const char* text, bool allowFraction)
{
    return float(tsnTextToDouble(text, allowFraction));
}

void tsnSearchBegin(NameSearchInterval* interval, int32_t count)
{
    interval->Start = 0;
    interval->Count = count > 0 ? count : 0;
}

bool tsnSearchNotEmpty(const NameSearchInterval* interval)
{
    return interval->Count > 0;
}

int32_t tsnSearchMiddle(const NameSearchInterval* interval)
{
    return interval->Start + interval->Count / 2;
}

void tsnSearchKeepBelow(NameSearchInterval* interval, int32_t middle)
{
    interval->Count = middle - interval->Start;
}

void tsnSearchKeepAbove(NameSearchInterval* interval, int32_t middle)
{
    // Count must be updated while Start still holds its old value. Start 0, Count 7 and middle 3
    // leave Start 4, Count 3.
    interval->Count = interval->Count + interval->Start - middle - 1;
    interval->Start = middle + 1;
}

// Names must ascend by tsnStringCompare, or entries can be missed. Among duplicates the one
// returned depends on where the halving lands.
int32_t tsnFindSortedName(int32_t count, const char* const* names, const char* wanted)
{
    NameSearchInterval interval;
    tsnSearchBegin(&interval, names ? count : 0);
    while (tsnSearchNotEmpty(&interval)) {
        int32_t middle = tsnSearchMiddle(&interval);
        int32_t order = tsnStringCompare(wanted, names[middle]);
        if (order == 0)
            return middle;
        if (order < 0)
            tsnSearchKeepBelow(&interval, middle);
        else
            tsnSearchKeepAbove(&interval, middle);
    }
    return -1;
}
