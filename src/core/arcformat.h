#pragma once
// Resource archive (".vy7") file format. All integers little-endian.
//
//   offset 0   "asrc"                    magic
//          4   u32 0
//          8   16-byte archive digest    system digest of bytes 24..end (zero while written)
//         24   entries to the end of the file, each:
//                ArchiveRecord (164 bytes; bytes 0..143 enciphered with the directory value)
//                stored data (storedLength bytes)
//
//   ArchiveRecord
//          0   name[128]     normalised path, zero-terminated, zero-filled
//        128   u32 storedLength   bytes of data after the record
//        132   u32 length         bytes of entry data before padding
//        136   u32 crc32          CRC-32 of the plain data
//        140   u32 flags          bit 0: data enciphered (0xFF-padded to 16, keyed by length)
//        144   u32 seed           drives the sampling of the entry digest
//        148   16-byte entry digest
//
// Cipher: AES-256 in ECB mode over whole 16-byte blocks. The key is the archive key setting
// (32 bytes) with each of its eight little-endian words w[i] mixed with the entry value v:
//   w[i] ^= rotl32(v * 0x9E3779B1 + i * 0x7F4A7C15, (3 * i + 1) mod 32)
// v is the entry's length for entry data and ARC_DIRECTORY_VALUE for records.
//
// Entry digest: the system digest of the plain data; from 1280 bytes on, of n = length / 1280
// samples of 64 bytes instead, each at offset (r1 * r2) mod (length - 64), with r1, r2 the next
// two 15-bit outputs of state = state * 214013 + 2531011, output = (state >> 16) & 0x7FFF,
// seeded with the record's seed.
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    ARC_HEADER_SIZE = 24,
    ARC_RECORD_SIZE = 164,
    ARC_NAME_SIZE = 128,
    ARC_RECORD_ENCIPHERED = 144, // bytes of a record stored enciphered
    ARC_FLAG_ENCIPHERED = 1,
    ARC_DIRECTORY_VALUE = 0xD1C7A5E3,
    ARC_SAMPLE_STEP = 1280,
    ARC_SAMPLE_SIZE = 64,
};

struct ArchiveHeaderBytes {
    uint8_t magic[4];
    uint8_t zero[4];
    uint8_t digest[16];
};
static_assert(sizeof(ArchiveHeaderBytes) == ARC_HEADER_SIZE);

struct ArchiveRecordBytes {
    char name[ARC_NAME_SIZE];
    uint8_t storedLength[4];
    uint8_t length[4];
    uint8_t crc32[4];
    uint8_t flags[4];
    uint8_t seed[4];
    uint8_t digest[16];
};
static_assert(sizeof(ArchiveRecordBytes) == ARC_RECORD_SIZE);
static_assert(offsetof(ArchiveRecordBytes, storedLength) == 128);
static_assert(offsetof(ArchiveRecordBytes, flags) == 140);
static_assert(offsetof(ArchiveRecordBytes, seed) == ARC_RECORD_ENCIPHERED);
static_assert(offsetof(ArchiveRecordBytes, digest) == 148);
static_assert(ARC_RECORD_ENCIPHERED % 16 == 0);

inline uint32_t arcGetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void arcPutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
