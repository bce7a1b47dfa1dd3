/*
 * Moves a bit-packed table of named texts between a message buffer and a process-wide map. Both
 * directions walk the same layout with the nurl packers: each call takes a bit offset and hands
 * back the next, and a negative offset stops the loop. Reading gathers the pairs in a local list
 * first, so the map and the message's offset change only once the whole table has decoded.
 */
#include "core/hostinfo.h"

#include "nurl/nurl.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

HostInfoMap hostInfoMap;
HostInfoMap& hostSettings = hostInfoMap;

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
    // The region counts bits, so a size of 100 bytes gives 800. The optional keeps it in place
    // until the function returns; a negative size sets none.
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
        // Five bits can carry 31 and eight can carry 255, so both limits can be exceeded. This has
        // to precede the copies, because the buffers hold just 26 and 251 bytes.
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

// The result points into the map's own string, so it must not be used after hostInfoClear.
const char* hostInfoFind(const char* key)
{
    auto it = hostInfoMap.find(key);
    return it == hostInfoMap.end() ? nullptr : it->second.c_str();
}

int hostSettingsPack(int mode, ACTION_OBJECT* a)
{
    if (mode == 0)
        return hostInfoUnpack(hostSettings, a);
    if (!a || !a->buffer || a->bitOffset < 0)
        return -NURL_EINVAL;
    int32_t offset = a->bitOffset;
    // With 300 entries, the first 255 in key order are written.
    uint8_t count = uint8_t(std::min<size_t>(hostSettings.size(), 255));
    offset = nurlPackUInt8(1, a->buffer, offset, &count, 8);
    auto it = hostSettings.begin();
    for (int i = 0; i < count && offset >= 0; ++i, ++it) {
        std::string key = it->first.substr(0, HOSTINFO_MAX_KEY);
        std::string value = it->second.substr(0, HOSTINFO_MAX_VALUE);
        uint8_t keyLength = uint8_t(key.size()), valueLength = uint8_t(value.size());
        offset = nurlPackUInt8(1, a->buffer, offset, &keyLength, 5);
        offset = nurlPackUInt8(1, a->buffer, offset, &valueLength, 8);
        offset = nurlPackBytes(1, a->buffer, offset, key.data(), keyLength);
        offset = nurlPackBytes(1, a->buffer, offset, value.data(), valueLength);
    }
    if (offset < 0)
        return -NURL_EINVAL;
    return a->bitOffset = offset;
}
