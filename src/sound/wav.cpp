/*
 * Parses a WAVE file held entirely in memory. Both open calls release the old contents, make their
 * own copy of the bytes and pass it to openImage(), which checks the format, finds the data chunk
 * and closes the record again on failure. Chunk sizes are clamped to the enclosing range as they
 * are read, so later code can use offset and size without checking them against the image.
 * wavRead() then copies from the image and advances dataRead.
 */
#include "sound/wav.h"

#include "core/fs.h"

#include <cstdlib>
#include <cstring>

namespace {

// Puts the first character in the lowest byte, matching readU32(), so an id compares directly with
// four bytes from the file.
constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t ID_RIFF = fourcc('R', 'I', 'F', 'F');
constexpr uint32_t ID_WAVE = fourcc('W', 'A', 'V', 'E');
constexpr uint32_t ID_FMT = fourcc('f', 'm', 't', ' ');
constexpr uint32_t ID_DATA = fourcc('d', 'a', 't', 'a');

// Larger files are not sounds this client plays; refusing them keeps sizes in 32 bits.
constexpr int64_t MAX_FILE_BYTES = 0x40000000;

uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Reads the chunk header at pos, inside [.., end). A size running past end is clamped to it.
bool chunkAt(const WaveFile* w, uint32_t pos, uint32_t end, WaveChunk* out)
{
    // The test of end comes first because end - 8 is unsigned and would wrap for a short range.
    // With end 20, the last header position accepted is 12.
    if (end < 8 || pos > end - 8)
        return false;
    out->id = readU32(w->image + pos);
    out->offset = pos + 8;
    const uint32_t size = readU32(w->image + pos + 4);
    // With end 100 and data at 44, a stated size of 200 becomes 56.
    out->size = size < end - out->offset ? size : end - out->offset;
    return true;
}

// Walks the chunks from pos to end, each followed by its pad byte when odd, until id is found.
bool findChunk(const WaveFile* w, uint32_t pos, uint32_t end, uint32_t id, WaveChunk* out)
{
    WaveChunk c;
    while (chunkAt(w, pos, end, &c)) {
        if (c.id == id) {
            *out = c;
            return true;
        }
        // Data at 20 with size 3 puts the next header at 24. The sum is 64-bit so it can't wrap,
        // and it passes pos by at least 8, so the walk ends.
        const uint64_t next = uint64_t(c.offset) + c.size + (c.size & 1);
        if (next >= end)
            return false;
        pos = uint32_t(next);
    }
    return false;
}

HRESULT wavReadFormat(WaveFile* w)
{
    // The order matters: the four bytes of the form type are read after the size is known to cover
    // them.
    if (!chunkAt(w, 0, w->imageSize, &w->riff) || w->riff.id != ID_RIFF || w->riff.size < 4 ||
        readU32(w->image + w->riff.offset) != ID_WAVE)
        return E_FAIL;
    const uint32_t riffEnd = w->riff.offset + w->riff.size;
    WaveChunk fmt;
    if (!findChunk(w, w->riff.offset + 4, riffEnd, ID_FMT, &fmt) || fmt.size < 16)
        return E_FAIL;
    const uint8_t* p = w->image + fmt.offset;
    const uint16_t tag = readU16(p);
    uint16_t extra = 0;
    // A 16-byte chunk of another format has no extra-size field; what follows is the next chunk.
    if (tag != WAVE_FORMAT_PCM && fmt.size >= 18) {
        extra = readU16(p + 16);
        // The size is at least 18 here, so the subtraction can't wrap.
        if (extra > fmt.size - 18)
            return E_FAIL;
    }
    auto* f = static_cast<WaveFormat*>(std::calloc(1, sizeof(WaveFormat) + extra));
    if (!f)
        return E_FAIL;
    // Copies the fields up to bitsPerSample; extraSize is set separately because a 16-byte chunk
    // doesn't contain it.
    std::memcpy(f, p, 16);
    f->extraSize = extra;
    std::memcpy(reinterpret_cast<uint8_t*>(f) + sizeof(WaveFormat), p + 18, extra);
    w->format = f;
    return S_OK;
}

} // namespace

void wavInit(WaveFile* wave)
{
    // Overwrites the pointers without freeing them; use wavClose() on a record that holds a file.
    std::memset(wave, 0, sizeof *wave);
}

namespace {

// Takes the image (allocated with one spare byte) and checks it.
HRESULT openImage(WaveFile* wave, uint8_t* image, uint32_t size, int mode)
{
    // The record owns the image from here, so wavClose() frees it on the failure path and callers
    // must not.
    wave->image = image;
    wave->imageSize = size;
    if (wavReadFormat(wave) != S_OK ||
        !findChunk(wave, wave->riff.offset + 4, wave->riff.offset + wave->riff.size, ID_DATA, &wave->data)) {
        wavClose(wave);
        wave->mode = mode;
        return E_FAIL;
    }
    wave->dataSize = wave->data.size;
    wave->dataRead = 0;
    return S_OK;
}

} // namespace

HRESULT wavReadFile(WaveFile* wave, const char* path, int mode)
{
    wave->mode = mode;
    if (!path)
        return E_INVALIDARG;
    // Comes after the path check, so a null path leaves an already open file in place.
    wavClose(wave);
    const int64_t h = fsOpen(path, true);
    if (h < 0)
        return E_FAIL;
    const int64_t size = fsSeek(h, 0, 2);
    fsSeek(h, 0, 0);
    if (size < 0 || size > MAX_FILE_BYTES) {
        fsClose(h);
        return E_FAIL;
    }
    // The spare byte keeps the request above zero for an empty file, so a null result means the
    // allocation failed.
    auto* image = static_cast<uint8_t*>(std::calloc(1, size_t(size) + 1));
    if (!image || (size > 0 && fsRead(h, image, uint64_t(size)) != size)) {
        fsClose(h);
        std::free(image);
        return E_FAIL;
    }
    fsClose(h);
    return openImage(wave, image, uint32_t(size), mode);
}

HRESULT wavReadImage(WaveFile* wave, const uint8_t* data, uint32_t size, int mode)
{
    wave->mode = mode;
    if (!data && size > 0)
        return E_INVALIDARG;
    // Runs before the copy, so data must not point into this record's own image.
    wavClose(wave);
    if (size > MAX_FILE_BYTES)
        return E_FAIL;
    auto* image = static_cast<uint8_t*>(std::calloc(1, size_t(size) + 1));
    if (!image)
        return E_FAIL;
    if (size > 0)
        std::memcpy(image, data, size);
    return openImage(wave, image, size, mode);
}

HRESULT wavRead(WaveFile* wave, uint8_t* buffer, uint32_t n, uint32_t* count)
{
    if (!buffer || !count)
        return E_INVALIDARG;
    if (!wave->image)
        return CO_E_NOTINITIALIZED;
    // dataRead never passes data.size, because n is cut to what is left, so this can't wrap.
    const uint32_t left = wave->data.size - wave->dataRead;
    if (n > left)
        n = left;
    std::memcpy(buffer, wave->image + wave->data.offset + wave->dataRead, n);
    wave->dataRead += n;
    *count = n;
    return S_OK;
}

uint32_t wavGetSize(const WaveFile* wave) { return wave->dataSize; }

void wavClose(WaveFile* wave)
{
    std::free(wave->image);
    std::free(wave->format);
    // wavInit() clears everything, so mode is carried across. The cleared pointers make a second
    // close harmless.
    const int mode = wave->mode;
    wavInit(wave);
    wave->mode = mode;
}
