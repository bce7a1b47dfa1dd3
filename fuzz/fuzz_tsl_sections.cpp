// Compressed sections inside tsl files: the input becomes the stored bytes of the one section of
// an otherwise well-formed file, so every input reaches a section decoder through the file
// reader. Bytes 0-5: compression type, expanded size (little-endian, below 1 MiB), and the
// split of the 16- and 8-bit parts; the rest is the stored data.
// fuzz-libs: vy7_skeletal
#include "skeletal/tsn.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// 64-bit pointers, little-endian.
const uint8_t kMagic[16] = {0xe5, 0x9b, 0x49, 0x5e, 0x6f, 0x63, 0x1f, 0x14,
                            0x1e, 0x13, 0xeb, 0xa9, 0x90, 0xbe, 0xed, 0xc4};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6 || size > (1u << 20))
        return 0;
    const uint32_t format = data[0] % 5;
    uint32_t expanded = 0;
    memcpy(&expanded, data + 1, 4);
    expanded %= 1u << 20;
    // The 16- and 8-bit parts split where the sixth byte says, kept in order and aligned.
    uint32_t first16 = (uint32_t(uint64_t(expanded) * (data[5] & 0x0F) / 15)) & ~3u;
    uint32_t first8 = first16 + ((uint32_t(uint64_t(expanded - first16) * (data[5] >> 4) / 15)) & ~1u);
    const uint32_t stored = uint32_t(size - 6);
    const uint32_t headerSize = 32 + 72 + 44;
    std::vector<uint8_t> file(kMagic, kMagic + 16);
    put32(file, headerSize);
    put32(file, 0);
    put32(file, 0);
    put32(file, 0);
    // Header: version 7, total size, CRC, array at 72 with one entry, no root, type tag.
    for (uint32_t v : {7u, headerSize + stored, 0u, 72u, 1u, 0u, 0u, 0u, 0u, 0x80000039u})
        put32(file, v);
    for (int i = 0; i < 8; ++i)
        put32(file, 0);
    // The entry: data right after the header, fix-up and marshalling arrays empty at its end.
    for (uint32_t v : {format, headerSize, stored, expanded, 4u, first16, first8, headerSize + stored, 0u,
                       headerSize + stored, 0u})
        put32(file, v);
    file.insert(file.end(), data + 6, data + size);
    file.shrink_to_fit();
    tsnFile* f = tsnReadFileFromMemory(int32_t(file.size()), file.data());
    tsnFreeFile(f);
    return 0;
}
