/*
 * Reads a DTL tile file into fixed-size contents, and supplies tile names and the closing texture
 * entries. A cursor walks the loaded bytes once, in file order: header, heights, normals, texture
 * names, edits, objects. Each count is checked against its table before anything is copied, and
 * the first failure stops the reading and supplies the warning text. sdmFinishDtlTextures works on
 * contents already read and may lengthen their texture list.
 */
#include "world/sdmdtl.h"

#include "world/trnbuild.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Cursor {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool take(void* out, size_t n)
    {
        // Since at never passes size, the subtraction cannot wrap, whereas at + n could. A failed
        // take moves nothing.
        if (n > size - at)
            return false;
        // An empty file has a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (n)
            std::memcpy(out, data + at, n);
        at += n;
        return true;
    }
    bool u16(uint16_t* v)
    {
        uint8_t b[2];
        if (!take(b, 2))
            return false;
        *v = uint16_t(b[0] | b[1] << 8);
        return true;
    }
};

// The whole file of a build input (a path of the working folder, not of the game's file layer).
bool loadFile(const char* path, std::vector<uint8_t>* out)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    uint8_t chunk[65536];
    size_t n;
    // Chunks are appended to whatever out already holds, and after a read error the part read so
    // far stays in it.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out->insert(out->end(), chunk, chunk + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// A height or normal section into out; false with the reason.
bool readPoints(Cursor& c, bool coded, bool normals, int16_t* out, int32_t* count, std::string* why)
{
    uint16_t length = 0;
    if (!c.u16(&length)) {
        *why = "ends before its section length";
        return false;
    }
    // A normal section of length 0 or 1 means the tile has no normals, which is not an error.
    if (normals && length <= 1) {
        *count = 0;
        return true;
    }
    // The length is in bytes and the values are 16-bit, so 10 bytes are 5 words. The limit test
    // must come before the copy because the buffer holds only DTL_POINTS words.
    const int words = length / 2;
    if (words > DTL_POINTS) {
        *why = std::to_string(words) + " words for " + std::to_string(DTL_POINTS);
        return false;
    }
    uint8_t bytes[2 * DTL_POINTS];
    if (!c.take(bytes, size_t(words) * 2)) {
        *why = "ends inside a section";
        return false;
    }
    if (!coded) {
        for (int i = 0; i < words; ++i)
            out[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        *count = words;
        return true;
    }
    if (words % 2) {
        *why = "a half run-length pair";
        return false;
    }
    // Coded data comes in pairs, so an odd word count was refused above. The returned total can
    // exceed the room in out, and only a total that fits is accepted as the count.
    const long total = trnRleExpand(bytes, words, out, DTL_POINTS);
    if (total > DTL_POINTS) {
        *why = "runs of " + std::to_string(total) + " values for " + std::to_string(DTL_POINTS);
        return false;
    }
    *count = int32_t(total);
    return true;
}

bool readCount(Cursor& c, int max, int32_t* count, const char* what, std::string* why)
{
    uint16_t raw = 0;
    if (!c.u16(&raw)) {
        *why = std::string("ends before its ") + what + " count";
        return false;
    }
    // The count is signed in the file: 0xFFFF reads as -1 and becomes 0, an empty list.
    const int16_t n = int16_t(raw);
    *count = n > 0 ? n : 0;
    if (*count > max) {
        *why = std::to_string(*count) + " " + what + " for " + std::to_string(max);
        return false;
    }
    return true;
}

// Builds the value from its bytes in little-endian order, so the host's byte order does not
// matter.
float le32f(const uint8_t* p)
{
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

} // namespace

bool sdmReadDtlFile(const char* path, DtlContents* out, std::string* warning)
{
    // Clears the whole record by bytes, so DtlContents must stay plain data with no members that
    // own memory. A header that cannot be read leaves its flags 0.
    std::memset(out, 0, sizeof *out);
    std::string why;
    std::vector<uint8_t> file;
    if (!path || !loadFile(path, &file)) {
        if (warning)
            *warning = std::string("DTL ") + (path ? path : "") + ": cannot be read";
        return false;
    }
    Cursor c{file.data(), file.size()};
    bool ok = c.take(out->header, 16);
    if (!ok)
        why = "ends inside its header";
    const uint8_t flags = out->header[6];
    // Bit 0 of the flags marks run-length coded heights and bit 1 coded normals. The && chain
    // keeps file order, as each section starts where the last one ended.
    ok = ok && readPoints(c, flags & 1, false, out->heights, &out->heightCount, &why) &&
         readPoints(c, flags & 2, true, out->normals, &out->normalCount, &why) &&
         readCount(c, DTL_MAX_NAMES, &out->textureCount, "texture names", &why);
    if (ok && !c.take(out->textures, size_t(out->textureCount) * DTL_NAME_SIZE)) {
        why = "ends inside its texture names", ok = false;
    }
    // Names fill their field without a promised terminator, so the last byte is forced to zero
    // before string functions see them.
    for (int i = 0; ok && i < out->textureCount; ++i)
        out->textures[i][DTL_NAME_SIZE - 1] = 0;
    ok = ok && readCount(c, DTL_EDITS, &out->editCount, "edits", &why);
    if (ok && !c.take(out->edits, size_t(out->editCount) * DTL_EDIT_SIZE)) {
        why = "ends inside its edit list", ok = false;
    }
    ok = ok && readCount(c, DTL_MAX_OBJECTS, &out->objectCount, "objects", &why);
    for (int i = 0; ok && i < out->objectCount; ++i) {
        uint8_t r[DTL_OBJECT_SIZE];
        if (!c.take(r, sizeof r)) {
            why = "ends inside object " + std::to_string(i), ok = false;
            break;
        }
        DtlObject& o = out->objects[i];
        o.x = le32f(r), o.y = le32f(r + 4), o.z = le32f(r + 8);
        std::memcpy(o.model, r + 12, DTL_NAME_SIZE);
        o.model[DTL_NAME_SIZE] = 0;
        o.rotation = r[45];
    }
    if (!ok) {
        if (warning)
            *warning = std::string("DTL ") + path + ": " + why;
        // A failure part way through leaves no half-read tile: the caller gets all zeros, as after
        // an unreadable file.
        std::memset(out, 0, sizeof *out);
    }
    return ok;
}

std::string sdmDtlTileName(int32_t x, int32_t y)
{
    if (x == -32768 && y == -32768)
        return "Default";
    char name[16];
    // Narrowing to 16 bits writes negative coordinates as two's complement: (-1, 18) gives
    // "ffff_0012".
    std::snprintf(name, sizeof name, "%04hx_%04hx", uint16_t(x), uint16_t(y));
    return name;
}

// Returns the index of the tile's null texture. The last name containing "null1" wins, and 0
// stands in when there is none.
int sdmFinishDtlTextures(DtlContents* d, const std::string& tileName)
{
    int nullIndex = 0;
    for (int i = 0; i < d->textureCount; ++i)
        if (std::strstr(d->textures[i], "null1"))
            nullIndex = i;
    auto append = [&](const char* name) {
        // The reader accepts up to DTL_MAX_NAMES names, so the name added to a full list goes at
        // index DTL_MAX_NAMES and the table needs that extra slot.
        if (d->textureCount > DTL_MAX_NAMES)
            return -1;
        char* slot = d->textures[d->textureCount];
        std::memset(slot, 0, DTL_NAME_SIZE);
        std::snprintf(slot, DTL_NAME_SIZE, "%s", name);
        return d->textureCount++;
    };
    // A named tile gets "null1.bmp" only if the chosen entry lacks it, so repeating the call adds
    // nothing. A default tile gets "water1.bmp" on each call, and its null index stays as found.
    if (tileName.find("Default") == std::string::npos) {
        if (!std::strstr(d->textures[nullIndex], "null1.bmp"))
            nullIndex = append("null1.bmp");
    } else {
        append("water1.bmp");
    }
    return nullIndex;
}
