#include "veh/fmline.h"

#include <cstring>
#include <strings.h>

namespace {
bool isSeparator(char c) { return c == ' ' || c == '='; }

// The next run of non-separators at or after *p, terminated in place; null when none.
char* nextWord(char** p)
{
    char* s = *p;
    while (*s && isSeparator(*s))
        ++s;
    if (!*s) {
        *p = s;
        return nullptr;
    }
    char* e = s;
    while (*e && !isSeparator(*e))
        ++e;
    if (*e)
        *e++ = '\0';
    *p = e;
    return s;
}
} // namespace

int fmSplitNameValue(char* line, char** name, char** value)
{
    char* n = nullptr;
    char* v = nullptr;
    if (line) {
        char* p = line;
        n = nextWord(&p);
        if (n)
            v = nextWord(&p);
        // A value ends at the line's end even when the buffer held more than one line.
        if (v)
            if (char* lf = std::strchr(v, '\n'))
                *lf = '\0';
    }
    if (name)
        *name = n;
    if (value)
        *value = v;
    return 0;
}

int fmLookupKeyword(uint32_t* result, const char* word, const char* table, int width, int count)
{
    if (!result)
        return 0;
    *result = 0;
    if (!word || !table || width <= 0)
        return 0;
    while (*word && isSeparator(*word))
        ++word;
    if (!*word)
        return 0;
    const size_t len = std::strlen(word);
    for (int i = 0; i < count; ++i) {
        const char* entry = table + size_t(i) * size_t(width);
        if (len < size_t(width) && strncasecmp(entry, word, size_t(width)) == 0 && entry[len] == '\0') {
            *result = uint32_t(i);
            return 0;
        }
    }
    return 0;
}
