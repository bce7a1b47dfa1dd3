// Brigade command notices as the chat host sends them: any payload unpacks or fails, and every
// record that unpacks gives a key of the "brigade.control." family with four texts, with and
// without the units and officers it names being known.
// fuzz-libs: vy7_client
#include "core/pname.h"
#include "net/chatrec.h"
#include "nurl/nurl.h"
#include "nurl/nurl_callback.h"
#include "nurl/nurl_pack.h"
#include "ui/hcunit.h"
#include "ui/squad.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 512)
        return 0;
    // Room past the payload: the packers read whole fields.
    std::vector<uint8_t> buffer(size + 64, 0);
    std::memcpy(buffer.data(), data + 1, size - 1);
    const NurlBitRegion region(buffer.data(), int64_t(size - 1) * 8);
    ACTION_OBJECT a{};
    a.buffer = buffer.data();
    a.size = int32_t(size - 1);
    a.bitOffset = 0;
    HCCommandNotice notice;
    if (notice.serialize(0, &a) < 0)
        return 0;
    if (data[0] & 1) {
        hcunitClear();
        hcunitRegister(new HCUnit(notice.command.brigade, data[0] >> 1 & 3, 0, data[0] >> 3 & 7, 1, data[0] >> 6, 0,
                                  pnameEncode("unit"), "Unit", "", 0, {}, 0, 0));
    }
    const BrigadeControlText t = squadHandleReply(notice);
    if (t.lockey.compare(0, 16, "brigade.control.") != 0 || t.lockey.size() > 80)
        __builtin_trap();
    hcunitClear();
    return 0;
}
