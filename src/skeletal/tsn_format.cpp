// The runtime's bounded formatter and number writers. Formats are literals of the runtime's own
// code; "%n" consumes its argument and writes nothing.
#include "skeletal/tsn_local.h"

#include <cmath>

const char tsnLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char tsnUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

namespace {

uint32_t putText(uint32_t capacity, char* buffer, const char* text, uint64_t length)
{
    uint32_t n = 0;
    while (n < length && n < capacity && text[n]) {
        buffer[n] = text[n];
        ++n;
    }
    return n;
}

int digitOf(float value, uint32_t base)
{
    if (!std::isfinite(value))
        return 0;
    float digit = value - float(base) * std::trunc(value / float(base));
    if (!(digit >= 0.0f))
        return 0;
    return digit >= float(base) ? int(base) - 1 : int(digit);
}

} // namespace

uint32_t tsnWriteUnsigned(uint32_t capacity, char* buffer, uint64_t value, uint32_t base, const char* alphabet)
{
    if (base < 2 || base > 36)
        return 0;
    char digits[64];
    int n = 0;
    do {
        digits[n++] = alphabet[value % base];
        value /= base;
    } while (value);
    uint32_t written = 0;
    while (n > 0 && written < capacity)
        buffer[written++] = digits[--n];
    return written;
}

uint32_t tsnWriteSigned64(uint32_t capacity, char* buffer, int64_t value, uint32_t base, const char* alphabet)
{
    if (value >= 0)
        return tsnWriteUnsigned(capacity, buffer, uint64_t(value), base, alphabet);
    if (capacity == 0)
        return 0;
    buffer[0] = '-';
    return 1 + tsnWriteUnsigned(capacity - 1, buffer + 1, 0 - uint64_t(value), base, alphabet);
}

uint32_t tsnWriteSigned32(uint32_t capacity, char* buffer, int32_t value, uint32_t base, const char* alphabet)
{
    return tsnWriteSigned64(capacity, buffer, value, base, alphabet);
}

uint32_t tsnWriteReal(uint32_t capacity, char* buffer, double value, double base, uint32_t precision,
                      const char* alphabet)
{
    if (std::isinf(value))
        return putText(capacity, buffer, value < 0 ? "(-infinity)" : "(infinity)", ~uint64_t(0));
    if (std::isnan(value)) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        bool quiet = (bits >> 51) & 1;
        return putText(capacity, buffer, quiet ? "(qnan)" : "(snan)", ~uint64_t(0));
    }
    uint32_t b = base >= 2.0 && base <= 36.0 ? uint32_t(base) : 10;
    uint32_t n = 0;
    auto put = [&](char c) {
        if (n < capacity)
            buffer[n++] = c;
    };
    if (value == 0.0) {
        put(alphabet[0]);
        put('.');
        for (uint32_t i = 0; i < precision && n < capacity; ++i)
            put(alphabet[0]);
        return n;
    }
    if (value < 0)
        put('-');
    // Integer digits, least significant first, then reversed in place.
    double m = std::fabs(value);
    uint32_t first = n;
    if (m < 1.0) {
        put(alphabet[0]);
    } else {
        char digits[400];
        int count = 0;
        while (m >= 1.0 && count < int(sizeof digits)) {
            digits[count++] = alphabet[digitOf(float(m), b)];
            m *= 1.0 / double(b);
        }
        while (count > 0)
            put(digits[--count]);
    }
    (void)first;
    put('.');
    float fv = float(value);
    float f = std::isfinite(fv) ? std::fabs(fv - std::trunc(fv)) : 0.0f;
    for (uint32_t i = 0; i < precision && n < capacity; ++i) {
        f *= float(b);
        put(alphabet[digitOf(f, b)]);
    }
    return n;
}

uint32_t tsnFormatStringList(uint32_t capacity, char* buffer, const char* format, va_list args)
{
    if (capacity == 0 || !buffer)
        return 0;
    uint32_t room = capacity - 1;  // characters that may still be written
    uint32_t n = 0;
    va_list ap;
    va_copy(ap, args);
    auto put = [&](char c) {
        if (n < room)
            buffer[n++] = c;
    };
    const char* p = format ? format : "";
    while (*p) {
        if (*p != '%') {
            put(*p++);
            continue;
        }
        ++p;
        if (!*p)
            break;  // a trailing '%' ends the output
        while (*p == ' ' || *p == '#' || *p == '+' || *p == '-' || *p == '0' || (*p >= '1' && *p <= '9') ||
               *p == '*') {
            if (*p == '*')
                (void)va_arg(ap, int);
            ++p;
        }
        uint32_t precision = 6;
        if (*p == '.') {
            ++p;
            precision = 0;
            while (*p >= '0' && *p <= '9') {
                uint32_t digit = uint32_t(*p++ - '0');
                precision = precision > 100000 ? precision : precision * 10 + digit;
            }
        }
        bool wide = false;
        if (*p == 'I') {
            ++p;
            if (p[0] == '6' && p[1] == '4') {
                wide = true;
                p += 2;
            } else if (p[0] == '3' && p[1] == '2') {
                p += 2;
            } else if (*p >= '0' && *p <= '9') {
                while (*p >= '0' && *p <= '9')
                    ++p;
                if (*p)
                    ++p;
                continue;  // an unknown size ends the directive without output or argument
            } else {
                wide = true;
            }
        }
        char c = *p;
        if (!c)
            break;
        ++p;
        uint32_t left = room - n;
        switch (c) {
        case 'd':
        case 'i':
            n += wide ? tsnWriteSigned64(left, buffer + n, va_arg(ap, int64_t), 10, tsnLowerDigits)
                      : tsnWriteSigned32(left, buffer + n, va_arg(ap, int32_t), 10, tsnLowerDigits);
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            uint64_t v = wide ? va_arg(ap, uint64_t) : uint64_t(va_arg(ap, uint32_t));
            uint32_t base = c == 'u' ? 10 : c == 'o' ? 8 : 16;
            n += tsnWriteUnsigned(left, buffer + n, v, base, c == 'X' ? tsnUpperDigits : tsnLowerDigits);
            break;
        }
        case 'c':
            put(char(va_arg(ap, int)));
            break;
        case 's': {
            const char* s = va_arg(ap, const char*);
            if (s)
                n += putText(left, buffer + n, s, ~uint64_t(0));
            break;
        }
        case 'l': {
            int32_t length = va_arg(ap, int32_t);
            const char* s = va_arg(ap, const char*);
            if (s && length > 0)
                n += putText(left, buffer + n, s, uint64_t(length));
            break;
        }
        case 'f':
            n += tsnWriteReal(left, buffer + n, va_arg(ap, double), 10.0, precision, tsnLowerDigits);
            break;
        case 'n':
            (void)va_arg(ap, void*);
            break;
        case 'C':
        case 'E':
        case 'G':
        case 'S':
        case 'e':
        case 'g':
            break;
        default:
            put(c);
            break;
        }
    }
    va_end(ap);
    buffer[n] = 0;
    return n;
}

uint32_t tsnFormatString(uint32_t capacity, char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    uint32_t n = tsnFormatStringList(capacity, buffer, format, args);
    va_end(args);
    return n;
}
