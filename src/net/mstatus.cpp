/*
 * Serializes the mission status as deltas, and instance keys, statuses, listings and keyed
 * messages as whole records. A MissionStatus write walks its six groups; each compares change
 * stamps with since and puts a mask before the changed values, and the read side follows flags and
 * masks to update just those. The serializers share a->bitOffset as cursor and error state: it
 * advances with the fields and turns negative on failure, so callers must test it. A value
 * assigned without touch gets no new stamp.
 */
#include "net/mstatus.h"

#include "net/sto.h"
#include "nurl/nurl_names.h"

namespace MORV {

namespace {
int32_t roundUp8(int32_t n) { return (n + 7) & ~7; }
} // namespace

// The integer cases pass through a local of the wire's width, so even packing narrows v.u in
// place.
int32_t varPack(int mode, ACTION_OBJECT* a, Var& v)
{
    if (a->bitOffset < 0)
        return a->bitOffset;
    int32_t at = a->bitOffset;
    switch (v.kind) {
    case Var::U16: {
        uint16_t x = uint16_t(v.u);
        at = nurlPackUInt16(mode, a->buffer, at, &x, 16);
        v.u = x;
        break;
    }
    case Var::U32: {
        uint32_t x = uint32_t(v.u);
        at = nurlPackUInt32(mode, a->buffer, at, &x, 32);
        v.u = x;
        break;
    }
    case Var::I32:
        at = nurlPackInt32(mode, a->buffer, at, &v.i, 32);
        break;
    case Var::U64:
        at = nurlPackUInt64(mode, a->buffer, at, &v.u, 64);
        break;
    case Var::Bool: {
        uint8_t x = v.u != 0;
        at = nurlPackUInt8(mode, a->buffer, at, &x, 1);
        v.u = x;
        break;
    }
    case Var::Time:
        a->bitOffset = at;
        return mode == 1 ? nurlPackVarTime(v.u, a, 0) : nurlUnpackVarTime(&v.u, a, 0);
    case Var::Location: {
        // x takes bits 28 to 39, y bits 16 to 27 and id the low 16. x and y lose their low four
        // bits: 0x1234 goes as 0x123 and comes back as 0x1230.
        uint64_t word = uint64_t((v.loc[0] >> 4) & 0xFFF) << 28 | uint64_t((v.loc[1] >> 4) & 0xFFF) << 16 | v.loc[2];
        at = nurlPackUInt64(mode, a->buffer, at, &word, 64);
        if (mode == 0) {
            v.loc[0] = uint16_t((word >> 24) & 0xFFF0);
            v.loc[1] = uint16_t((word >> 12) & 0xFFF0);
            v.loc[2] = uint16_t(word);
            v.loc[3] = 0;
        }
        break;
    }
    case Var::Position:
        return stoPackPosition(mode, a, v.pos);
    }
    return a->bitOffset = at < 0 ? -NURL_EINVAL : at;
}

// lastModified stays 0 although the variables carry the current clock, so an untouched group is
// written only for a since of 0, and then in full.
VarGroup::VarGroup(std::initializer_list<Var::Kind> kinds)
{
    for (Var::Kind k : kinds)
        vars.emplace_back(k);
}

// Both stamps are needed: write tests the group's first and looks at the variables only if that
// passes. Stamping a Var directly would leave lastModified behind.
void VarGroup::touch(size_t i)
{
    if (i < vars.size())
        vars[i].touch();
    lastModified = nurlClock64;
}

void VarGroup::writeChanged(ACTION_OBJECT* a, uint64_t since, uint32_t* mask)
{
    for (size_t i = 0; i < vars.size(); ++i) {
        if (vars[i].modified < since)
            continue;
        *mask |= 1u << i;
        varPack(1, a, vars[i]);
    }
}

bool VarGroup::write(ACTION_OBJECT* a, uint64_t since)
{
    if (lastModified < since || a->bitOffset < 0)
        return false;
    // The mask is byte-aligned, and its place is reserved until the changed variables are known.
    // From offset 13, a group of five has its mask in bits 16 to 23 and its values from 24.
    a->bitOffset = roundUp8(a->bitOffset);
    const int32_t maskAt = a->bitOffset;
    const int bits = roundUp8(int32_t(vars.size()));
    a->bitOffset += bits;
    uint32_t mask = 0;
    writeChanged(a, since, &mask);
    if (a->bitOffset < 0)
        return false;
    if (nurlPackUInt32(1, a->buffer, maskAt, &mask, bits) < 0)
        a->bitOffset = -NURL_EINVAL;
    return a->bitOffset >= 0;
}

bool VarGroup::read(ACTION_OBJECT* a) { return nurlRecordReadOptional(this, a, 0); }

// The stamps are left alone, so a received value does not count as a change for write. Values read
// before a failing one stay applied.
void VarGroup::readBody(ACTION_OBJECT* a, int mode, uint32_t mask)
{
    for (size_t i = 0; i < vars.size() && a->bitOffset >= 0; ++i)
        if (mask & (1u << i)) {
            // Read into a copy: a failed field leaves the value as it was.
            Var v = vars[i];
            if (varPack(mode, a, v) >= 0)
                vars[i] = v;
        }
}

} // namespace MORV

namespace Chat {

bool MissionStatus::write(ACTION_OBJECT* a, uint64_t since)
{
    const int32_t flagsAt = a->bitOffset;
    uint8_t flags = 0;
    // Holds the place of the flags, which are rewritten once the groups are done; groups 0 and 3
    // give 9. With nothing changed, the zero byte remains and the offset has moved by 8, although
    // the result is false.
    a->bitOffset = nurlPackUInt8(1, a->buffer, flagsAt, &flags, 8);
    for (int g = 0; g < 6; ++g)
        if (groups[g]->write(a, since))
            flags |= uint8_t(1u << g);
    if (!flags || a->bitOffset < 0)
        return false;
    if (nurlPackUInt8(1, a->buffer, flagsAt, &flags, 8) < 0)
        a->bitOffset = -NURL_EINVAL;
    return a->bitOffset >= 0;
}

bool MissionStatus::read(ACTION_OBJECT* a)
{
    uint8_t flags = 0;
    a->bitOffset = nurlPackUInt8(0, a->buffer, a->bitOffset, &flags, 8);
    if (a->bitOffset < 0 || flags == 0)
        return false;
    for (int g = 0; g < 6 && a->bitOffset >= 0; ++g)
        if (flags & (1u << g))
            groups[g]->read(a);
    return a->bitOffset >= 0;
}

} // namespace Chat

namespace Instance {

const Key keyCategory0{0, 0, 0, 0};
const Key keyCategory1{1, 0, 1, 0};

int32_t Key::serialize(int mode, ACTION_OBJECT* a)
{
    int32_t at = nurlPackUInt16(mode, a->buffer, a->bitOffset, &category, 12);
    // Categories 0 and 1 are complete in 12 bits. Their other members are not sent, and reading
    // restores them from the constants, so category 1 gets id 1, owner 0 and type 0.
    if (at >= 0 && category > 1) {
        at = nurlPackUInt16(mode, a->buffer, at, &type, 12);
        at = nurlPackUInt64(mode, a->buffer, at, &owner, 64);
        at = nurlPackUInt64(mode, a->buffer, at, &id, 48);
    } else if (at >= 0 && mode == 0) {
        *this = category == 0 ? keyCategory0 : keyCategory1;
    }
    return a->bitOffset = at < 0 ? -NURL_EINVAL : at;
}

BasicStatus::BasicStatus() : key(keyCategory0), firstTime(uint32_t(nurlClockSeconds)) {}

// With a short key this takes 12 + 48 + 48 + 24 = 132 bits, and ClientStatus adds 16.
// serializeBody relies on that total of 148, so a changed width must be carried over there.
int32_t BasicStatus::serialize(int mode, ACTION_OBJECT* a)
{
    key.serialize(mode, a);
    int32_t at = a->bitOffset;
    for (uint16_t& v : values12)
        at = nurlPackUInt16(mode, a->buffer, at, &v, 12);
    at = nurlPackRelativeTime(mode, a->buffer, at, &firstTime, 24);
    at = nurlPackRelativeTime(mode, a->buffer, at, &secondTime, 24);
    at = nurlPackUInt16(mode, a->buffer, at, &value11, 11);
    at = nurlPackUInt16(mode, a->buffer, at, &value13, 13);
    return a->bitOffset = at < 0 ? -NURL_EINVAL : at;
}

int32_t ClientStatus::serialize(int mode, ACTION_OBJECT* a)
{
    BasicStatus::serialize(mode, a);
    int32_t at = nurlPackUInt16(mode, a->buffer, a->bitOffset, &value, 16);
    return a->bitOffset = at < 0 ? -NURL_EINVAL : at;
}

uint32_t listRequestCounter = 0;

// With the counter at 5, an answer to request 4 is stale here but not in a ClientListing; 6 is
// stale in both.
bool Listing::isStale() const { return requestID != listRequestCounter; }

bool ClientListing::isStale() const { return requestID > listRequestCounter; }

int32_t Listing::serializeBody(int mode, ACTION_OBJECT* a)
{
    uint8_t head[6] = {uint8_t(status), uint8_t(status >> 8), uint8_t(status >> 16), uint8_t(status >> 24), 0, 0};
    int32_t at = nurlPackBytes(mode, a->buffer, a->bitOffset, head, 6);
    if (mode == 0)
        status = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    at = nurlPackUInt32(mode, a->buffer, at, &requestID, 32);
    a->bitOffset = at < 0 ? -NURL_EINVAL : at;
    if (a->bitOffset < 0 || status != 1) {
        if (mode == 0)
            statuses.clear();
        return a->bitOffset;
    }
    // 1023 is the most that 10 bits hold; a longer list sends its first 1023 elements.
    uint16_t count = uint16_t(statuses.size() > 1023 ? 1023 : statuses.size());
    a->bitOffset = nurlPackUInt16(mode, a->buffer, a->bitOffset, &count, 10);
    if (a->bitOffset < 0)
        return a->bitOffset = -NURL_EINVAL;
    if (mode == 0) {
        statuses.clear();
        // Each element takes at least 12 + 48 + 48 + 24 + 16 bits: a count past the payload lies.
        const int64_t payloadBits = a->size >= 0 ? int64_t(a->size) * 8 : INT64_MAX;
        // Tested before resize, so a refused count allocates nothing. With 100 bytes and the
        // offset at 90, 710 bits remain: a count of 4 needs 592 and passes, 5 needs 740 and fails.
        if (int64_t(count) * 148 > payloadBits - a->bitOffset)
            return a->bitOffset = -NURL_EINVAL;
        statuses.resize(count);
    }
    for (uint16_t i = 0; i < count && a->bitOffset >= 0; ++i)
        statuses[i].serialize(mode, a);
    return a->bitOffset;
}

int32_t KeyedRequest::serialize(int mode, ACTION_OBJECT* a)
{
    a->bitOffset = nurlPackUInt32(mode, a->buffer, a->bitOffset, &value, 32);
    if (a->bitOffset < 0)
        return a->bitOffset = -NURL_EINVAL;
    return key.serialize(mode, a);
}

// The reading constructor drops this return value, so its caller learns of a failure from
// a->bitOffset.
int32_t KeyedReply::serialize(int mode, ACTION_OBJECT* a)
{
    a->bitOffset = nurlPackUInt32(mode, a->buffer, a->bitOffset, &result, 8);
    if (a->bitOffset < 0)
        return a->bitOffset = -NURL_EINVAL;
    return key.serialize(mode, a);
}

} // namespace Instance
