/*
 * Each serialize runs one sequence of field calls for both directions, so the order of those calls
 * is the wire layout and packer and unpacker cannot drift apart. The position, or the error once
 * something fails, lives in a->bitOffset, which lets a record nested in another carry on where the
 * outer one stopped. Optional fields are chosen by values already packed or read, so a deciding
 * field has to come before what it controls. Where an optional field is absent, unpacking mostly
 * resets it, so that a reused object does not keep an old value. The time-span formatter at the
 * end stands apart from the records.
 */
#include "net/chatrec.h"

#include "net/netfields_local.h"
#include "nurl/dms.h"

#include <cstdio>
#include <cstring>

namespace {

using Stream = NetFields;

// The clock that ages are measured against. Who and Waypoint send an age instead of a time, and
// the receiver subtracts it from its own clock, so the two ends need not agree on the time.
uint32_t nowSeconds() { return uint32_t(nurlClockSeconds); }

} // namespace

int32_t ChatSend::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    if (length > CHAT_TEXT_MAX)
        length = CHAT_TEXT_MAX;
    s.u32(length, 10);
    // Ten bits can carry up to 1023, but text holds 600 bytes, so a length that has just been read
    // is limited again before it is used as a byte count and an index. At the limit of 599 the
    // terminator lands on text[599], the last element.
    if (length > CHAT_TEXT_MAX)
        length = CHAT_TEXT_MAX;
    s.u16(channel, 8);
    s.bytes(text, int(length));
    // The text travels without its NUL here, unlike in ChatLine, so the receiver adds it.
    if (mode == 0 && s.ok())
        text[length] = 0;
    s.strat(link);
    s.s32(ping, 32);
    return s.end();
}

int32_t ChatLine::serialize(int mode, ACTION_OBJECT* a)
{
    // Applies to packing as well as unpacking, since both go through the buffer. The error is also
    // stored in a->bitOffset, where the position is kept.
    if (!text)
        return a->bitOffset = -NURL_EINVAL;
    Stream s{mode, a};
    s.u32(length, 10);
    if (length > CHAT_TEXT_MAX)
        length = CHAT_TEXT_MAX;
    s.u8(kind, 6);
    for (uint8_t& code : radio)
        s.u8(code, 6);
    s.u64(sender, 64);
    // The NUL is sent with the text, so it is written into the caller's buffer before packing.
    // That buffer must therefore be writable and have room for length + 1 bytes even on the
    // sending side.
    if (mode == 1)
        text[length] = 0;
    s.bytes(text, int(length) + 1);
    if (mode == 0)
        text[s.ok() ? length : 0] = 0; // terminated whatever arrived
    return s.end();
}

int32_t ChannelTune::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u8(slot, 4);
    s.u32(channel, 12);
    s.u64(name, 64);
    s.flag(receive);
    s.flag(transmit);
    return s.end();
}

int32_t ChannelReceive::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u8(slot, 7);
    s.flag(on);
    return s.end();
}

int32_t ChannelClear::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u64(value, 64);
    s.u8(slot, 8);
    return s.end();
}

int32_t Motd::serialize(int mode, ACTION_OBJECT* act)
{
    Stream s{mode, act};
    s.u32(a, 8);
    s.u32(b, 32);
    s.u64(c, 64);
    s.text(text, 800);
    return s.end();
}

ChatEvent::ChatEvent() { pointTexts(); }

void ChatEvent::build(const char* const six[6])
{
    bool empty = true;
    // A null pointer counts as an empty text, here and in the join below.
    for (int i = 0; i < 6; ++i)
        empty = empty && (!six[i] || !six[i][0]);
    // The block is cleared before the inputs are copied, so they must not point into this object's
    // own block, as its texts do.
    std::memset(block, 0, sizeof block);
    if (empty) {
        blockLength = 1;
    } else {
        const char* t[6];
        for (int i = 0; i < 6; ++i)
            t[i] = six[i] ? six[i] : "";
        // Each %c with 0 writes a real NUL that snprintf counts, so n covers the five separators
        // too. With "a" and five empty texts n is 6 and blockLength becomes 7, the last byte being
        // the final NUL. snprintf returns the length it wanted to write, which may exceed the
        // block, hence the cap that follows.
        int n = snprintf(block, sizeof block, "%s%c%s%c%s%c%s%c%s%c%s", t[0], 0, t[1], 0, t[2], 0, t[3], 0, t[4], 0, t[5]);
        if (n < 0)
            n = 0;
        if (n > int(CHAT_TEXT_MAX))
            n = int(CHAT_TEXT_MAX);
        block[n] = 0;
        blockLength = uint16_t(n + 1);
    }
    pointTexts();
}

// Sets texts to the starts of the NUL-separated strings in block. They are addresses inside this
// object, so this must run again whenever block or blockLength changes. The last counted byte must
// be a NUL, and the walk stops on it. If there are fewer than six strings, the remaining pointers
// all rest on that byte and read as empty: for "a", NUL, "b", NUL the length is 4, texts[1] is at
// offset 2 and texts[2] to texts[5] are at offset 3.
void ChatEvent::pointTexts()
{
    const char* end = block + (blockLength ? blockLength : 1) - 1;
    const char* p = block;
    for (const char*& t : texts) {
        t = p;
        while (p < end && *p)
            ++p;
        if (p < end)
            ++p;
    }
}

int32_t ChatEvent::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.s32(codeA, 12);
    s.s32(codeB, 12);
    s.u16(blockLength, 16);
    s.s8(kind, 8);
    if (!s.ok())
        return s.end();
    // A negative size sets no bound. The 64-bit arithmetic keeps the multiplication by 8 from
    // overflowing.
    const int64_t payloadBits = a->size >= 0 ? int64_t(a->size) * 8 : INT64_MAX;
    // The announced length is checked against the block and, when unpacking, against the bits left
    // in the payload before a byte is copied. A refused message leaves an empty event with valid
    // texts.
    if (blockLength == 0 || blockLength > BlockBytes ||
        (mode == 0 && int64_t(a->bitOffset) + int64_t(blockLength) * 8 > payloadBits)) {
        if (mode == 0) {
            blockLength = 1;
            block[0] = 0;
            pointTexts();
        }
        s.fail();
        return s.end();
    }
    s.bytes(block, blockLength);
    if (mode == 0) {
        // pointTexts relies on a NUL in the last counted byte, so it is forced here whatever the
        // sender put there. After a failed read the event shrinks to one empty byte.
        block[s.ok() ? blockLength - 1 : 0] = 0;
        if (!s.ok())
            blockLength = 1;
        pointTexts();
    }
    return s.end();
}

SquadRecord::SquadRecord(uint32_t squadId, uint64_t packedShortName, const std::string& squadName)
    : id(squadId), shortName(packedShortName), name(squadName.substr(0, 40))
{
}

int32_t SquadRecord::serialize(int mode, ACTION_OBJECT* act)
{
    // Unpacking fills a copy, so a record cut short leaves this one as it was.
    SquadRecord in;
    SquadRecord& r = mode == 0 ? in : *this;
    Stream s{mode, act};
    s.u32(r.id, 32);
    s.u64(r.shortName, 64);
    s.u64(r.firstValue, 64);
    s.u64(r.commandingOfficer, 64);
    // The stream works on bytes while the record holds bools and a wider rookieDays, so these go
    // through locals and are copied back only after a complete read.
    uint8_t voting = r.voting, recruiting = r.recruiting;
    s.flag(voting);
    s.flag(recruiting);
    s.u32(r.created, 32);
    uint8_t rookie = uint8_t(r.rookieDays);
    s.u8(rookie, 8);
    s.u32(r.minimumMissions, 32);
    s.text(r.name, 40);
    s.text(r.description, 255);
    s.text(r.motd, 400);
    s.text(r.homePage, 80);
    s.u64(r.secondValue, 64);
    s.u32(r.thirdValue, 32);
    s.u8(r.nightDay, 8);
    s.u8(r.nightHour, 8);
    s.s8(r.timezone, 8);
    s.u8(r.language, 8);
    s.text(r.slogan, 80);
    if (mode == 0 && s.ok()) {
        in.voting = voting != 0;
        in.recruiting = recruiting != 0;
        in.rookieDays = rookie;
        // This text is not on the wire. Without the copy, moving the whole record over this one
        // would erase it.
        in.furtherText = furtherText;
        *this = std::move(in);
    }
    return s.end();
}

int32_t squadPackListEntry(SquadListEntry* entry, int mode, ACTION_OBJECT* a)
{
    // Unpacking goes to a temporary as in SquadRecord, so a failed read leaves the caller's entry
    // untouched.
    SquadListEntry in;
    SquadListEntry& e = mode == 0 ? in : *entry;
    Stream s{mode, a};
    for (uint64_t& v : e.values)
        s.u64(v, 64);
    for (uint8_t& v : e.small)
        s.u8(v, 8);
    s.text(e.name, 40);
    s.text(e.text, 80);
    s.strat(e.id);
    if (mode == 0 && s.ok())
        *entry = std::move(in);
    return s.end();
}

int32_t SquadMsg::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u8(kind, 8);
    if (kind > 2)
        squad.serialize(mode, a);
    s.u64(inviter, 64);
    if (inviter != 0)
        s.u8(rank, 8);
    else if (mode == 0)
        rank = 0;
    return s.end();
}

int32_t SquadRequest::serialize(int mode, ACTION_OBJECT* act)
{
    Stream s{mode, act};
    s.u32(type, 8);
    switch (type) {
    case 1: {
        s.u64(value, 64);
        s.text(text, 400);
        // The count is one byte, so at most 255 members are sent, and the loop then stays within
        // the vector when packing.
        uint8_t count = uint8_t(members.size() > 255 ? 255 : members.size());
        s.u8(count, 8);
        if (mode == 0)
            members.clear();
        // A receiver reads every announced name, even those it does not keep, so that the position
        // ends up behind the list. With a count of 6, six names are read and the first four
        // stored.
        for (int i = 0; i < count && s.ok(); ++i) {
            uint64_t name = mode == 1 ? members[size_t(i)] : 0;
            s.u64(name, 64);
            if (mode == 0 && s.ok() && members.size() < 4)
                members.push_back(name);
        }
        break;
    }
    case 3: case 6: case 8: case 9: case 11: case 13:
        s.u64(value, 64);
        break;
    case 10: {
        // Only the low 8 bits travel, and a is narrowed to them on the sending side too.
        uint8_t index = uint8_t(a);
        s.u8(index, 8);
        a = index;
        s.text(text, 400);
        break;
    }
    case 14: {
        uint8_t v = uint8_t(a);
        s.u8(v, 8);
        a = v;
        s.u32(b, 32);
        break;
    }
    // Other types consist of the type alone.
    default:
        break;
    }
    return s.end();
}

int32_t SquadReply::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u8(result, 8);
    s.u8(second, 8);
    s.u64(name, 64);
    return s.end();
}

namespace Chat {

// The record ends at the first field that makes the rest meaningless, so its length varies and
// both directions must stop under the same conditions. readWho in chatwho.cpp decodes this same
// layout by hand: a change of order, width or condition here has to be made there too.
int32_t Who::serialize(int mode, ACTION_OBJECT* a)
{
    // The early returns below skip fields, so everything starts from its default.
    if (mode == 0)
        *this = Who{};
    Stream s{mode, a};
    s.u64(name, 64);
    s.flag(flagA);
    s.flag(flagB);
    s.u8(v, 3);
    const uint32_t now = nowSeconds();
    if (flagB) {
        uint8_t age = 0;
        if (mode == 1 && now >= lastSeen) {
            // Ages up to 89 days are sent in days, older ones as 90 plus the number of 30-day
            // periods. 100 days gives 3 + 90 = 93, which unpacks as 93 * 30 - 2700 = 90 days. The
            // top value 255 stands for 4950 days or more. A lastSeen later than now is sent as age
            // 0.
            uint32_t d = (now - lastSeen) / 86400;
            if (d > 89)
                d = (now - lastSeen) / 2592000 + 90;
            age = uint8_t(d > 255 ? 255 : d);
        }
        s.u8(age, 8);
        if (mode == 0 && s.ok())
            lastSeen = age < 90 ? now - uint32_t(age) * 86400 : now - (uint32_t(age) * 30 - 2700) * 86400;
    }
    if (!flagA || !s.ok())
        return s.end();
    s.flag(away);
    s.flag(highCommand);
    s.flag(inGame);
    if (flagB && v > 2)
        s.flag(extra);
    s.u8(rankLevel, 6);
    if (rankLevel == 0 || !s.ok())
        return s.end();
    s.u8(rankKey1, 4);
    if (rankKey1 == 0 || !s.ok())
        return s.end();
    s.u8(rankKey2, 3);
    if (rankKey2 == 0 || !s.ok())
        return s.end();
    s.u16(unit, 16);
    if (unit == 0 || !(flagB || inGame) || !s.ok())
        return s.end();
    s.u32(values[0], 32);
    if (values[0] == 0 || !inGame || !s.ok())
        return s.end();
    s.u32(values[1], 32);
    if (values[1] == 0 || !inGame || !s.ok())
        return s.end();
    s.flag(missionLeader);
    s.flag(hasPlace);
    if (hasPlace)
        s.strat(place);
    return s.end();
}

} // namespace Chat

int32_t IGNORE_HANDLE::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u64(name, 64);
    s.u32(value, 32);
    return s.end();
}

int32_t Recruiter::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u64(id, 64);
    s.u64(value, 64);
    for (uint8_t& b : bytes)
        s.u8(b, 8);
    s.text(name, 40);
    s.text(text, 80);
    s.strat(place);
    return s.end();
}

int32_t MissionMember::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    // Cleared first because a member without a position ends before the coordinates are read.
    if (mode == 0)
        x = y = None;
    s.u64(name, 64);
    s.u8(active, 8);
    if (active == 0 || !s.ok())
        return s.end();
    uint32_t word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    s.u32(word, 32);
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(word >> (8 * i));
    if (bytes[0] == 0 || !s.ok())
        return s.end();
    // x alone decides whether a position is sent, so a sender must set both coordinates or leave x
    // at None.
    uint8_t hasPosition = x != None;
    s.flag(hasPosition);
    if (hasPosition) {
        s.s32(y, 31);
        s.s32(x, 32);
    }
    return s.end();
}

Waypoint::Waypoint() : created(nowSeconds()) {}

int32_t Waypoint::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u64(id, 64);
    s.u64(owner, 64);
    s.u32(type, 8);
    s.u8(second, 8);
    s.s32(x, 24);
    s.s32(y, 24);
    uint16_t age = mode == 1 ? uint16_t(nowSeconds() - created) : 0;
    s.u16(age, 16);
    if (mode == 0)
        created = nowSeconds() - age;
    s.ctext(text, 256);
    return s.end();
}

int32_t EditString::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u8(kind, 8);
    s.u64(id, 64);
    s.u8(code, 8);
    if (code == 0)
        s.text(text, 1000);
    else if (mode == 0)
        text.clear();
    return s.end();
}

int32_t MissionInvite::serialize(int mode, ACTION_OBJECT* act)
{
    Stream s{mode, act};
    s.u32(value, 32);
    s.u8(a, 4);
    s.u8(b, 4);
    s.u16(unit, 16);
    s.u64(c, 64);
    s.u64(d, 64);
    s.flag(flag);
    return s.end();
}

int32_t StoDamage::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u32(id, 32);
    s.u64(value, 64);
    return s.end();
}

int32_t HCCommand::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    // The head travels as the record's first six bytes as they lie in memory: the action least
    // significant byte first, then the country and branch bytes.
    const uint32_t word = uint32_t(action);
    uint8_t head[6] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24), country, branch};
    s.bytes(head, 6);
    if (mode == 0 && s.ok()) {
        action = int32_t(uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24);
        country = head[4];
        branch = head[5];
    }
    uint8_t hasOfficer = officer != 0, hasSponsor = sponsor != 0;
    s.flag(hasOfficer);
    s.flag(hasSponsor);
    // Country and branch have already gone out as whole bytes in the head. When unpacking, these
    // narrower fields are read last and are the values that stay.
    s.u8(country, 5);
    s.u8(branch, 3);
    s.u32(brigade, 16);
    // Zero means absent: it costs only its flag bit, and the receiver restores it as 0.
    if (hasOfficer)
        s.u64(officer, 64);
    else if (mode == 0)
        officer = 0;
    if (hasSponsor)
        s.u64(sponsor, 64);
    else if (mode == 0)
        sponsor = 0;
    s.strat(target);
    s.strat(origin);
    return s.end();
}

int32_t HCCommandNotice::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    // The command packs itself through a->bitOffset, and the notice fields continue from there.
    command.serialize(mode, a);
    s.u32(notice, 8);
    if (notice == 0)
        s.u32(error, 16);
    else if (mode == 0)
        error = 0;
    s.u32(window, 16);
    s.u8(vetoRule, 8);
    return s.end();
}

int32_t AwsRequest::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u16(row, 10);
    s.u16(column, 12);
    // Fills the four bits between column and flag. Whatever arrives in them is dropped.
    uint8_t zero = 0;
    s.u8(zero, 4);
    s.flag(flag);
    return s.end();
}

int32_t AwsGrid::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u16(row, 10);
    s.u16(column, 11);
    s.flag(present);
    // Absent grids and empty rows carry no cells, so they must already read as 0.
    if (mode == 0)
        std::memset(cells, 0, sizeof cells);
    if (!present)
        return s.end();
    for (auto& line : cells) {
        // An empty row costs one bit instead of one per cell.
        uint8_t any = 0;
        if (mode == 1)
            for (uint8_t c : line)
                any |= c != 0;
        s.flag(any);
        if (!any)
            continue;
        for (uint8_t& c : line) {
            uint8_t first = c != 0;
            s.flag(first);
            if (first) {
                // A cell is sent as 0 for zero, 10 for one and 11 for two or more, so a packed 3
                // arrives as 2.
                uint8_t second = c >= 2;
                s.flag(second);
                if (mode == 0)
                    c = uint8_t(1 + second);
            } else if (mode == 0) {
                c = 0;
            }
        }
        if (!s.ok())
            break;
    }
    return s.end();
}

int32_t HoldFallReport::serialize(int mode, ACTION_OBJECT* a)
{
    Stream s{mode, a};
    s.u64(reporter, 64);
    s.strat(place);
    s.u32(kind, 8);
    s.u16(seconds, 16);
    for (uint8_t& v : values)
        s.u8(v, 8);
    return s.end();
}

const char* chatFormatTimeSpan(uint32_t seconds)
{
    static char first[65];
    static char second[49];
    static bool useFirst = true;
    // Alternating the buffers lets two results be used in one format call. A third call overwrites
    // the first result.
    char* out = useFirst ? first : second;
    const size_t room = useFirst ? sizeof first : sizeof second;
    useFirst = !useFirst;

    // Mixed units use the compact form and a single unit is spelled out: 3661 gives "01h01m01",
    // 3660 gives "01h01m00", 61 gives "01m01" and 3600 gives "1 hour".
    auto underADay = [](char* to, size_t size, uint32_t h, uint32_t m, uint32_t s) {
        if (h > 0 && (m > 0 || s > 0))
            snprintf(to, size, "%02uh%02um%02u", h, m, s);
        else if (h > 0)
            h == 1 ? snprintf(to, size, "1 hour") : snprintf(to, size, "%u hours", h);
        else if (m > 0 && s > 0)
            snprintf(to, size, "%02um%02u", m, s);
        else if (m > 0)
            m == 1 ? snprintf(to, size, "1 minute") : snprintf(to, size, "%u minutes", m);
        else
            s == 1 ? snprintf(to, size, "1 second") : snprintf(to, size, "%u seconds", s);
    };

    if (seconds == 0) {
        snprintf(out, room, "moments");
        return out;
    }
    const uint32_t days = seconds / 86400;
    const uint32_t rest = seconds % 86400;
    // Precision falls as the span grows. From two days on only whole days are shown, and between
    // one and two days the minutes and seconds are dropped: 93784 seconds gives "1 day 2 hours".
    if (days >= 2) {
        snprintf(out, room, "%u days", days);
    } else if (days == 1) {
        const uint32_t h = rest / 3600;
        if (h == 0) {
            snprintf(out, room, "1 day");
        } else {
            char hours[32];
            underADay(hours, sizeof hours, h, 0, 0);
            snprintf(out, room, "1 day %s", hours);
        }
    } else {
        underADay(out, room, rest / 3600, rest % 3600 / 60, rest % 60);
    }
    return out;
}
