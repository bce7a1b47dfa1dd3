#include "nurl/nurl_record.h"

#include "nurl/nurl.h"
#include "nurl/nurl_local.h"
#include "nurl/nurl_names.h"

int32_t nurlRecordHello(int mode, uint8_t* buffer, int32_t offset, NurlHelloRecord* record)
{
    if (!record || offset < 0)
        return -NURL_EINVAL;
    // The login word is a raw field of the hello.
    offset = mode ? nurlPackBits(buffer, offset, record->p2, 32) : nurlUnpackBits(buffer, offset, &record->p2, 32);
    offset = nurlPackUInt32(mode, buffer, offset, &record->p1, 32);
    offset = nurlPackBytes(mode, buffer, offset, record->text, NURL_HELLO_TEXT_BYTES);
    offset = nurlPackUInt32(mode, buffer, offset, &record->p0, 32);
    if (mode == 0)
        record->text[NURL_HELLO_TEXT_BYTES - 1] = 0;
    return offset < 0 ? -NURL_EINVAL : offset;
}

bool nurlRecordReadOptional(NurlSubRecord* record, ACTION_OBJECT* a, int mode)
{
    if (!record || !a || a->bitOffset < 0)
        return false;
    int bits = (record->presenceBits() + 7) & ~7;
    if (bits <= 0)
        return false;
    if (bits > 32) {
        NURL_LOG(DMS_ASSERT, "sub-record presence field of %d bits", bits);
        a->bitOffset = -NURL_EINVAL;
        return false;
    }
    a->bitOffset = (a->bitOffset + 7) & ~7;
    uint32_t presence = 0;
    a->bitOffset = nurlPackUInt32(0, a->buffer, a->bitOffset, &presence, bits);
    if (a->bitOffset < 0 || presence == 0)
        return false;
    record->readBody(a, mode, presence);
    return a->bitOffset >= 0;
}

const NurlIdentifier nurlIdentifierKind0{0, 0, 0, 0};
const NurlIdentifier nurlIdentifierKind1{1, 0, 1, 0};
const NurlIdentifier nurlIdentifierKind2{0, 0, 2, 0};
const NurlIdentifier nurlIdentifierKind20{0, 0, 20, 0};
