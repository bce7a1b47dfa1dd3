#pragma once
// The vectors of the independent record writer (tests/peers/wire.py) and helpers that pack
// or unpack a record in a bounded buffer, for the record tests.
#include "nurl/nurl.h"
#include "nurl/nurl_pack.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wirevec {

struct Vector {
    int bits = 0;
    std::vector<uint8_t> bytes;
};

inline std::map<std::string, Vector> load()
{
    std::map<std::string, Vector> out;
    std::string command = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/wire.py";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    static char hex[1 << 16];
    char name[64];
    int bits = 0;
    while (fscanf(pipe, "%63s %d %65535s", name, &bits, hex) == 3) {
        Vector v;
        v.bits = bits;
        for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
            unsigned byte = 0;
            sscanf(hex + i, "%2x", &byte);
            v.bytes.push_back(uint8_t(byte));
        }
        out[name] = v;
    }
    pclose(pipe);
    return out;
}

inline const std::map<std::string, Vector>& all()
{
    static const std::map<std::string, Vector> vectors = load();
    return vectors;
}

inline std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    char b[3];
    for (uint8_t x : bytes) {
        snprintf(b, sizeof b, "%02x", x);
        s += b;
    }
    return s;
}

// Packs with f into a zeroed bounded buffer: the bytes up to the end offset, and the offset.
inline Vector pack(const std::function<int32_t(ACTION_OBJECT*)>& f)
{
    std::vector<uint8_t> buffer(1 << 15, 0);
    NurlBitRegion bound(buffer.data(), int64_t(buffer.size()) * 8);
    ACTION_OBJECT a{};
    a.buffer = buffer.data();
    a.size = -1;
    Vector v;
    v.bits = f(&a);
    buffer.resize(v.bits > 0 ? size_t((v.bits + 7) / 8) : 0);
    v.bytes = buffer;
    return v;
}

// Unpacks a heap copy of exactly the vector's bytes less cut of them with f; the end offset.
inline int32_t unpack(const Vector& v, const std::function<int32_t(ACTION_OBJECT*)>& f, size_t cut = 0)
{
    std::vector<uint8_t> bytes(v.bytes.begin(), v.bytes.end() - long(cut));
    bytes.shrink_to_fit();
    NurlBitRegion bound(bytes.data(), int64_t(bytes.size()) * 8);
    ACTION_OBJECT a{};
    a.buffer = bytes.data();
    a.size = int32_t(bytes.size());
    return f(&a);
}

} // namespace wirevec
