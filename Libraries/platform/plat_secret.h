#pragma once
// Secrets: the operating system's random source and files that only their owner may read.
#include <cstddef>
#include <cstdint>
#include <string>

// Fills out with bytes from the system's random source (blocking until it is seeded). False
// only when the source can't be read.
bool platRandomBytes(void* out, size_t count);
// One 32-bit value from the system's random source (rand_s); false when none could be had.
bool platRandomU32(uint32_t* out);

enum PlatPrivateFileResult : int {
    PLAT_PRIVATE_OK = 0,
    PLAT_PRIVATE_MISSING = -1,     // absent or can't be opened
    PLAT_PRIVATE_NOT_REGULAR = -2, // a folder, device, or symbolic link
    PLAT_PRIVATE_NOT_OWNER = -3,   // owned by another user
    PLAT_PRIVATE_EXPOSED = -4,     // readable or writable by group or others
    PLAT_PRIVATE_TOO_LARGE = -5,   // larger than the caller allows
    PLAT_PRIVATE_READ_ERROR = -6,
};

// Reads a whole file that belongs to the calling user, is a regular file reached without a
// final symbolic link and grants nothing to group or others. The checks are made on the open
// descriptor, so the file can't be swapped between check and read. With removeAfterRead the
// file is deleted once it has been read (whatever its content holds). out is untouched unless
// PLAT_PRIVATE_OK is returned.
int platReadPrivateFile(const char* path, std::string* out, size_t maxBytes, bool removeAfterRead);
const char* platPrivateFileError(int result);
