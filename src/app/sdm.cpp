/*
 * Decodes terrain cell files section by section through a caller-supplied read function. The
 * readers keep no position of their own: each goes on where the last one left the handle, so calls
 * must follow the file order, and the table readers also need the version from the header. The
 * upper group returns 0 or -1 and drops surplus heights and table entries, while the lower group
 * refuses oversized counts with SDM_EXCESS. Strategic records are decoded from the layout strings
 * at the end.
 */
#include "app/sdm.h"

#include "core/dbg.h"
#include "world/trnbuild.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// A short read is a failure and isn't retried, so read must deliver the full count in one call. A
// zero count succeeds without calling read.
bool readExact(int handle, SdmReadFn read, void* dest, int count)
{
    return count == 0 || read(handle, dest, count) == count;
}

bool readU16(int handle, SdmReadFn read, uint16_t* v)
{
    uint8_t b[2];
    if (!readExact(handle, read, b, 2))
        return false;
    *v = uint16_t(b[0] | (b[1] << 8));
    return true;
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// Skips through the skip operation when there is one, else by reading.
bool skipBytes(int handle, SdmReadFn read, SdmSkipFn skip, long count)
{
    if (count <= 0)
        return true;
    if (skip)
        return skip(handle, int(count)) == 0;
    uint8_t scratch[512];
    while (count > 0) {
        int n = count > long(sizeof scratch) ? int(sizeof scratch) : int(count);
        if (!readExact(handle, read, scratch, n))
            return false;
        count -= n;
    }
    return true;
}

// Reads a height or normal block into out[0] (count) and out[1..SDM_HEIGHTS]. Values past the
// buffer are read and dropped, and so is a trailing half pair or odd byte; the count says what
// was kept.
bool readBlock(int handle, SdmReadFn read, bool coded, int16_t* out)
{
    uint16_t bytes;
    if (!readU16(handle, read, &bytes))
        return false;
    std::vector<uint8_t> block(bytes);
    if (bytes && !readExact(handle, read, block.data(), bytes))
        return false;
    const int words = bytes / 2;
    long kept;
    if (coded) {
        kept = trnRleExpand(block.data(), words, out + 1, SDM_HEIGHTS);
    } else {
        kept = words;
        for (int i = 0; i < words && i < SDM_HEIGHTS; ++i)
            out[1 + i] = int16_t(block[2 * i] | (block[2 * i + 1] << 8));
    }
    // Either kind of block can declare more than fits, so the stored count is clamped: a plain
    // block of 3000 bytes holds 1500 values, of which 1089 are kept.
    out[0] = int16_t(kept < SDM_HEIGHTS ? kept : int(SDM_HEIGHTS));
    return true;
}

// dst needs 33 bytes. All 32 source bytes are converted, with no stop at a zero byte. src is
// unsigned because tolower is undefined for negative values other than EOF.
void keyName(const uint8_t* src, char* dst)
{
    for (int i = 0; i < 32; ++i)
        dst[i] = char(tolower(src[i]));
    dst[32] = 0;
}

// dst needs 65 bytes. Bytes from 0x80 up are replaced, three by a letter and the others by a
// space, so the result is 7-bit text of unchanged length.
void foldedName(const uint8_t* src, char* dst)
{
    for (int i = 0; i < 64; ++i) {
        uint8_t c = src[i];
        if (c >= 0x80)
            c = c == 201 ? 'E' : c == 246 ? 'o' : c == 252 ? 'u' : ' ';
        dst[i] = char(c);
    }
    dst[64] = 0;
}

const char* const* kLayouts = SDM_STRAT_LAYOUTS;

// Adds up the file bytes of one record; the first layout gives 2 + 2 x 1 + 3 x 4 + 4 x 1 + 64 + 32
// = 116. A new letter needs the same width here and in decodeRecord, or the fields after it shift.
int layoutSize(const char* layout)
{
    int n = 0;
    for (const char* p = layout; *p; ++p)
        n += (*p == 'H' || *p == 'M') ? 2 : (*p == 'I') ? 4 : (*p == 'N') ? 64 : (*p == 'K') ? 32 : 1;
    return n;
}

// Walks layout and bytes in step: p moves for each letter, f only for numeric fields that are
// kept. The waypoint layout already fills all 22 slots of fields, so a longer one needs a larger
// array.
void decodeRecord(const char* layout, const uint8_t* p, SdmStratRecord* r)
{
    // Clearing first leaves name and key empty for kinds whose layout has no N or K.
    memset(r, 0, sizeof *r);
    int f = 0;
    for (const char* c = layout; *c; ++c) {
        switch (*c) {
        case 'H': r->fields[f++] = uint32_t(p[0] | (p[1] << 8)); p += 2; break;
        // The low four bits are masked off, so 0x1237 is kept as 0x1230.
        case 'M': r->fields[f++] = uint32_t(p[0] | (p[1] << 8)) & ~0xFu; p += 2; break;
        case 'B': r->fields[f++] = p[0]; p += 1; break;
        case 'x': p += 1; break;
        case 'I': r->fields[f++] = le32(p); p += 4; break;
        case 'N': foldedName(p, r->name); p += 64; break;
        case 'K': keyName(p, r->key); p += 32; break;
        }
    }
}

} // namespace

namespace {
bool readHeaderRecord(int handle, SdmReadFn read, SdmHeader* header)
{
    uint8_t raw[16];
    if (!readExact(handle, read, raw, 16))
        return false;
    header->fileMarker = uint16_t(raw[0] | (raw[1] << 8));
    header->terrainMarker = uint16_t(raw[2] | (raw[3] << 8));
    header->version = uint16_t(raw[4] | (raw[5] << 8));
    header->flags = uint16_t(raw[6] | (raw[7] << 8));
    header->value0 = le32(raw + 8);
    header->value1 = le32(raw + 12);
    return true;
}
} // namespace

int sdmReadHeights(int handle, SdmReadFn read, SdmHeader* header, int16_t* heights)
{
    if (!readHeaderRecord(handle, read, header))
        return -1;
    if (!heights) {
        uint16_t bytes;
        return readU16(handle, read, &bytes) && skipBytes(handle, read, nullptr, bytes) ? 0 : -1;
    }
    if (!readBlock(handle, read, header->flags & 1, heights))
        return -1;
    // The normal block's count lands in heights[1090] and its values start at heights[1091].
    return readBlock(handle, read, header->flags & 2, heights + 1090) ? 0 : -1;
}

int sdmReadHeader(int handle, SdmReadFn read, SdmHeader* header, SdmSkipFn skip)
{
    if (!readHeaderRecord(handle, read, header))
        return -1;
    // Skipping goes by byte counts, so the coding flags don't matter; the handle ends at the
    // texture count.
    for (int block = 0; block < 2; ++block) {
        uint16_t bytes;
        if (!readU16(handle, read, &bytes) || !skipBytes(handle, read, skip, bytes))
            return -1;
    }
    return 0;
}

int sdmSkipTables(int handle, SdmReadFn read, const SdmHeader* header, SdmSkipFn skip)
{
    const long objectSize = header->version == SDM_VERSION_2 ? 48 : 112;
    const long sizes[3] = {32, 8, objectSize};
    for (long size : sizes) {
        uint16_t count;
        if (!readU16(handle, read, &count) || !skipBytes(handle, read, skip, long(count) * size))
            return -1;
    }
    return 0;
}

int sdmReadTables(int handle, SdmReadFn read, const SdmHeader* header, SdmTables* t)
{
    uint16_t count;
    uint8_t buf[112];

    // Counts are signed in this reader, so 0x8000 and above are refused. A failure leaves the
    // counts of sections not yet reached as the caller had them.
    if (!readU16(handle, read, &count) || int16_t(count) < 0)
        return -1;
    t->textureCount = 0;
    for (int i = 0; i < count; ++i) {
        if (!readExact(handle, read, buf, 32))
            return -1;
        // Surplus entries are read but not stored, which keeps the handle in step with the file.
        // The count follows each stored entry, so after a short file it covers whole entries only.
        if (i < SDM_MAX_TEXTURES) {
            memcpy(t->textures[i], buf, 32);
            t->textures[i][32] = 0;
            t->textureCount = int16_t(i + 1);
        }
    }

    if (!readU16(handle, read, &count) || int16_t(count) < 0)
        return -1;
    t->editCount = 0;
    for (int i = 0; i < count; ++i) {
        if (!readExact(handle, read, buf, 8))
            return -1;
        if (i < SDM_MAX_EDITS) {
            SdmEdit& e = t->edits[i];
            e.a = uint16_t(buf[0] | (buf[1] << 8));
            e.b = uint16_t(buf[2] | (buf[3] << 8));
            e.c = buf[4], e.d = buf[5], e.e = buf[6], e.f = buf[7];
            t->editCount = int16_t(i + 1);
        }
    }

    if (!readU16(handle, read, &count) || int16_t(count) < 0)
        return -1;
    const bool v2 = header->version == SDM_VERSION_2;
    // Version 2 lacks the 64-byte matrix: 112 - 64 = 48, made of 12 for values, 32 for the name
    // and 4 for bytes.
    const int size = v2 ? 48 : 112;
    t->objectCount = 0;
    for (int i = 0; i < count; ++i) {
        if (!readExact(handle, read, buf, size))
            return -1;
        if (i >= SDM_MAX_OBJECTS)
            continue;
        SdmObject& o = t->objects[i];
        const uint8_t* p = buf;
        if (!v2) {
            for (int k = 0; k < 16; ++k, p += 4)
                o.matrix[k] = le32(p);
        }
        for (int k = 0; k < 3; ++k, p += 4)
            o.values[k] = le32(p);
        keyName(p, o.name);
        p += 32;
        memcpy(o.bytes, p, 4);
        if (strlen(o.name) < 3)
            dbgPrintf("Object Name too small");
        t->objectCount = int16_t(i + 1);
    }
    return 0;
}

int sdmReadStrat(int handle, SdmReadFn read, void*, SdmStrat* s)
{
    uint8_t raw[16];
    if (!readExact(handle, read, raw, 16))
        return -1;
    uint16_t counts[SDM_STRAT_TABLES];
    for (int i = 0; i < SDM_STRAT_TABLES; ++i)
        counts[i] = uint16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
    // All five counts are checked before any record is read, because the loop below stores by
    // index without a further bound check.
    for (int i = 0; i < SDM_STRAT_TABLES; ++i) {
        if (counts[i] > SDM_MAX_STRAT)
            return -1;
        s->counts[i] = 0;
    }
    uint8_t buf[128];
    for (int table = 0; table < SDM_STRAT_TABLES; ++table) {
        const int size = layoutSize(kLayouts[table]);
        for (int i = 0; i < counts[table]; ++i) {
            if (!readExact(handle, read, buf, size))
                return -1;
            decodeRecord(kLayouts[table], buf, &s->records[table][i]);
            s->counts[table] = uint16_t(i + 1);
        }
    }
    return 0;
}

// ---------------------------------------------------------------- whole-file readers

int sdmReadFileHeader(int handle, SdmReadFn read, SdmHeader* header)
{
    return readHeaderRecord(handle, read, header) ? SDM_OK : SDM_SHORT;
}

int sdmReadBytes(int handle, SdmReadFn read, void* out, int n)
{
    return n >= 0 && readExact(handle, read, out, n) ? SDM_OK : SDM_SHORT;
}

int sdmReadGrid(int handle, SdmReadFn read, bool coded, int16_t* out, int* count)
{
    uint16_t raw;
    if (!readU16(handle, read, &raw))
        return SDM_SHORT;
    const int length = int16_t(raw);
    *count = length / 2;
    // The sign is tested on length, since -1 / 2 gives 0 and would pass as an empty section.
    if (length < 0 || *count > SDM_HEIGHTS)
        return SDM_EXCESS;
    if (*count <= 0)
        return SDM_OK;
    // L is at most 2179 here, so one scratch block holds the whole section.
    uint8_t bytes[2 * SDM_HEIGHTS + 1];
    if (!readExact(handle, read, bytes, length))
        return SDM_SHORT;
    if (!coded) {
        for (int i = 0; i < *count; ++i)
            out[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        return SDM_OK;
    }
    // A coded section can expand far past its own size, as one four-byte pair may ask for
    // thousands of values. Only the returned total shows that, hence the second range check.
    const long total = trnRleExpand(bytes, length / 2, out, SDM_HEIGHTS);
    *count = int(total > 32767 ? 32767 : total);
    return total > SDM_HEIGHTS ? SDM_EXCESS : SDM_OK;
}

int sdmReadEntries(int handle, SdmReadFn read, int size, int max, void* out, int* count)
{
    uint16_t raw;
    if (!readU16(handle, read, &raw))
        return SDM_SHORT;
    *count = int16_t(raw);
    // Checked before the read, so out receives at most max x size bytes. They are stored as they
    // stand in the file, with no byte-order conversion.
    if (*count < 0 || *count > max)
        return SDM_EXCESS;
    return readExact(handle, read, out, *count * size) ? SDM_OK : SDM_SHORT;
}

int sdmReadObjects(int handle, SdmReadFn read, int max, SdmObjectRecord* out, int* count)
{
    uint16_t raw;
    if (!readU16(handle, read, &raw))
        return SDM_SHORT;
    *count = int16_t(raw);
    if (*count < 0 || *count > max)
        return SDM_EXCESS;
    uint8_t buf[SDM_OBJECT_SIZE];
    for (int i = 0; i < *count; ++i) {
        if (!readExact(handle, read, buf, SDM_OBJECT_SIZE))
            return SDM_SHORT;
        SdmObjectRecord& o = out[i];
        float* f = o.matrix;
        // The first 19 words are floats: 16 for the matrix, then x, y and z. memcpy moves the bit
        // pattern without a value conversion or an aliasing violation.
        for (int k = 0; k < 19; ++k) {
            const uint32_t bits = le32(buf + 4 * k);
            float v;
            memcpy(&v, &bits, 4);
            if (k < 16)
                f[k] = v;
            else
                (k == 16 ? o.x : k == 17 ? o.y : o.z) = v;
        }
        memcpy(o.model, buf + 76, 33);
        o.model[32] = 0; // a name that fills its field still ends inside it
        o.heading = buf[109];
        o.reserved = buf[110];
        o.flags = buf[111];
    }
    return SDM_OK;
}

int sdmReadStratHeader(int handle, SdmReadFn read, STRT_DTL_HEADER* header)
{
    uint8_t raw[SDM_STRAT_HEADER_SIZE];
    if (!readExact(handle, read, raw, SDM_STRAT_HEADER_SIZE))
        return SDM_SHORT;
    uint16_t* fields[8] = {&header->numCPs,       &header->numFacilities, &header->numBuildings, &header->numLinks,
                           &header->numWaypoints, &header->reserved1,     &header->reserved2,    &header->reserved3};
    for (int i = 0; i < 8; ++i)
        *fields[i] = uint16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
    return SDM_OK;
}

int sdmReadTreeHeader(int handle, SdmReadFn read, uint16_t counts[SDM_TREE_GROUPS], float* base)
{
    uint8_t raw[2 * SDM_TREE_GROUPS + 4];
    if (!readExact(handle, read, raw, int(sizeof raw)))
        return SDM_SHORT;
    for (int i = 0; i < SDM_TREE_GROUPS; ++i)
        counts[i] = uint16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
    const uint32_t bits = le32(raw + 2 * SDM_TREE_GROUPS);
    memcpy(base, &bits, 4);
    return SDM_OK;
}

int sdmReadTree(int handle, SdmReadFn read, uint8_t* cell, uint32_t* packed)
{
    uint8_t raw[5];
    if (!readExact(handle, read, raw, 5))
        return SDM_SHORT;
    *cell = raw[0];
    *packed = le32(raw + 1);
    return SDM_OK;
}

void sdmUnpackNormal(uint16_t packed, float out[3])
{
    // x is in bits 11-15, y in bits 6-10 and z in bits 0-5. Values from 16 up stand for negatives,
    // so 31 becomes -1: 0xF83F gives x = -0.0625, y = 0 and z = -1.
    int x = (packed >> 11) & 31, y = (packed >> 6) & 31;
    if (x >= 16)
        x -= 32;
    if (y >= 16)
        y -= 32;
    out[0] = float(x) / 16.0f;
    out[1] = float(y) / 16.0f;
    out[2] = -float(packed & 63) / 63.0f;
}

void sdmTreePosition(int sx, int sy, uint8_t cell, uint32_t packed, float base, double out[3])
{
    // A supercell is 16 x 16 squares of 800 units. packed holds 10 bits of x offset, 10 of y and
    // 12 of height in tenths: cell 0x23 with packed 0x01405019 in supercell (0, 0) at base 0 gives
    // (2405, 1605, -2.5).
    const int column = cell & 15, row = cell >> 4;
    const int dx = int(packed >> 22), dy = int((packed >> 12) & 1023), tenths = int(packed & 4095);
    out[0] = sx * 12800.0 + column * 800.0 + dx;
    out[1] = sy * 12800.0 + row * 800.0 + dy;
    out[2] = -(double(base) + tenths * 0.1);
}

// Entries must follow the order of SdmStratTable; their sizes come to 116, 124, 119, 101 and 42
// bytes. Changing a letter changes the expected file format and can renumber the slots in fields.
const char* const SDM_STRAT_LAYOUTS[SDM_STRAT_TABLES] = {
    "HBBIIIBBBBNK",
    "HBBIMMHBBIIBBBBNK",
    "HBBIHBBIIBxBNK",
    "HBBIMMHBBMMHBBMMHBBIBN",
    "HBBIHBBIIBMMHBBMMHBBIB",
};
