/*
 * Looks a message up by number and language and expands its printf-style format into UTF-16. The
 * UTF-8 tables are converted as a whole on the first lookup and then shared read-only, while the
 * chosen language is a single atomic, so lookups need no lock. GetLocalizedMessage picks the block
 * and hands its text to launcherFormat, which walks the format and takes the arguments in order;
 * launcherMessageUtf8 converts that result back.
 */
#include "launcher_msg.h"

#include "platform/plat_utf.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Built from Launcher/messages by tools/gen_launcher_messages.py, which checks every
// translation's placeholders against English.
const char* const kBlocks[LAUNCHER_LANGUAGE_COUNT - 1][LAUNCHER_MESSAGE_COUNT] = {
#include "launcher_messages.inc"
};

std::atomic<int> g_language{0};

} // namespace

std::u16string launcherWiden(std::string_view s)
{
    std::u16string out;
    if (!platUtf8ToUtf16(s, out)) {
        out.clear();
        // The unsigned type matters here: a signed char of 0xE9 would widen to 0xFFE9 instead of
        // 0x00E9.
        for (unsigned char c : s)
            out += char16_t(c);
    }
    return out;
}

namespace {

std::string utf8(std::u16string_view s)
{
    std::string out;
    if (!platUtf16ToUtf8(s, out))
        out.clear();
    return out;
}

} // namespace

void launcherSetLanguage(int language)
{
    // Anything outside 0 to 6 falls back to 0. Language 6 is kept as set although it has no block;
    // the lookup deals with that.
    g_language.store(language >= 0 && language < LAUNCHER_LANGUAGE_COUNT ? language : 0);
}

int launcherLanguage() { return g_language.load(); }

namespace {

// Appends UTF-8 text widened: ASCII directly, anything else through the full conversion.
void appendNarrow(std::u16string& out, std::string_view s)
{
    // The scan finishes before anything is appended, so at the first non-ASCII byte the whole text
    // can go to launcherWiden() without duplicating a prefix.
    for (unsigned char c : s)
        if (c >= 0x80) {
            out += launcherWiden(s);
            return;
        }
    for (unsigned char c : s)
        out += char16_t(c);
}

void appendDecimal(std::u16string& out, uint64_t v, bool negative)
{
    // The largest 64-bit value has 20 digits, so 24 places are enough. Digits are stored lowest
    // first (305 as 5, 0, 3) and copied out backwards.
    char16_t digits[24];
    size_t n = 0;
    // The body runs at least once, so zero gives "0" and not an empty text.
    do {
        digits[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        out += u'-';
    while (n)
        out += digits[--n];
}

// The blocks as UTF-16, converted once.
struct WideBlocks {
    std::u16string text[LAUNCHER_LANGUAGE_COUNT - 1][LAUNCHER_MESSAGE_COUNT];
    // Tells a message the block lacks, which falls back to English, from one whose text is empty.
    bool present[LAUNCHER_LANGUAGE_COUNT - 1][LAUNCHER_MESSAGE_COUNT] = {};
    WideBlocks()
    {
        for (int l = 0; l < LAUNCHER_LANGUAGE_COUNT - 1; ++l)
            for (int n = 0; n < LAUNCHER_MESSAGE_COUNT; ++n)
                if (kBlocks[l][n]) {
                    text[l][n] = launcherWiden(kBlocks[l][n]);
                    present[l][n] = true;
                }
    }
};

const WideBlocks& wideBlocks()
{
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static const WideBlocks blocks;
    return blocks;
}

} // namespace

std::u16string launcherFormat(std::u16string_view format, const LauncherArg* args, size_t count, size_t most)
{
    std::u16string out;
    out.reserve(format.size() + 64);
    size_t next = 0;
    // Hands out the next argument, or null once they are used up; each conversion below turns null
    // into empty text or zero.
    auto take = [&]() -> const LauncherArg* { return next < count ? &args[next++] : nullptr; };
    for (size_t i = 0; i < format.size() && out.size() < most; ++i) {
        char16_t c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        // %[flags][width][.precision][length]conversion, kept as a narrow printf spec.
        const size_t start = i;
        // The longest spec is '%', 5 flags, 3 width digits, '.', 3 precision digits, "ll", the
        // conversion and the terminator: 17 characters. Raising a bound below means checking this
        // size again.
        char spec[24] = "%";
        size_t specLength = 1;
        size_t j = i + 1;
        // Flags, width and precision are bounded (a longer one ends the spec as not a conversion).
        auto isDigit = [&](size_t k) { return k < format.size() && format[k] >= u'0' && format[k] <= u'9'; };
        for (int n = 0; n < 5 && j < format.size() && std::u16string_view(u"-+ 0#").find(format[j]) != std::u16string_view::npos; ++n)
            spec[specLength++] = char(format[j++]);
        for (int n = 0; n < 3 && isDigit(j); ++n)
            spec[specLength++] = char(format[j++]);
        // -1 means no precision was given. A bare '.' means 0, so "%.s" prints nothing.
        int precision = -1;
        if (j < format.size() && format[j] == u'.') {
            spec[specLength++] = '.';
            ++j;
            precision = 0;
            for (int n = 0; n < 3 && isDigit(j); ++n) {
                precision = precision * 10 + (format[j] - u'0');
                spec[specLength++] = char(format[j++]);
            }
        }
        const bool plain = specLength == 1; // no flags, width or precision
        // "h" and "l" only say the width of a text argument, which the argument itself knows.
        while (j < format.size() && (format[j] == u'h' || format[j] == u'l'))
            ++j;
        if (j >= format.size()) {
            out.append(format.substr(i)); // a lone '%' at the end stays as written
            break;
        }
        const char16_t conv = format[j];
        // Moved before the switch so that every `continue` resumes after the conversion character;
        // the default case therefore copies from `start`, not from i.
        i = j;
        char buf[512];
        buf[0] = 0;
        switch (conv) {
        case u'%': out += u'%'; continue;
        case u's':
        case u'S': {
            const LauncherArg* a = take();
            // Precision trims what this argument added and leaves the text before it alone: "%.3s"
            // with "abcdef" appends "abc".
            const size_t before = out.size();
            if (a && a->kind == LauncherArg::Wide)
                out += a->wide;
            else if (a && a->kind == LauncherArg::Narrow)
                appendNarrow(out, a->narrow);
            if (precision >= 0 && out.size() - before > size_t(precision))
                out.resize(before + size_t(precision));
            continue;
        }
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'c': {
            const LauncherArg* a = take();
            long long v = 0;
            if (a && (a->kind == LauncherArg::Signed || a->kind == LauncherArg::Unsigned))
                v = a->i;
            else if (a && a->kind == LauncherArg::Real)
                v = (long long)a->d;
            if (conv == u'c') {
                out += char16_t(v);
                continue;
            }
            // 32-bit, as the wide printf reads "%d" and "%u" from an int.
            const bool isSigned = conv == u'd' || conv == u'i';
            if (plain && conv != u'x' && conv != u'X') {
                // Narrowed to 32 bits first, then held in 64. An argument of -1 prints as
                // 4294967295 under "%u", and negating -2147483648 cannot overflow.
                const int64_t value = isSigned ? int64_t(int32_t(v)) : int64_t(uint32_t(v));
                appendDecimal(out, uint64_t(value < 0 ? -value : value), value < 0);
                continue;
            }
            // The "ll" must match the long long casts below, as snprintf reads its argument by
            // what the spec says.
            spec[specLength++] = 'l';
            spec[specLength++] = 'l';
            spec[specLength++] = char(conv);
            spec[specLength] = 0;
            if (isSigned)
                snprintf(buf, sizeof buf, spec, (long long)int32_t(v));
            else
                snprintf(buf, sizeof buf, spec, (unsigned long long)uint32_t(v));
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G': {
            const LauncherArg* a = take();
            double v = 0;
            if (a && a->kind == LauncherArg::Real)
                v = a->d;
            else if (a && (a->kind == LauncherArg::Signed || a->kind == LauncherArg::Unsigned))
                v = double(a->i);
            spec[specLength++] = char(conv);
            spec[specLength] = 0;
            snprintf(buf, sizeof buf, spec, v);
            break;
        }
        default:
            out.append(format.substr(start, j - start + 1)); // not a conversion: as written
            continue;
        }
        for (const char* p = buf; *p; ++p)
            out += char16_t(static_cast<unsigned char>(*p));
    }
    // The loop tests the limit before each format character, so one long argument can run past it;
    // the excess is cut here.
    if (out.size() > most)
        out.resize(most);
    return out;
}

std::u16string GetLocalizedMessage(int n, std::initializer_list<LauncherArg> args)
{
    if (n < 0 || n >= LAUNCHER_MESSAGE_COUNT)
        return u"?";
    const WideBlocks& blocks = wideBlocks();
    const int language = g_language.load();
    // Block 0 is English and blocks 1 to 5 are the translations. Language 6 fails the range test
    // and so reads block 0, as does a message its own block lacks.
    const int block = language > 0 && language < LAUNCHER_LANGUAGE_COUNT - 1 && blocks.present[language][n] ? language : 0;
    if (!blocks.present[block][n])
        return u"?";
    return launcherFormat(blocks.text[block][n], args.begin(), args.size());
}

std::string launcherMessageUtf8(int n, std::initializer_list<LauncherArg> args)
{
    return utf8(GetLocalizedMessage(n, args));
}
