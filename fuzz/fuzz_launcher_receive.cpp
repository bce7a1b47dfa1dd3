// The launcher's receivers of the authentication server's messages: the first byte picks one
// (0 login reply, 1 arena list, 2 notice), the rest is the payload. Each returns a bit offset
// inside the payload or a negative error, and reads nothing past it (the transport bounds the
// payload for its readers; the receivers rely on that).
// fuzz-libs: launcher_lib
#include "auth_session.h"
#include "login.h"

#include "fuzz_common.h"
#include "nurl/dms.h"
#include "nurl/nurl_pack.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool opened = [] {
        dmsOpen(0, nullptr);
        return true;
    }();
    (void)opened;
    if (size < 1)
        return 0;
    std::vector<uint8_t> payload(data + 1, data + size); // exactly the payload: ASan sees any over-read
    ACTION_OBJECT a{};
    a.t = 0;
    a.buffer = payload.data();
    a.size = int32_t(payload.size());
    NurlBitRegion bound(a.buffer, 8 * int64_t(payload.size())); // as the transport's receive path sets it
    int result = 0;
    switch (data[0] % 3) {
    case 0:
        result = OnLoginReply(&a);
        break;
    case 1:
        result = OnArenaList(&a);
        if (result >= 0)
            fuzzCheck(authArenas.size() <= 255);
        break;
    default:
        result = OnAuthNotice(&a);
        fuzzCheck(result == 0);
        break;
    }
    fuzzCheck(result < 0 || result <= int(payload.size()) * 8);
    return 0;
}
