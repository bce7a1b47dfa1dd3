// Every bit unpacker on hostile input: a script of field kinds read from a bounded payload.
// fuzz-libs: nurl
#include "nurl/nurl.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte says how many script bytes follow; the rest is the payload.
    size_t scriptLength = data[0] % 32;
    if (scriptLength + 1 > size)
        scriptLength = size - 1;
    const uint8_t* script = data + 1;
    // A heap copy of exactly the payload, so a read past it is caught.
    std::vector<uint8_t> payload(data + 1 + scriptLength, data + size);
    payload.shrink_to_fit();
    uint8_t* buffer = payload.empty() ? reinterpret_cast<uint8_t*>(&payload) : payload.data();
    NurlBitRegion bound(buffer, int64_t(payload.size()) * 8);
    int32_t o = 0;
    for (size_t i = 0; i < scriptLength && o >= 0; ++i) {
        int bits = script[i] >> 3;
        switch (script[i] % 17) {
        case 0: { uint8_t v; o = nurlPackUInt8(0, buffer, o, &v, bits); break; }
        case 1: { int8_t v; o = nurlPackInt8(0, buffer, o, &v, bits); break; }
        case 2: { uint16_t v; o = nurlPackUInt16(0, buffer, o, &v, bits); break; }
        case 3: { int16_t v; o = nurlPackInt16(0, buffer, o, &v, bits); break; }
        case 4: { uint32_t v; o = nurlPackUInt32(0, buffer, o, &v, bits); break; }
        case 5: { int32_t v; o = nurlPackInt32(0, buffer, o, &v, bits); break; }
        case 6: { uint64_t v; o = nurlPackUInt64(0, buffer, o, &v, bits * 2); break; }
        case 7: { int64_t v; o = nurlPackInt64(0, buffer, o, &v, bits * 2); break; }
        case 8: { float v; o = nurlPackFloat32(0, buffer, o, &v); break; }
        case 9: { uint32_t v; o = nurlPackClockTime(0, buffer, o, &v, bits); break; }
        case 10: { uint64_t v; o = nurlUnpackTimeMs(buffer, o, &v, bits % 3 ? bits : 0); break; }
        case 11: { uint8_t v[31]; o = nurlPackBytes(0, buffer, o, v, bits); break; }
        case 12: { std::string s; o = nurlPackString(0, buffer, o, &s, bits * 13); break; }
        case 13: { std::string s; o = nurlPackString(0, buffer, o, &s, 0x7FFFFFFF); break; }
        case 14: { char s[400]; o = nurlPackCString(0, buffer, o, s, bits * 12); break; }
        case 15: { NurlTaggedId id; o = nurlPackTaggedId(0, buffer, o, &id); break; }
        default: { NurlObjectId id; o = nurlPackObjectId(0, buffer, o, &id); break; }
        }
    }
    if (o > int32_t(payload.size()) * 8)
        __builtin_trap(); // an unpacker claimed bits it could not have read
    return 0;
}
