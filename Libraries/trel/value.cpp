/*
 * Implements a variant that holds a bool, a char, a number, a pointer or a narrow or wide text,
 * and converts between these kinds. The setters funnel into one conversion routine that keeps the
 * kind the value already has, whereas assignment takes over the kind of its source, with one
 * exception for text. The numeric readers leave the value unchanged. The two text readers also
 * store their result in the value, so code that changes the payload has to clear those stored
 * texts first.
 */
#include "trel/message.h"
#include "trel/text_local.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Trel {

namespace {
// Longer output is cut, not refused. The largest float needs 39 digits, a point, 6 decimals and
// perhaps a sign, 47 in all, and fits; a double of 1e100 loses everything after its first 48
// digits.
constexpr size_t kTextMax = 48; // longest formatted text form

// The match is exact, so "False", "0.0" and the empty text all count as true.
bool textCountsTrue(std::string_view t) { return t != "false" && t != "0"; }
bool textCountsTrue(std::u16string_view t) { return t != u"false" && t != u"0"; }

// Out-of-range and NaN conversions give the "integer indefinite" value of the x86
// conversion instructions instead of undefined behaviour.
int32_t truncToInt32(double d)
{
    // Written as a negated range so that NaN, which fails both comparisons, takes this branch too.
    // The limits lie one beyond the int range because the cast drops the fraction: 2147483647.9
    // still gives 2147483647, while 2147483648.0 gives INT32_MIN.
    if (!(d > double(INT32_MIN) - 1.0 && d < double(INT32_MAX) + 1.0))
        return INT32_MIN;
    return int32_t(d);
}

uint64_t toUnsigned64(double d)
{
    if (std::isnan(d) || d <= -9223372036854775808.0 || d >= 18446744073709551616.0)
        return 0x8000000000000000ull;
    // Casting a negative double straight to an unsigned type is undefined, so it goes through the
    // signed type: -1.0 becomes 0xFFFFFFFFFFFFFFFF.
    if (d < 0)
        return uint64_t(int64_t(d));
    return uint64_t(d);
}

// wcstol with a 32-bit long, base 10: blanks, optional sign, digits; clamps on overflow.
int32_t wcstolRules(const char16_t* s)
{
    while (*s == u' ' || (*s >= u'\t' && *s <= u'\r'))
        ++s;
    bool neg = false;
    if (*s == u'+' || *s == u'-')
        neg = *s++ == u'-';
    long long v = 0;
    // Stops at the first character that is not a digit: "12abc" gives 12, and a text without
    // digits gives 0.
    for (; *s >= u'0' && *s <= u'9'; ++s) {
        v = v * 10 + (*s - u'0');
        // Capping at 2^32 inside the loop keeps the next multiplication by ten far from
        // overflowing, however many digits follow.
        if (v > 1LL << 32)
            v = 1LL << 32; // far enough past either limit
    }
    v = neg ? -v : v;
    // The limits are applied after the sign, so "-2147483648" comes out exact while "2147483648"
    // is clamped to 2147483647.
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

double wideAtof(const std::u16string& s) { return strtod(utf16ToUtf8(s).c_str(), nullptr); }

constexpr size_t kWideTextMax = 49; // longest formatted wide text form

std::string formatCut(size_t max, const char* fmt, va_list ap)
{
    char buf[kWideTextMax + 1];
    // The size passed includes the terminator, hence max + 1. The min keeps a larger max from
    // running past the buffer.
    vsnprintf(buf, std::min(sizeof buf, max + 1), fmt, ap);
    return buf;
}

// The attribute lets the compiler check the arguments against the format string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string out = formatCut(kTextMax, fmt, ap);
    va_end(ap);
    return out;
}

std::u16string formatWide(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::u16string formatWide(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string out = formatCut(kWideTextMax, fmt, ap);
    va_end(ap);
    return std::u16string(out.begin(), out.end()); // the numeric forms are ASCII
}
} // namespace

Value::Value(bool v) : kind_(BOOL) { payload_.b = v; }
Value::Value(char v) : kind_(CHAR) { payload_.c = v; }
Value::Value(int16_t v) : kind_(SHORT) { payload_.s = v; }
Value::Value(int32_t v) : kind_(LONG) { payload_.l = v; }
Value::Value(float v) : kind_(FLOAT) { payload_.f = v; }
Value::Value(double v) : kind_(DOUBLE) { payload_.d = v; }
Value::Value(void* v) : kind_(POINTER) { payload_.p = uint64_t(reinterpret_cast<uintptr_t>(v)); }

// A null pointer gives an empty text whose kind is still STRING, not NONE.
Value Value::fromString(const char* text)
{
    Value v;
    v.kind_ = STRING;
    v.text_ = text ? text : "";
    return v;
}

Value Value::fromWString(const char16_t* text)
{
    Value v;
    v.kind_ = WSTRING;
    v.wtext_ = text ? text : u"";
    return v;
}

void Value::Assign(const Value& other)
{
    // A wide value stays wide when a narrow text is assigned to it; the text is converted instead.
    // Any other pairing replaces the kind, so a LONG assigned a DOUBLE becomes a DOUBLE.
    if (kind_ == WSTRING && other.kind_ == STRING) {
        SetString(other.text_.c_str());
        return;
    }
    kind_ = other.kind_;
    ClearText();
    payload_ = other.payload_;
    // Text that the source merely stored as the printed form of a number is not copied; it is made
    // again when asked for.
    if (kind_ == STRING)
        text_ = other.text_;
    else if (kind_ == WSTRING)
        wtext_ = other.wtext_;
}

void Value::ClearText()
{
    text_.clear();
    wtext_.clear();
}

// Stores src, converted to this value's kind (or taking src's kind when this has none).
void Value::convertFrom(const Value& src)
{
    ClearText();
    if (kind_ == NONE || kind_ == src.kind_) {
        kind_ = src.kind_;
        payload_ = src.payload_;
        text_ = src.text_;
        wtext_ = src.wtext_;
        return;
    }
    switch (kind_) {
    case BOOL: payload_.b = src.AsBool(); break;
    case CHAR: payload_.c = src.AsChar(); break;
    // Narrowing keeps the low 16 bits: 70000 is stored as 4464.
    case SHORT: payload_.s = int16_t(src.AsLong()); break;
    case LONG: payload_.l = int32_t(src.AsLong()); break;
    case FLOAT:
    case DOUBLE: {
        // A wide text sets a number by its integer prefix only.
        double d = src.kind_ == WSTRING ? double(wcstolRules(src.wtext_.c_str())) : src.AsDouble();
        if (kind_ == FLOAT)
            payload_.f = float(d);
        else
            payload_.d = d;
        break;
    }
    case POINTER:
        // Real numbers bypass AsLong, which limits them to 32 bits: 5e9 is kept as 5000000000
        // here, where AsLong would give INT32_MIN.
        if (src.kind_ == FLOAT || src.kind_ == DOUBLE)
            payload_.p = toUnsigned64(src.AsDouble());
        else
            payload_.p = uint64_t(src.AsLong());
        break;
    case STRING: text_ = src.ToString(); break;
    case WSTRING: wtext_ = src.ToWideString(); break;
    }
}

// The setters convert to the kind already held: SetDouble(3.9) on a LONG stores 3. A value of kind
// NONE takes the kind of the argument.
void Value::SetBool(bool v) { convertFrom(Value(v)); }
void Value::SetChar(char v) { convertFrom(Value(v)); }
void Value::SetShort(int16_t v) { convertFrom(Value(v)); }
void Value::SetLong(int32_t v) { convertFrom(Value(v)); }
void Value::SetFloat(float v) { convertFrom(Value(v)); }
void Value::SetDouble(double v) { convertFrom(Value(v)); }
void Value::SetPointer(void* v) { convertFrom(Value(v)); }
// The text is copied into a temporary before convertFrom clears the buffers, so v may point into
// this value's own text.
void Value::SetString(const char* v) { convertFrom(fromString(v)); }
void Value::SetWString(const char16_t* v) { convertFrom(fromWString(v)); }

bool Value::AsBool() const
{
    switch (kind_) {
    case BOOL: return payload_.b;
    case CHAR: return payload_.c != 0;
    case SHORT: return payload_.s != 0;
    case LONG: return payload_.l != 0;
    case FLOAT: return payload_.f != 0; // NaN is true
    case DOUBLE: return payload_.d != 0;
    case POINTER: return payload_.p != 0;
    case STRING: return textCountsTrue(text_);
    case WSTRING: return textCountsTrue(wtext_);
    default: return false;
    }
}

char Value::AsChar() const
{
    switch (kind_) {
    // A bool becomes the printable digit, so false gives the character '0' and not a zero byte.
    case BOOL: return payload_.b ? '1' : '0';
    case CHAR: return payload_.c;
    // Integers keep their low byte: 321 gives 65, the letter A.
    case SHORT: return char(payload_.s);
    case LONG: return char(payload_.l);
    case FLOAT: return char(truncToInt32(payload_.f));
    case DOUBLE: return char(truncToInt32(payload_.d));
    case POINTER: return char(payload_.p);
    case STRING: return text_.empty() ? 0 : text_[0];
    case WSTRING: return wtext_.empty() ? 0 : char(wtext_[0]);
    default: return 0;
    }
}

// The result fits 32 bits for every kind but POINTER, which returns all 64 bits.
int64_t Value::AsLong() const
{
    switch (kind_) {
    case BOOL: return payload_.b ? 1 : 0;
    // Plain char is unsigned on some platforms; the cast makes the byte 0xFF read as -1 on all of
    // them.
    case CHAR: return static_cast<signed char>(payload_.c);
    case SHORT: return payload_.s;
    case LONG: return payload_.l;
    case FLOAT: return truncToInt32(payload_.f);
    case DOUBLE: return truncToInt32(payload_.d);
    case POINTER: return int64_t(payload_.p);
    case STRING: return parseInt32(text_.c_str());
    case WSTRING: return wcstolRules(wtext_.c_str());
    default: return 0;
    }
}

double Value::AsDouble() const
{
    switch (kind_) {
    case BOOL: return payload_.b ? 1 : 0;
    case CHAR: return static_cast<signed char>(payload_.c);
    case SHORT: return payload_.s;
    case LONG: return payload_.l;
    case FLOAT: return payload_.f;
    case DOUBLE: return payload_.d;
    case POINTER: return double(payload_.p);
    case STRING: return strtod(text_.c_str(), nullptr);
    // Reads the fraction too: a wide "12.7" gives 12.7 here, while convertFrom would store 12 from
    // the same text.
    case WSTRING: return wideAtof(wtext_);
    default: return 0;
    }
}

const char* Value::ToString() const
{
    // A non-empty text_ is returned without looking at the payload, which is why convertFrom and
    // Assign clear it first. The pointer belongs to this value and lasts until its text changes.
    // As this const method writes text_, two threads must not call it on one value at the same
    // time.
    if (!text_.empty() || kind_ == STRING)
        return text_.c_str();
    switch (kind_) {
    case BOOL: text_ = payload_.b ? "true" : "false"; break;
    case CHAR: text_ = format("%c", payload_.c).c_str(); break;
    case SHORT: text_ = format("%hd", payload_.s); break;
    case LONG: text_ = format("%d", payload_.l); break;
    // %f prints six decimals, so 0.5 becomes "0.500000" and 0.0000001 becomes "0.000000".
    case FLOAT: text_ = format("%f", double(payload_.f)); break;
    case DOUBLE: text_ = format("%lf", payload_.d); break;
    case POINTER: text_ = format("%p", reinterpret_cast<void*>(uintptr_t(payload_.p))); break;
    case WSTRING: text_ = ToUtf8(wtext_.c_str()); break;
    default: break;
    }
    return text_.c_str();
}

const char16_t* Value::ToWideString() const
{
    if (!wtext_.empty() || kind_ == WSTRING || kind_ == NONE)
        return wtext_.c_str();
    switch (kind_) {
    case BOOL: wtext_ = payload_.b ? u"true" : u"false"; break;
    // Going through unsigned char keeps 0xE9 as U+00E9 instead of sign-extending it to 0xFFE9. A
    // zero char gives an empty text.
    case CHAR: wtext_.assign(payload_.c ? 1 : 0, char16_t(static_cast<unsigned char>(payload_.c))); break;
    case SHORT: wtext_ = formatWide("%hd", payload_.s); break;
    case LONG: wtext_ = formatWide("%d", payload_.l); break;
    case FLOAT: wtext_ = formatWide("%f", double(payload_.f)); break;
    case DOUBLE: wtext_ = formatWide("%lf", payload_.d); break;
    case POINTER: wtext_ = formatWide("%p", reinterpret_cast<void*>(uintptr_t(payload_.p))); break;
    case STRING: wtext_ = ToWide(text_.c_str()); break;
    default: break;
    }
    return wtext_.c_str();
}

void Value::ChangeType(int32_t kind)
{
    if (kind < NONE || kind > WSTRING)
        return;
    // The new payload is built aside because the readers below still interpret payload_ by the old
    // kind; kind_ is therefore written last.
    Payload p{.p = 0};
    switch (kind) {
    case BOOL: p.b = AsBool(); break;
    case CHAR: p.c = AsChar(); break;
    case SHORT: p.s = int16_t(AsLong()); break;
    case LONG: p.l = int32_t(AsLong()); break;
    case FLOAT: p.f = float(AsDouble()); break;
    case DOUBLE: p.d = AsDouble(); break;
    case POINTER: p.p = uint64_t(AsLong()); break;
    case STRING: {
        // ToString may return a pointer into text_ itself, so the text is copied before text_ is
        // assigned.
        std::string t = ToString();
        text_ = t;
        break;
    }
    case WSTRING: {
        std::u16string t = ToWideString();
        wtext_ = t;
        break;
    }
    default: break;
    }
    if (kind != STRING && kind != WSTRING)
        payload_ = p;
    kind_ = kind;
}

} // namespace Trel
