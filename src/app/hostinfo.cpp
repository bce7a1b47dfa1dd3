/*
 * Reads key and value strings from a bit-packed action payload into a map, and looks them up in
 * the shared one. Unpacking is all or nothing: pairs gather in a local list, and the map and the
 * action's bit offset change only after the whole list was read.
 */
#include "app/hostinfo.h"

#include "nurl/nurl.h"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

HostInfoMap hostInfoMap;

namespace {

// Text up to the first zero byte: a zero inside a field ends it.
std::string zeroEnded(const char* bytes, int length) { return std::string(bytes, strnlen(bytes, size_t(length))); }

} // namespace

int hostInfoUnpack(HostInfoMap& map, ACTION_OBJECT* a)
{
    if (!a || !a->buffer || a->bitOffset < 0)
        return -NURL_EINVAL;
    // Received payloads are bounded by the transport already; a direct caller gets the same.
    std::optional<NurlBitRegion> region;
    // The optional keeps the region object alive beyond this if, until the function returns.
    if (a->size >= 0)
        region.emplace(a->buffer, int64_t(a->size) * 8);

    int32_t offset = a->bitOffset;
    uint8_t count = 0;
    offset = nurlPackUInt8(0, a->buffer, offset, &count, 8);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < count && offset >= 0; ++i) {
        uint8_t keyLength = 0, valueLength = 0;
        offset = nurlPackUInt8(0, a->buffer, offset, &keyLength, 5);
        offset = nurlPackUInt8(0, a->buffer, offset, &valueLength, 8);
        if (offset < 0)
            break;
        // Must come before the byte reads: the lengths come from the payload, and the arrays below
        // hold only the maximum plus a closing zero.
        if (keyLength > HOSTINFO_MAX_KEY || valueLength > HOSTINFO_MAX_VALUE)
            return -NURL_EINVAL;
        char key[HOSTINFO_MAX_KEY + 1] = {};
        char value[HOSTINFO_MAX_VALUE + 1] = {};
        offset = nurlPackBytes(0, a->buffer, offset, key, keyLength);
        offset = nurlPackBytes(0, a->buffer, offset, value, valueLength);
        if (offset >= 0)
            pairs.emplace_back(zeroEnded(key, keyLength), zeroEnded(value, valueLength));
    }
    if (offset < 0)
        return offset;
    for (auto& [key, value] : pairs)
        map.emplace(std::move(key), std::move(value)); // the first value of a key stays
    a->bitOffset = offset;
    return offset;
}

void hostInfoClear() { hostInfoMap.clear(); }

const char* hostInfoFind(const char* key)
{
    auto it = hostInfoMap.find(key);
    // The pointer belongs to the map entry and goes stale once hostInfoClear runs.
    return it == hostInfoMap.end() ? nullptr : it->second.c_str();
}
