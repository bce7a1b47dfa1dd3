#pragma once
// MD5 (RFC 1321) and the system digest, which runs the same steps from an initial state of
// its own and marks archives and archive entries. Contexts belong to the caller.
#include <cstddef>
#include <cstdint>
#include <string>

struct Md5Context {
    uint32_t state[4];
    uint64_t bits;
    uint8_t buffer[64];
};

void md5Init(Md5Context* ctx);
void md5Update(Md5Context* ctx, const void* data, size_t count);
// Writes the 16-byte digest and wipes the context.
void md5Final(uint8_t out[16], Md5Context* ctx);
// The block function: one 64-byte block into the state.
void md5Transform(uint32_t state[4], const uint8_t block[64]);
// Lower-case hexadecimal MD5 of the bytes.
std::string md5Hex(const void* data, size_t count);

void digestInit(Md5Context* ctx);
void digestUpdate(Md5Context* ctx, const void* data, size_t count);
void digestFinal(uint8_t out[16], Md5Context* ctx);
