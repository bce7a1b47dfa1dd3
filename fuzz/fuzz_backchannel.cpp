// The back channel's frames as a connected client channel receives them: the first byte picks
// raw frames (bit 0: the input itself, never authenticated) or sealed ones (bit 0 clear: the
// rest split into messages of a 16-bit length and plain bytes, each sealed under the session key
// in order; bit 1 flips a byte of the second box). Opened messages reach the id handling and the
// data messages the transport's receivers.
// fuzz-libs: nurl
#include "fuzz_endpoint.h"
#include "nurl/backchannel.h"

#include <sodium.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint8_t kKey[NURL_RAK_KEY_BYTES] = {0x42, 0x17, 0x99, 0x03, 0x5a, 0x61, 0xc4, 0x2e, 0x11, 0x88, 0x7f,
                                         0x30, 0xd2, 0x4b, 0x06, 0xe9, 0x21, 0x73, 0xbc, 0x5d, 0x90, 0x0a,
                                         0x3c, 0xf1, 0x68, 0x27, 0xae, 0x44, 0x1b, 0xc7, 0x85, 0x3f};

int readFields(ACTION_OBJECT* a)
{
    uint32_t v = 0;
    std::string s;
    int32_t o = nurlPackUInt32(0, a->buffer, a->bitOffset, &v, 17);
    return nurlPackString(0, a->buffer, o, &s, 300);
}

bool start()
{
    static const bool started = [] {
        if (nurlInit(0, nullptr, nullptr, nullptr) != 0 || sodium_init() < 0)
            return false;
        nurlSetCallbackClass(41, "fuzz");
        for (int y = 0; y < 4; ++y)
            nurlMakeCallback(41, y, "", nurlEmptyPacker, readFields);
        return true;
    }();
    return started;
}

std::vector<uint8_t> seal(const uint8_t* plain, size_t count, uint64_t n)
{
    std::vector<uint8_t> frame(1 + crypto_secretbox_MACBYTES + count);
    frame[0] = 2;
    uint8_t nonce[crypto_secretbox_NONCEBYTES] = {};
    for (int i = 0; i < 8; ++i)
        nonce[i] = uint8_t(n >> (8 * i));
    crypto_secretbox_easy(frame.data() + 1, plain, count, nonce, kKey);
    return frame;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || !start())
        return 0;
    static NurlBackChannel* channel = nullptr;
    static ENDPOINT* owner = nullptr;
    ENDPOINT* e = fuzzEndpoint(nullptr);
    if (!e)
        return 0;
    if (channel && owner != e) {
        nurlRakDestroy(channel);
        channel = nullptr;
    }
    if (!channel) {
        channel = nurlRakCreate(e, false, 0, 1);
        owner = e;
    }
    nurlRakKeyForTest(channel, kKey);
    const uint8_t mode = data[0];
    if (mode & 1) {
        // An exact copy, so a read past the frame is caught.
        std::vector<uint8_t> frame(data + 1, data + size);
        frame.shrink_to_fit();
        nurlRakReceiveForTest(channel, frame.data(), frame.size());
        return 0;
    }
    size_t at = 1;
    for (uint64_t n = 0; at + 2 <= size && n < 64; ++n) {
        size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (length > size - at)
            length = size - at;
        std::vector<uint8_t> frame = seal(data + at, length, n);
        at += length;
        if ((mode & 2) && n == 1)
            frame[frame.size() / 2] ^= 0x20;
        nurlRakReceiveForTest(channel, frame.data(), frame.size());
        // A receiver may have closed the connection the channel serves.
        if (!e->inUse || e->closed)
            break;
    }
    return 0;
}
