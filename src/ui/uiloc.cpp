#include "ui/uiloc.h"

#include "core/loc.h"

#include <string>

// No localisation tables are loaded yet: every text is missing.
const char* uiLocString2(int family, uint32_t id)
{
    static std::string result;
    const char* key = locFormatChat(family, id);
    result = key ? std::string("?") + key + "?" : std::string("??");
    return result.c_str();
}

const char* uiLocString(const char* key)
{
    static std::string result;
    result = std::string("?") + (key ? key : "") + "?";
    return result.c_str();
}
