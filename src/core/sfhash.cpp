/*
 * Hashes a byte range by mixing four bytes at a time into a value seeded with the length, then
 * folding in the one to three left over; 7 bytes make one block and a tail of 3.
 */
#include "core/sfhash.h"

#include <cstring>

namespace {

// Built from single bytes, low one first, so neither alignment nor the machine's byte order
// affects the hash.
uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

} // namespace

uint32_t sfHash(const void* data, size_t length)
{
    if (!data || length == 0)
        return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t hash = uint32_t(length);
    const size_t rem = length & 3;
    for (size_t blocks = length >> 2; blocks > 0; --blocks) {
        hash += get16(p);
        const uint32_t tmp = (get16(p + 2) << 11) ^ hash;
        hash = (hash << 16) ^ tmp;
        p += 4;
        hash += hash >> 11;
    }
    switch (rem) {
    case 3:
        hash += get16(p);
        hash ^= hash << 16;
        // Sign extension changes the result for bytes from 0x80 up: 0xFF enters as 0xFFFFFFFF.
        hash ^= uint32_t(int32_t(int8_t(p[2]))) << 18;
        hash += hash >> 11;
        break;
    case 2:
        hash += get16(p);
        hash ^= hash << 11;
        hash += hash >> 17;
        break;
    case 1:
        hash += uint32_t(int32_t(int8_t(p[0])));
        hash ^= hash << 10;
        hash += hash >> 1;
        break;
    default:
        break;
    }
    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 4;
    hash += hash >> 17;
    hash ^= hash << 25;
    hash += hash >> 6;
    return hash;
}

uint32_t sfHashName(const char* name)
{
    return name ? sfHash(name, std::strlen(name)) : 0;
}
