/*
 * Reports unusable settings and parses number lists; the parser is all or nothing, and an empty
 * result stands for an absent setting as well as a refused one.
 */
#include "core/dbg_setting.h"

#include "core/dbg.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

void dbgSettingRefused(const char* name, const char* value, const char* expected)
{
    dbgMessage(DBG_ERROR, 1, "%s=\"%s\" is not usable: expected %s", name, value ? value : "", expected);
}

std::vector<double> dbgSettingNumberList(const char* text, double lo, double hi, bool whole, size_t most)
{
    std::vector<double> out;
    if (!text || !*text)
        return out;
    const char* at = text;
    for (;;) {
        const char* comma = at;
        while (*comma && *comma != ',')
            ++comma;
        // strtod and strtoll would skip leading blanks and stop at trailing ones: refuse both.
        const std::string one(at, size_t(comma - at));
        if (one.empty() || std::isspace(static_cast<unsigned char>(one[0])) || out.size() >= most)
            return {};
        char* end = nullptr;
        errno = 0;
        const double v = whole ? double(std::strtoll(one.c_str(), &end, 10)) : std::strtod(one.c_str(), &end);
        // The negated range test also refuses NaN, which strtod accepts, because both comparisons
        // are then false. errno catches overflow such as "1e999".
        if (end == one.c_str() || *end || errno || !(v >= lo && v <= hi))
            return {};
        out.push_back(v);
        if (!*comma)
            return out;
        // After a trailing comma, as in "150,", this reaches an empty field, which refuses the
        // list.
        at = comma + 1;
    }
}
