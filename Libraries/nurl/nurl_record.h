#pragma once
// Record helpers shared by the game's messages: the connection hello record, the optional
// sub-record reader and the game's identifier record. Main thread only, like the packers.
//
// Connection hello record on the wire (bit offsets from the record's start, MSB first):
//
//   0        32       64                        672      704
//   +--------+--------+-------------------------+--------+
//   |   P2   |   P1   |  text, 76 whole bytes   |   P0   |
//   +--------+--------+-------------------------+--------+
#include <cstdint>

struct ACTION_OBJECT;

constexpr int NURL_HELLO_TEXT_BYTES = 76;
constexpr int NURL_HELLO_BITS = 32 + 32 + 8 * NURL_HELLO_TEXT_BYTES + 32;
static_assert(NURL_HELLO_BITS == 704, "the hello record takes 704 bits");

struct NurlHelloRecord {
    uint32_t p0 = 0;
    uint32_t p1 = 0;
    uint32_t p2 = 0;
    char text[NURL_HELLO_TEXT_BYTES] = {};
};

// Packs (mode 1) or unpacks (mode 0) the hello record at offset: the next offset or -22.
// The text travels as its 76 raw bytes; on unpack the last byte is forced to 0 so the text
// is always terminated.
int32_t nurlRecordHello(int mode, uint8_t* buffer, int32_t offset, NurlHelloRecord* record);

// A sub-record that may be absent: a presence field of presenceBits() (rounded up to whole
// bytes, at most 32) on a byte boundary, 0 meaning absent, then the body.
class NurlSubRecord {
public:
    virtual ~NurlSubRecord() = default;
    virtual int presenceBits() const = 0;
    // Reads the body at a->bitOffset, advancing it; presence is the field's value (not 0).
    virtual void readBody(ACTION_OBJECT* a, int mode, uint32_t presence) = 0;
};

// Rounds a->bitOffset up to a multiple of 8 and reads the presence field. False when it is
// 0 (absent) or the read failed; otherwise the body reads itself and the result says
// whether the offset is still valid. A presence width above 32 bits is refused (-22).
bool nurlRecordReadOptional(NurlSubRecord* record, ACTION_OBJECT* a, int mode);

// The game's identifier record: two 64-bit parts, a kind and a sub-kind.
struct NurlIdentifier {
    uint64_t first;
    uint64_t second;
    uint16_t kind;
    uint16_t subKind;
    constexpr NurlIdentifier(uint64_t first_ = 0, uint64_t second_ = 0, uint16_t kind_ = 0, uint16_t subKind_ = 0)
        : first(first_), second(second_), kind(kind_), subKind(subKind_) {}
    constexpr bool operator==(const NurlIdentifier&) const = default;
};

// The four identifiers made at load time.
extern const NurlIdentifier nurlIdentifierKind0;
extern const NurlIdentifier nurlIdentifierKind1; // first part 1
extern const NurlIdentifier nurlIdentifierKind2;
extern const NurlIdentifier nurlIdentifierKind20;
