/*
 * Fills the login record in one pass; clearing digestText first is what leaves the 32 copied
 * digits zero-terminated, since the memcpy brings no terminator of its own.
 */
#include "core/authrec.h"

#include "core/md5.h"
#include "platform/plat_utf.h"

#include <cstring>

void authMakeLoginRecord(AuthLoginRecord* out, const std::string& userName, const std::u16string& password)
{
    out->userName = userName;
    memset(out->digestText, 0, sizeof out->digestText);
    std::string utf8;
    if (!platUtf16ToUtf8(password, utf8))
        utf8.clear();
    size_t n = strnlen(utf8.c_str(), 128);
    std::string hex = md5Hex(utf8.data(), n);
    memcpy(out->digestText, hex.data(), 32);
}

void authLoginHook(const AuthLoginRecord*) {}
