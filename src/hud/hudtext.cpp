#include "hud/hudtext.h"

#include "core/pref.h"
#include "hud/reticle.h"
#include "render/wm.h"
#include "trel/builder.h"
#include "ui/uiloc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cwchar>
#include <vector>

void hudAppendU16(std::u16string& out, const wchar_t* text);

namespace {
const PersIconSet* g_hudTestIcons = nullptr;

// One call writes at most this many characters (the panels' shared line buffer less its end).
constexpr int kHudLineChars = 254;

// A conversion's flags, width and precision (-1: none given).
struct HudSpec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0, precision = -1;
};

// Writes the digits of v ending at `end`; returns where they start.
char* hudDigits(char* end, unsigned long long v)
{
    do {
        *--end = char('0' + v % 10);
        v /= 10;
    } while (v);
    return end;
}

// A number's sign and digits padded as printf pads them; false when it would not fit `out`.
bool hudPadNumber(char* out, int size, int& n, const HudSpec& spec, bool negative, const char* digits, int count)
{
    const char sign = negative ? '-' : spec.plus ? '+' : spec.space ? ' ' : 0;
    const int body = count + (sign ? 1 : 0);
    const int pad = std::max(0, spec.width - body);
    if (body + pad >= size)
        return false;
    n = 0;
    if (!spec.left && !spec.zero)
        for (int i = 0; i < pad; ++i)
            out[n++] = ' ';
    if (sign)
        out[n++] = sign;
    if (!spec.left && spec.zero)
        for (int i = 0; i < pad; ++i)
            out[n++] = '0';
    std::memcpy(out + n, digits, size_t(count));
    n += count;
    if (spec.left)
        for (int i = 0; i < pad; ++i)
            out[n++] = ' ';
    return true;
}

// %f of a double with up to 9 decimals, exact where the scaled value is clear of a rounding tie;
// false (the library decides) near a tie, for large or non-finite values and wider precisions.
bool hudFixed(char* out, int size, int& n, const HudSpec& spec, double v)
{
    static const double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const int precision = spec.precision < 0 ? 6 : spec.precision;
    if (precision > 9 || !std::isfinite(v))
        return false;
    const bool negative = std::signbit(v);
    // Below 2^40 the product keeps 13 bits of fraction, so a fraction clear of one half by 2^-10
    // rounds the same way as the exact decimal value.
    const double scaled = std::fabs(v) * kPowers[precision];
    if (scaled >= 1099511627776.0)
        return false;
    double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1.0 / 1024)
        return false;
    if (fraction > 0.5)
        whole += 1;
    unsigned long long units = static_cast<unsigned long long>(whole);
    char digits[48];
    char* end = digits + sizeof digits;
    char* start = end;
    if (precision > 0) {
        for (int i = 0; i < precision; ++i) {
            *--start = char('0' + units % 10);
            units /= 10;
        }
        *--start = '.';
    } else if (spec.alt) {
        *--start = '.';
    }
    start = hudDigits(start, units);
    return hudPadNumber(out, size, n, spec, negative, start, int(end - start));
}

bool hudInteger(char* out, int size, int& n, const HudSpec& spec, bool negative, unsigned long long magnitude)
{
    if (spec.precision >= 0 || spec.alt)
        return false;
    char digits[24];
    char* end = digits + sizeof digits;
    const char* start = hudDigits(end, magnitude);
    return hudPadNumber(out, size, n, spec, negative, start, int(end - start));
}

// The panels' own formats (wide texts, decimal and fixed-point numbers, %%) without the C
// library's wide printf, which builds a wide stream for every call and whose fixed-point
// conversion alone costs many times the line's drawing. Writes at most kHudLineChars characters to
// `out`; false, with `args` spent, for anything else (flags on a text, '*', other sizes
// and conversions), which the library then formats.
bool hudFormatQuick(std::u16string& out, const wchar_t* format, va_list args)
{
    // Characters as the library counts them (a pair of surrogates is one), in UTF-16 at once.
    char16_t units[2 * kHudLineChars];
    int len = 0, count = 0;
    const auto add = [&](wchar_t c) {
        if (count == kHudLineChars)
            return;
        ++count;
        const uint32_t u = uint32_t(c);
        if (u >= 0x10000 && u <= 0x10FFFF) {
            units[len++] = char16_t(0xD800 + ((u - 0x10000) >> 10));
            units[len++] = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            units[len++] = u > 0x10FFFF ? u'?' : char16_t(u);
        }
    };
    for (const wchar_t* f = format; *f; ++f) {
        if (*f != L'%') {
            add(*f);
            continue;
        }
        if (*++f == L'%') {
            add(L'%');
            continue;
        }
        HudSpec spec;
        for (;; ++f) {
            if (*f == L'-')
                spec.left = true;
            else if (*f == L'+')
                spec.plus = true;
            else if (*f == L' ')
                spec.space = true;
            else if (*f == L'#')
                spec.alt = true;
            else if (*f == L'0')
                spec.zero = true;
            else
                break;
        }
        for (; *f >= L'0' && *f <= L'9'; ++f)
            if ((spec.width = spec.width * 10 + int(*f - L'0')) > 64)
                return false;
        if (*f == L'.') {
            spec.precision = 0;
            for (++f; *f >= L'0' && *f <= L'9'; ++f)
                if ((spec.precision = spec.precision * 10 + int(*f - L'0')) > 64)
                    return false;
        }
        const bool plain = !spec.left && !spec.plus && !spec.space && !spec.alt && !spec.zero && spec.width == 0 &&
                           spec.precision < 0;
        bool wide = false;
        if (*f == L'l') {
            wide = true;
            ++f;
        }
        char number[96];
        int n = 0;
        bool done = false;
        switch (*f) {
        case L'd':
        case L'i': {
            const long long v = wide ? va_arg(args, long) : va_arg(args, int);
            done = hudInteger(number, sizeof number, n, spec, v < 0,
                              v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
            break;
        }
        case L'u': {
            const unsigned long long v = wide ? va_arg(args, unsigned long) : va_arg(args, unsigned);
            spec.plus = spec.space = false; // no sign on an unsigned conversion
            done = hudInteger(number, sizeof number, n, spec, false, v);
            break;
        }
        case L'f':
        case L'F':
            done = hudFixed(number, sizeof number, n, spec, va_arg(args, double));
            break;
        case L's':
            if (!wide || !plain)
                return false;
            if (const wchar_t* text = va_arg(args, const wchar_t*)) {
                for (; *text; ++text)
                    add(*text);
                continue;
            }
            return false;
        case L'c':
            if (!wide || !plain)
                return false;
            add(wchar_t(va_arg(args, wint_t)));
            continue;
        default:
            return false;
        }
        if (!done)
            return false;
        for (int i = 0; i < n; ++i)
            add(wchar_t(number[i]));
    }
    out.assign(units, size_t(len));
    return true;
}

// Formats into `out`, cut at kHudLineChars. The C library reports an overflowing wide format only as
// a failure, so a longer text is formatted in a larger buffer and then cut.
void hudFormatWide(std::u16string& out, const wchar_t* format, va_list args)
{
    {
        va_list copy;
        va_copy(copy, args);
        const bool done = format && hudFormatQuick(out, format, copy);
        va_end(copy);
        if (done)
            return;
    }
    wchar_t small[kHudLineChars + 1];
    va_list copy;
    va_copy(copy, args);
    int n = std::vswprintf(small, kHudLineChars + 1, format, copy);
    va_end(copy);
    if (n >= 0) {
        hudAppendU16(out, small);
        return;
    }
    std::vector<wchar_t> big;
    for (size_t size = 1024; size <= (1u << 20); size *= 4) {
        big.assign(size, 0);
        va_copy(copy, args);
        n = std::vswprintf(big.data(), size, format, copy);
        va_end(copy);
        if (n >= 0)
            break;
    }
    if (n < 0) {
        out.clear(); // a malformed format or a text beyond any sensible line
        return;
    }
    big[size_t(std::min(n, kHudLineChars))] = 0;
    hudAppendU16(out, big.data());
}

// A frame's Prints that a panel keeps; more are formatted each time.
constexpr size_t kHudMemos = 64;

// The argument of each conversion of a wide format, a letter each: 'i' int (and characters), 'l'
// long, long long and sizes, 'd' double, 's' wide text. False for what can't be kept: narrow
// texts, pointers, '%n', '*' widths, numbered arguments, long double.
bool hudArgumentKinds(const wchar_t* format, std::string& kinds)
{
    kinds.clear();
    for (const wchar_t* f = format; *f; ++f) {
        if (*f != L'%')
            continue;
        if (*++f == L'%')
            continue;
        while (*f == L'-' || *f == L'+' || *f == L' ' || *f == L'#' || *f == L'0')
            ++f;
        while (*f >= L'0' && *f <= L'9')
            ++f;
        if (*f == L'.')
            for (++f; *f >= L'0' && *f <= L'9'; ++f) {
            }
        int longs = 0;
        bool half = false;
        for (;; ++f) {
            if (*f == L'l')
                ++longs;
            else if (*f == L'z' || *f == L'j' || *f == L't')
                longs = 2;
            else if (*f == L'h')
                half = true;
            else
                break;
        }
        if (half && longs)
            return false;
        switch (*f) {
        case L'd':
        case L'i':
        case L'u':
        case L'x':
        case L'X':
        case L'o':
            kinds += longs ? 'l' : 'i';
            break;
        case L'c':
            if (longs > 1 || half)
                return false;
            kinds += 'i';
            break;
        case L'f':
        case L'F':
        case L'e':
        case L'E':
        case L'g':
        case L'G':
        case L'a':
        case L'A':
            if (half)
                return false;
            kinds += 'd';
            break;
        case L's':
            if (longs != 1)
                return false;
            kinds += 's';
            break;
        default: // '*', '$', 'L', 'n', 'p', narrow texts, the format's end
            return false;
        }
    }
    return true;
}

// The arguments' values as the kinds read them; texts by their contents, each ended by a 0.
void hudArgumentValues(const std::string& kinds, va_list args, std::vector<uint64_t>& values, std::wstring& texts)
{
    values.clear();
    texts.clear();
    for (const char kind : kinds) {
        switch (kind) {
        case 'i':
            values.push_back(va_arg(args, unsigned));
            break;
        case 'l':
            values.push_back(va_arg(args, unsigned long));
            break;
        case 'd': {
            const double v = va_arg(args, double);
            uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            values.push_back(bits);
            break;
        }
        default: {
            const wchar_t* text = va_arg(args, const wchar_t*);
            values.push_back(text ? 0 : 1);
            if (text)
                texts.append(text);
            texts.push_back(0);
            break;
        }
        }
    }
}
} // namespace

std::wstring hudToWchar(const char16_t* text)
{
    std::wstring out;
    if (!text)
        return out;
    for (const char16_t* c = text; *c; ++c) {
        uint32_t u = *c;
        if (u >= 0xD800 && u < 0xDC00 && c[1] >= 0xDC00 && c[1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(c[1]) - 0xDC00);
            ++c;
        }
        out += wchar_t(u);
    }
    return out;
}

void hudAppendU16(std::u16string& out, const wchar_t* text)
{
    out.clear();
    if (!text)
        return;
    // Sized once and written in place: the panels convert every line of every frame.
    size_t units = 0;
    for (const wchar_t* c = text; *c; ++c)
        units += uint32_t(*c) >= 0x10000 && uint32_t(*c) <= 0x10FFFF ? 2 : 1;
    out.resize(units);
    char16_t* o = out.data();
    for (const wchar_t* c = text; *c; ++c) {
        uint32_t u = uint32_t(*c);
        if (u >= 0x10000 && u <= 0x10FFFF) {
            u -= 0x10000;
            *o++ = char16_t(0xD800 + (u >> 10));
            *o++ = char16_t(0xDC00 + (u & 0x3FF));
        } else if (u > 0x10FFFF) {
            *o++ = u'?';
        } else {
            *o++ = char16_t(u);
        }
    }
}

std::u16string hudToU16(const wchar_t* text)
{
    std::u16string out;
    hudAppendU16(out, text);
    return out;
}

persHUDTextView::persHUDTextView() = default;
persHUDTextView::~persHUDTextView() = default;

const wchar_t* persHUDTextView::Label(const char* key)
{
    const std::string_view k(key ? key : "");
    auto it = labels_.find(k);
    if (it == labels_.end())
        it = labels_.emplace(std::string(k), std::wstring()).first;
    return it->second.c_str();
}

void persHUDTextView::Draw()
{
    if (prefGetInt("app.language", 0) != labelLanguage_)
        ReloadLabels();
    Trel::View::Draw();
}

void persHUDTextView::ReloadLabels()
{
    std::vector<std::string> keys;
    keys.reserve(labels_.size());
    for (const auto& entry : labels_)
        keys.push_back(entry.first);
    labels_.clear();
    for (const std::string& key : keys)
        labels_[key] = hudToWchar(uiLocString(key.c_str()));
    labelLanguage_ = prefGetInt("app.language", 0);
    ++labelGeneration_;
}

float persHUDTextView::borderLeft() const { return insets_[1]; }
float persHUDTextView::borderRight() const { return insets_[0]; }
float persHUDTextView::borderTop() const { return insets_[2]; }
float persHUDTextView::borderBottom() const { return insets_[3]; }

void persHUDTextView::BeginText()
{
    Trel::GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    gc->DisableTexturing();
    lineHeight_ = gc->LineHeight(font_) + 2;
    penX_ = borderLeft();
    penY_ = height_ - borderTop() - lineHeight_;
    nextMemo_ = 0;
    gc->Translate(penX_, penY_);
    widestX_ = penX_;
    lowestY_ = penY_ - lineHeight_;
}

void persHUDTextView::put(const char16_t* wide, const char* narrow, bool lineEnds)
{
    Trel::GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    float width;
    if (wide) {
        gc->DrawTextW(font_, wide);
        width = gc->TextWidthW(font_, wide);
    } else {
        gc->DrawTextA(font_, narrow);
        width = gc->TextWidthA(font_, narrow);
    }
    penX_ += width;
    widestX_ = std::max(widestX_, penX_);
    if (!lineEnds) {
        gc->Translate(width, 0);
        return;
    }
    // The move past the text and the one to the next line as one: the context truncates each
    // offset, so their whole parts add up to the same origin.
    lowestY_ = std::min(lowestY_, penY_);
    gc->Translate(std::trunc(width) + std::trunc(borderLeft() - penX_), -lineHeight_);
    penX_ = borderLeft();
    penY_ -= lineHeight_;
}

void persHUDTextView::Print(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    if (format && nextMemo_ < kHudMemos) {
        if (nextMemo_ == memos_.size())
            memos_.emplace_back();
        PrintMemo& memo = memos_[nextMemo_++];
        if (memo.format != format) {
            memo.format = format;
            memo.keep = false;
            memo.text.clear();
            memo.kept = hudArgumentKinds(format, memo.kinds);
        }
        // Main thread only: the scratch lists keep their room between calls.
        static std::vector<uint64_t> values;
        static std::wstring texts;
        if (memo.kept) {
            va_list copy;
            va_copy(copy, args);
            hudArgumentValues(memo.kinds, copy, values, texts);
            va_end(copy);
            if (memo.keep && values == memo.values && texts == memo.texts) {
                va_end(args);
                put(memo.text.c_str(), nullptr, memo.ends);
                return;
            }
        }
        hudFormatWide(memo.text, format, args);
        va_end(args);
        memo.ends = !memo.text.empty() && memo.text.back() == u'\n';
        if (memo.ends)
            memo.text.pop_back();
        memo.keep = memo.kept;
        if (memo.kept) {
            memo.values = values;
            memo.texts = texts;
        }
        put(memo.text.c_str(), nullptr, memo.ends);
        return;
    }
    // One buffer for every panel (main thread only), so a frame's lines allocate nothing.
    static std::u16string text;
    hudFormatWide(text, format, args);
    va_end(args);
    const bool ends = !text.empty() && text.back() == u'\n';
    if (ends)
        text.pop_back();
    put(text.c_str(), nullptr, ends);
}

void persHUDTextView::PrintNarrow(const char* format, ...)
{
    char text[kHudLineChars + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        text[0] = 0;
    size_t len = std::strlen(text);
    const bool ends = len > 0 && text[len - 1] == '\n';
    if (ends)
        text[--len] = 0;
    put(nullptr, text, ends);
}

void persHUDTextView::PrintLine(const char16_t* text)
{
    static std::u16string line;
    line.clear();
    // Counted as the wide format counts: a pair of surrogates is one character.
    int characters = 0;
    const char16_t* c = text ? text : u"";
    while (*c && characters < kHudLineChars) {
        const bool pair = *c >= 0xD800 && *c < 0xDC00 && c[1] >= 0xDC00 && c[1] < 0xE000;
        line.append(c, pair ? 2 : 1);
        c += pair ? 2 : 1;
        ++characters;
    }
    if (*c == 0 && characters < kHudLineChars) {
        put(line.c_str(), nullptr, true);
        return;
    }
    // No room for the line feed: the line ends only where the cut text itself ends in one.
    const bool ends = !line.empty() && line.back() == u'\n';
    if (ends)
        line.pop_back();
    put(line.c_str(), nullptr, ends);
}

void persHUDTextView::PrintNarrowLine(const char* text)
{
    const char* t = text ? text : "";
    if (std::strlen(t) < size_t(kHudLineChars))
        put(nullptr, t, true);
    else
        PrintNarrow("%s\n", t);
}

void persHUDTextView::MovePen(float dx, float dy)
{
    if (Trel::GraphicsContext* gc = GetGraphicsContext())
        gc->Translate(dx, dy);
    penX_ += dx;
    penY_ += dy;
    widestX_ = std::max(widestX_, penX_);
}

void persHUDTextView::LowerPen(float dy)
{
    penY_ -= dy;
    lowestY_ = std::min(lowestY_, penY_);
}

void persHUDTextView::FitToText(float minWidth)
{
    if (!visible_)
        return;
    minWidth_ = minWidth;
    const float oldX = x_, oldY = y_, oldW = width_, oldH = height_;
    const float newW = std::max(minWidth, widestX_ + borderRight());
    const float newH = std::max(minHeight_, oldH - lowestY_ + borderBottom());
    ResizeTo(newW, newH);
    if (View* parent = Parent()) {
        float x = oldX, y = oldY;
        if (oldX + oldW / 2 > parent->Width() / 2) {
            x = oldX + oldW - newW;
            MoveTo(x, y);
        }
        if (oldY + oldH / 2 > parent->Height() / 2) {
            y = oldY + oldH - newH;
            MoveTo(x, y);
        }
    }
}

void hudSetRankIconsForTest(const PersIconSet* set) { g_hudTestIcons = set; }

void persHUDTextView::DrawRankIcon(int icon)
{
    Trel::GraphicsContext* gc = GetGraphicsContext();
    const PersIconSet* set = g_hudTestIcons ? g_hudTestIcons : wmRankIconSet();
    if (gc && icon > 0 && set && set->texture >= 0 && icon - 1 < set->count()) {
        const std::array<float, 4>& r = set->rectangles[size_t(icon - 1)];
        Trel::ImageRef image;
        image.texture = set->texture;
        const float uv[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
        std::memcpy(image.uv, uv, sizeof uv);
        gc->EnableTexturing();
        gc->BindTexture(set->texture);
        gc->DrawImage(image, 0, 0, lineHeight_, lineHeight_);
        gc->DisableTexturing();
    }
    MovePen(lineHeight_ * 1.25f, 0);
}

void hudRegisterTextElements()
{
    Trel::RegisterElement("readout", hudMakeReadout);
    Trel::RegisterElement("gameinfo", hudMakeGameInfo);
    Trel::RegisterElement("voicecomms", hudMakeVoiceComms);
}
