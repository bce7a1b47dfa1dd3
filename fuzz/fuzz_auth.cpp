// The authentication receivers' readers over arbitrary payloads: the first byte picks the
// message, the rest is its payload, bounded exactly as the transport bounds a received one.
// fuzz-libs: nurl
#include "nurl/auth_local.h"
#include "nurl/nurl_pack.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t kind = data[0];
    const size_t count = size - 1;
    // An exact copy, so that any read past the payload is caught.
    std::unique_ptr<uint8_t[]> payload(new uint8_t[count ? count : 1]);
    memcpy(payload.get(), data + 1, count);
    ACTION_OBJECT a{};
    a.t = -1;
    a.buffer = payload.get();
    a.size = int32_t(count);
    NurlBitRegion bound(a.buffer, 8 * int64_t(count));
    int32_t end = 0;
    switch (kind % 4) {
    case 0: {
        AuthLoginReply reply;
        end = authReadLoginReply(&a, &reply);
        if (end >= 0) {
            fuzzCheck(reply.code.size() <= 16 && reply.success <= 1);
            fuzzCheck(authLoginReplyKey(reply.code) != nullptr);
        }
        break;
    }
    case 1: {
        std::vector<AuthArena> arenas;
        end = authReadArenaList(&a, &arenas);
        if (end >= 0)
            for (const AuthArena& arena : arenas)
                fuzzCheck(arena.name.size() <= 128);
        break;
    }
    case 2: {
        AuthVerify verify;
        end = authReadVerify(&a, &verify);
        break;
    }
    default: {
        AuthLaunch launch;
        end = authReadLaunch(&a, &launch);
        if (end >= 0) {
            fuzzCheck(launch.textLength >= 0 && launch.textLength <= 255);
            std::string url, second;
            authSplitLaunchText(launch, &url, &second);
            fuzzCheck(url.size() + second.size() <= size_t(launch.textLength));
        }
        break;
    }
    }
    fuzzCheck(end <= int32_t(8 * count));
    // Any text at all goes through the name check without harm.
    int rejected = 0;
    authCheckUserName(std::string(reinterpret_cast<const char*>(data), size), &rejected);
    return 0;
}
