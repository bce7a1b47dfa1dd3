/*
 * Checks plain MD5 against published digests, both in one call and through the init, update, final
 * sequence. The digest* functions use the same context type but must give another result, which
 * may not depend on how the input is split. The login record test then ties its digest text back
 * to plain MD5 of the password.
 */
#include "core/authrec.h"
#include "core/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Writes the high four bits of each byte first, the order used by the expected digests.
std::string hexOf(const uint8_t* d)
{
    static const char x[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        s += x[d[i] >> 4];
        s += x[d[i] & 15];
    }
    return s;
}
} // namespace

// RFC 1321 appendix A.5.
TEST(Md5, Rfc1321Suite)
{
    struct Row {
        const char* in;
        const char* digest;
    } rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(md5Hex(r.in, strlen(r.in)), r.digest) << r.in;
        // Fed in uneven pieces, across block boundaries.
        Md5Context ctx;
        md5Init(&ctx);
        size_t n = strlen(r.in);
        // Seven does not divide 64, so in the 80-byte row the piece starting at 63 straddles the
        // block boundary.
        for (size_t i = 0; i < n; i += 7)
            md5Update(&ctx, r.in + i, std::min<size_t>(7, n - i));
        uint8_t d[16];
        md5Final(d, &ctx);
        EXPECT_EQ(hexOf(d), r.digest) << r.in;
    }
}

TEST(Md5, SystemDigestDiffersFromMd5AndIsStable)
{
    Md5Context a, b;
    digestInit(&a);
    digestUpdate(&a, "abc", 3);
    uint8_t d1[16], d2[16];
    digestFinal(d1, &a);
    EXPECT_NE(hexOf(d1), "900150983cd24fb0d6963f7d28e17f72");
    digestInit(&b);
    digestUpdate(&b, "ab", 2);
    digestUpdate(&b, "c", 1);
    digestFinal(d2, &b);
    EXPECT_EQ(hexOf(d1), hexOf(d2));
}

TEST(Md5, LoginRecordDigestsTheUtf8Password)
{
    AuthLoginRecord r;
    authMakeLoginRecord(&r, "Pilot", u"");
    EXPECT_EQ(r.userName, "Pilot");
    EXPECT_STREQ(r.digestText, "d41d8cd98f00b204e9800998ecf8427e");

    authMakeLoginRecord(&r, "x", u"abc");
    EXPECT_STREQ(r.digestText, "900150983cd24fb0d6963f7d28e17f72");

    std::u16string longPassword(200, u'a');
    authMakeLoginRecord(&r, "x", longPassword);
    std::string first128(128, 'a');
    // 200 characters go in, but the digest covers just the first 128 bytes; passwords that agree
    // that far give the same text.
    EXPECT_EQ(std::string(r.digestText), md5Hex(first128.data(), 128));
    EXPECT_EQ(r.digestText[32], 0);
}
