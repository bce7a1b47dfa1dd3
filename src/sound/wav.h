#pragma once
// WAVE file reader: opens a RIFF "WAVE" file through the file layer (archive entries and folder
// files alike), keeps the whole image in memory and hands out the format record and the bytes of
// the "data" chunk. Every size in the file is checked against the bytes the file holds. Main
// thread only; one WaveFile per open file.
#include <cstdint>

// Result codes, with the values the rest of the system expects of them.
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr int WAVEFILE_READ = 1;

// The format record as it lies in a "fmt " chunk, little-endian, packed:
//   0 u16 format tag   2 u16 channels   4 u32 sample rate   8 u32 average bytes per second
//  12 u16 block align 14 u16 bits per sample  16 u16 extra size   18 extra bytes...
#pragma pack(push, 1)
struct WaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18, "format record is 18 bytes");

// A chunk found in the image: where its data starts and how many of its bytes the file holds.
struct WaveChunk {
    uint32_t id;
    uint32_t offset; // of the chunk's data
    uint32_t size;   // clamped to the end of the enclosing chunk
};

struct WaveFile {
    WaveFormat* format;   // 18 bytes, plus extraSize bytes for formats other than PCM; owned
    uint8_t* image;       // the whole file; owned
    uint32_t imageSize;
    WaveChunk riff;       // the outer "RIFF" chunk
    WaveChunk data;       // the "data" chunk
    uint32_t dataRead;    // bytes of the data chunk handed out so far
    uint32_t dataSize;    // size of the data chunk when found
    int mode;
};

// Clears the record (no format, no image, data size 0). Call before the first wavReadFile.
void wavInit(WaveFile* wave);
// Opens and checks the file. E_INVALIDARG for a null path, E_FAIL when the file can't be read
// or isn't a WAVE file with a usable "fmt " and a "data" chunk. Whatever an earlier open left is
// released first.
HRESULT wavReadFile(WaveFile* wave, const char* path, int mode);
// The same over a file image already in memory (copied; the caller keeps data).
HRESULT wavReadImage(WaveFile* wave, const uint8_t* data, uint32_t size, int mode);
// Copies up to n bytes of the data chunk from where the last read stopped; *count gets the bytes
// copied (0 at the end). E_INVALIDARG for null buffer or count, CO_E_NOTINITIALIZED when no file
// is open.
HRESULT wavRead(WaveFile* wave, uint8_t* buffer, uint32_t n, uint32_t* count);
uint32_t wavGetSize(const WaveFile* wave);
// Frees the image and the format record; the record may be opened again.
void wavClose(WaveFile* wave);
