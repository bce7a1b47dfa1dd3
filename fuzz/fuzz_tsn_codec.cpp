// Section codecs: any bytes decoded as a type 1, 2, 3 or chunk-fed type 4 stream fail or fill
// exactly the destination. Layout: mode byte, expanded size (u16), two split bytes (scaled into
// the size), for type 4 a chunk-size byte, then the stream.
// fuzz-libs: vy7_skeletal
#include "skeletal/tsn.h"
#include "skeletal/tsn_codec.h"
#include "skeletal/tsn_local.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6 || size > (1u << 20))
        return 0;
    uint32_t mode = data[0] & 3;
    uint32_t expanded = uint32_t(data[1]) | uint32_t(data[2]) << 8;
    uint32_t a = expanded * data[3] / 255, b = expanded * data[4] / 255;
    uint32_t first16 = (a < b ? a : b) & ~3u, first8 = a < b ? b : a;
    if (first8 < first16)
        first8 = first16;
    uint32_t chunk = data[5] ? data[5] : 1;
    // Exact copies, so a read or write one byte outside is caught.
    std::vector<uint8_t> stream(data + 6, data + size);
    std::unique_ptr<uint8_t[]> out(new uint8_t[expanded ? expanded : 1]);
    if (mode == 0 || mode == 1) {
        stream.resize(stream.size() + 4, 0xEE);  // the reader's room behind the stored bytes
        tsnDecompressSection(int32_t(mode) + 1, (data[0] & 4) != 0, uint32_t(size - 6), stream.data(), first16, first8,
                             expanded, out.get());
    } else if (mode == 2) {
        tsnDecodeSectionType3(uint32_t(stream.size()), stream.data(), first16, first8, expanded, out.get());
    } else {
        std::vector<uint8_t> work(tsnType4StreamMemory);
        tsnPackedSectionDecoder* d = tsnType4StreamInit(work.data(), out.get(), expanded);
        bool ok = true;
        for (size_t at = 0; ok && at < stream.size(); at += chunk) {
            size_t n = stream.size() - at < chunk ? stream.size() - at : chunk;
            std::vector<uint8_t> piece(stream.begin() + long(at), stream.begin() + long(at + n));
            ok = tsnType4StreamFeed(d, piece.data(), uint32_t(n));
        }
        tsnType4StreamFinish(d);
    }
    return 0;
}
