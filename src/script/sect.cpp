#include "script/sect.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "hud/ldscr.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool g_loadingScreen = false;

struct Run {
    char file[260];
    char section[64];
    SectToken defaults[SECT_MAX_TOKENS];
    int defaultCount;
};

const SectToken kEmpty = {"", 0, 0.0f, 0, SECT_EMPTY};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

void lowerCopy(char* dst, size_t cap, const char* src)
{
    size_t i = 0;
    for (; src[i] && i + 1 < cap; ++i)
        dst[i] = char(std::tolower(static_cast<unsigned char>(src[i])));
    dst[i] = '\0';
}

// Parses the whole text as a base-10 integer (a leading minus wraps to 32 bits); values that
// don't fit 32 bits are not integers.
bool parseInteger(const char* s, size_t n, uint32_t* out)
{
    bool neg = false;
    size_t i = 0;
    if (i < n && (s[i] == '-' || s[i] == '+')) {
        neg = s[i] == '-';
        ++i;
    }
    if (i == n || !std::isdigit(static_cast<unsigned char>(s[i])))
        return false;
    uint64_t v = 0;
    auto r = std::from_chars(s + i, s + n, v, 10);
    if (r.ec != std::errc() || r.ptr != s + n || v > 0xFFFFFFFFull)
        return false;
    *out = neg ? uint32_t(0u - uint32_t(v)) : uint32_t(v);
    return true;
}

// Plain decimal reals only (no hex, infinities or NaN), independent of the locale.
bool parseReal(const char* s, size_t n, double* out)
{
    size_t i = 0;
    if (i < n && s[i] == '+')
        ++i;
    if (i == n)
        return false;
    for (size_t k = i; k < n; ++k) {
        char c = s[k];
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    }
    auto r = std::from_chars(s + i, s + n, *out, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == s + n;
}

SectToken classify(const char* text)
{
    SectToken t{text, 0, 0.0f, 0, SECT_EMPTY};
    size_t n = std::strlen(text);
    uint32_t iv;
    double dv;
    if (parseInteger(text, n, &iv)) {
        t.kind = SECT_INTEGER;
        t.intValue = iv;
        t.size = iv < 256 ? 1 : iv < 65536 ? 2 : 4;
        t.floatValue = parseReal(text, n, &dv) ? float(dv) : float(iv);
    } else if (parseReal(text, n, &dv)) {
        t.kind = SECT_REAL;
        t.floatValue = float(dv);
        t.size = 4;
    } else if (n == 0) {
        t.kind = SECT_EMPTY;
    } else {
        t.kind = n == 1 ? SECT_CHAR : SECT_TEXT;
        t.size = int16_t(n > 0x7FFF ? 0x7FFF : n);
    }
    return t;
}

const SectFunction* findEntry(const SectFunction* table, const char* name)
{
    if (!table)
        return nullptr;
    for (const SectFunction* f = table; f->name[0] || f->handler; ++f)
        if (f->name[0] && std::strncmp(f->name, name, sizeof f->name) == 0)
            return f;
    return nullptr;
}

// Splits one line (a writable copy, leading white space gone) into at most 20 fields.
int splitFields(char* line, char** fields)
{
    int count = 0;
    char* p = line;
    bool first = true;
    for (;;) {
        if (!first) {
            while (isSpace(*p) || *p == '"')
                ++p;
        }
        first = false;
        char* start = p;
        char* comma = std::strchr(p, ',');
        if (comma && count < SECT_MAX_TOKENS - 1) {
            *comma = '\0';
            char* end = comma;
            while (end > start + 1 && (isSpace(end[-1]) || end[-1] == '"'))
                --end;
            *end = '\0';
            fields[count++] = start;
            p = comma + 1;
            if (*p == '\0')
                break; // nothing after a final comma is a field
            continue;
        }
        if (comma)
            *comma = '\0'; // the twentieth field ends at its comma
        size_t n = std::strlen(start);
        if (comma) {
            char* end = start + n;
            while (end > start + 1 && (isSpace(end[-1]) || end[-1] == '"'))
                --end;
            *end = '\0';
        } else if (n > 0 && start[n - 1] == '"') {
            start[n - 1] = '\0';
        }
        fields[count++] = start;
        break;
    }
    while (count > 0 && fields[count - 1][0] == '\0')
        --count;
    return count;
}

class Runner {
public:
    Runner(const char* fileName, const SectFunction* sections, const SectFunction* functions, unsigned* line)
        : sections_(sections), functions_(functions), line_(line)
    {
        std::snprintf(run_.file, sizeof run_.file, "%s", fileName ? fileName : "");
        run_.section[0] = '\0';
        run_.defaultCount = 0;
        *line_ = 0;
    }

    bool runLine(std::string& text);

private:
    bool call(const SectFunction* f, int count, SectToken* tokens)
    {
        if (!f->handler)
            return true;
        if (f->handler(count, tokens))
            return true;
        dbgMessage(DBG_OLD, 2, "%s:%u: Function failure, funct %s", run_.file, *line_, f->name);
        return false;
    }
    bool notFound(const char* name)
    {
        dbgMessage(DBG_OLD, 2, "%s:%u: Function \"%s\" not found in", run_.file, *line_, name);
        return false;
    }

    const SectFunction* sections_;
    const SectFunction* functions_;
    unsigned* line_;
    Run run_;
    // Default tokens keep their own texts: the line they came from is gone by their use.
    std::string defaultTexts_[SECT_MAX_TOKENS];
};

bool Runner::runLine(std::string& text)
{
    char* fields[SECT_MAX_TOKENS];
    int n = splitFields(text.data(), fields);
    if (n == 0)
        return true;
    char name[64];
    lowerCopy(name, sizeof name, fields[0]);
    if (std::strcmp(name, "section") == 0)
        run_.defaultCount = 0;

    // One spare: a function's arguments start at token 1 and a handler may read twenty of them.
    SectToken tokens[SECT_MAX_TOKENS + 1];
    for (SectToken& t : tokens)
        t = kEmpty;
    for (int i = 0; i < n; ++i) {
        tokens[i] = classify(fields[i]);
        if (tokens[i].kind == SECT_EMPTY && i < run_.defaultCount && run_.defaults[i].kind != SECT_EMPTY)
            tokens[i] = run_.defaults[i];
    }
    for (int i = n; i < run_.defaultCount; ++i)
        tokens[i] = run_.defaults[i];
    const int bound = n > run_.defaultCount ? n : run_.defaultCount;
    if (bound > SECT_MAX_TOKENS) {
        dbgMessage(DBG_OLD, 2, "%s:%u: Too many arguments", run_.file, *line_);
        return false;
    }

    if (tokens[0].kind == SECT_INTEGER) {
        if (!run_.section[0])
            return notFound(name);
        char sec[64];
        lowerCopy(sec, sizeof sec, run_.section);
        const SectFunction* f = findEntry(functions_, sec);
        if (!f)
            return notFound(sec);
        return call(f, bound, tokens);
    }
    if (tokens[0].kind != SECT_TEXT)
        return notFound(name);

    const int argc = bound - 1;
    SectToken* args = tokens + 1;
    bool found = false;
    if (std::strcmp(name, "section") == 0) {
        found = true;
        if (argc >= 1 && args[0].text[0])
            std::snprintf(run_.section, sizeof run_.section, "%s", args[0].text);
        else
            run_.section[0] = '\0';
        run_.defaultCount = 0;
        if (const SectFunction* f = findEntry(sections_, "section"))
            if (!call(f, argc, args))
                return false;
    } else if (std::strcmp(name, "default") == 0) {
        found = true;
        run_.defaultCount = 0;
        for (int i = 0; i < argc && i + 1 < SECT_MAX_TOKENS; ++i) {
            defaultTexts_[i + 1] = args[i].text;
            run_.defaults[i + 1] = args[i];
            run_.defaults[i + 1].text = defaultTexts_[i + 1].c_str();
        }
        run_.defaults[0] = kEmpty;
        run_.defaultCount = argc + 1 > SECT_MAX_TOKENS ? SECT_MAX_TOKENS : argc + 1;
    } else if (std::strcmp(name, "ignore") == 0) {
        found = true;
    }
    if (!found && functions_) {
        if (const SectFunction* f = findEntry(functions_, name)) {
            found = true;
            if (!call(f, argc, args))
                return false;
        }
    }
    const bool isDefine = std::strcmp(name, "define") == 0;
    if (run_.section[0]) {
        if (!found && !isDefine)
            return notFound(name);
        char sec[64];
        lowerCopy(sec, sizeof sec, run_.section);
        if (const SectFunction* f = findEntry(sections_, sec)) {
            found = true;
            if (!call(f, argc, args))
                return false;
        }
        if (!found)
            return notFound(sec);
    }
    if (!found)
        return notFound(name);
    return true;
}

} // namespace

void sectSetLoadingScreen(bool on) { g_loadingScreen = on; }

bool sectRunBuffer(const char* fileName, const char* data, size_t size, const SectFunction* sections,
                   const SectFunction* functions, unsigned* line)
{
    unsigned spare = 0;
    if (!line)
        line = &spare;
    Runner runner(fileName, sections, functions, line);
    if (g_loadingScreen)
        ldscrUpdate();
    bool inBlock = false;
    size_t pos = 0;
    std::string text;
    while (pos < size) {
        ++*line;
        size_t end = pos;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        size_t next = end;
        if (next < size) {
            char c = data[next++];
            if (next < size && (data[next] == '\n' || data[next] == '\r') && data[next] != c)
                ++next; // CR LF or LF CR: one line end
        }
        // A NUL ends the line's text: nothing a handler sees holds one.
        const char* nul = static_cast<const char*>(std::memchr(data + pos, 0, end - pos));
        size_t len = (nul ? size_t(nul - (data + pos)) : end - pos);
        text.assign(data + pos, len);
        pos = next;

        size_t s = 0;
        while (s < text.size() && (isSpace(text[s]) || text[s] == '\r'))
            ++s;
        text.erase(0, s);
        if (text.empty())
            continue;
        if (inBlock) {
            if (text.compare(0, 2, "*/") == 0)
                inBlock = false;
            continue;
        }
        if (text[0] == '/') {
            if (text.compare(0, 2, "/*") == 0 && text.find("*/", 2) == std::string::npos)
                inBlock = true;
            continue;
        }
        if (text[0] == '"' || text[0] == '#' || text[0] == ';')
            continue;
        if (!runner.runLine(text))
            return false;
    }
    return true;
}

bool sectRunFile(const char* fileName, const SectFunction* sections, const SectFunction* functions, unsigned* line)
{
    uint8_t* buf = nullptr;
    uint32_t size = 0;
    unsigned spare = 0;
    if (!line)
        line = &spare;
    *line = 0;
    bool ok = fileName && fsLoadFile(fileName, &buf, &size);
    if (!buf)
        return ok;
    ok = sectRunBuffer(fileName, reinterpret_cast<const char*>(buf), size, sections, functions, line);
    std::free(buf);
    return ok;
}

bool sectConvertParam(const SectParam* params, const SectToken* tokens, int count, const char* section)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t type = params[i].type;
        const uint8_t kind = tokens[i].kind;
        bool accepted = type == SECT_P_TEXT || (type == SECT_P_INTEGER && kind == SECT_INTEGER) ||
                        (type == SECT_P_REAL && (kind == SECT_REAL || kind == SECT_INTEGER)) ||
                        (type == SECT_P_CHAR && kind == SECT_CHAR) || (type == SECT_P_EMPTY && kind == SECT_EMPTY);
        if (!accepted) {
            dbgMessage(DBG_OLD, 2, "missing or bad parmeter (%d) type %d, value (%s) to type %d, section %s", i,
                       int(kind), tokens[i].text ? tokens[i].text : "", int(type), section ? section : "");
            return false;
        }
        if (tokens[i].size < 0 || uint32_t(tokens[i].size) > params[i].maxSize) {
            dbgMessage(DBG_OLD, 2, "parameter too long in rivizOri");
            return false;
        }
    }
    return true;
}
