// Squad list entries: any bytes unpack into an entry whose texts stay within their fields, or
// fail leaving the entry untouched; what unpacked packs back to the same bits.
// fuzz-libs: vy7_client
#include "net/chatrec.h"
#include "nurl/nurl_callback.h"
#include "nurl/nurl_pack.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::vector<uint8_t> payload(data, data + size);
    payload.shrink_to_fit();
    uint8_t spare = 0;
    uint8_t* base = payload.empty() ? &spare : payload.data();
    SquadListEntry e;
    e.name = "before";
    int32_t end;
    {
        NurlBitRegion bound(base, int64_t(payload.size()) * 8);
        ACTION_OBJECT a{};
        a.buffer = base;
        a.size = int32_t(payload.size());
        end = squadPackListEntry(&e, 0, &a);
    }
    if (end < 0) {
        fuzzCheck(e.name == "before" && e.text.empty() && e.values[0] == 0);
        return 0;
    }
    fuzzCheck(end <= int32_t(payload.size()) * 8 && e.name.size() <= 40 && e.text.size() <= 80);
    std::vector<uint8_t> out(payload.size() + 8, 0);
    NurlBitRegion bound(out.data(), int64_t(out.size()) * 8);
    ACTION_OBJECT a{};
    a.buffer = out.data();
    a.size = -1;
    fuzzCheck(squadPackListEntry(&e, 1, &a) == end);
    for (int32_t bit = 0; bit < end; ++bit) {
        const int in = (base[bit >> 3] >> (7 - (bit & 7))) & 1, back = (out[bit >> 3] >> (7 - (bit & 7))) & 1;
        fuzzCheck(in == back);
    }
    return 0;
}
