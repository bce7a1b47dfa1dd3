#pragma once
// The login record: the user name and the MD5 digest text of the password that the
// authentication protocol sends in place of the password.
#include <string>

struct AuthLoginRecord {
    std::string userName;
    char digestText[65]; // 32 lower-case hexadecimal digits, zero-filled after them
};

// The password is UTF-16; its UTF-8 form is digested on at most its first 128 bytes.
void authMakeLoginRecord(AuthLoginRecord* out, const std::string& userName, const std::u16string& password);
// Called after the record was handed to the connection with the remember flag; nothing is stored.
void authLoginHook(const AuthLoginRecord* record);
