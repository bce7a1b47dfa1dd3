#pragma once
// Resource archive set: every open ".vy7" archive in one sorted directory of entry names.
//
// Archives opened for reading are checked whole when they open: a file whose header, records,
// lengths or names don't fit inside it is refused (-1, with a log line) and nothing of it is
// used. Names are looked up normalised (see arcNormaliseName). When several entries share a
// name, the one in the archive opened last wins, and within one archive the later record.
// The set has no lock of its own: callers serialise opens, lookups and reads (the file layer
// does so under its archive mutex).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ArchiveSet;
struct ArchiveFile;

enum : int { ARC_MAX_ARCHIVES = 64 };

// A zeroed set, or null.
ArchiveSet* arcNewSet();
// Opens path with an fopen mode ("rb" to read, "w+b" to write a new archive) into the first
// free place and makes the archive's folder the current folder (it stays current; on failure
// the previous folder is restored). Returns the place 0..63, or -1.
int arcOpenArchive(ArchiveSet* set, const char* path, const char* mode);
// The open archive at a place, or null.
ArchiveFile* arcGetArchive(ArchiveSet* set, int index);
// Looks a name up. 0 found, -1 not. *length gets the data length (all ones when absent).
// With data non-null, the entry is read: *data receives length bytes, its padding and a zero
// byte, owned by the caller (free); a read that fails gives -1 and null. An entry whose bytes
// fail their CRC is not found, to a length question too: the first question about an entry
// reads and checks its bytes, and the verdict is kept until the directory is rebuilt.
int arcFindEntry(ArchiveSet* set, const char* name, uint8_t** data, uint32_t* length);
// Names of all entries of the directory, sorted. A damaged entry is listed: telling would read
// every entry; it is missing to each question asked about it.
std::vector<std::string> arcListEntries(ArchiveSet* set);
// Writes the archive digest of every modified archive, closes all and frees the set.
void arcCloseSet(ArchiveSet* set);
// Appends an entry to an archive opened for writing: 7-bit data is stored enciphered, other
// data as it is. 0, or -1 when the archive isn't open, the name is empty or the write fails.
int arcAddEntry(ArchiveFile* archive, const char* name, const void* data, uint32_t length);
// Enciphers (direction 0) or deciphers (1) the whole 16-byte blocks of buf in place with the
// key for value; the bytes of a trailing partial block become zero. Thread-safe.
void arcCipher(uint8_t* buf, size_t size, int direction, uint32_t value);
// The archive key setting: 64 hexadecimal digits. False, key unchanged, when malformed.
// Without a call, VY7_ARCHIVE_KEY is read at first use; without it the built-in default holds.
bool arcSetKeyHex(const char* hex);
// In place: leading ".", "/", ":" and "\" dropped, "\" and ":" made "/", lower-cased, doubled
// "/" dropped, cut to 126 characters. Considers at most 127 characters of the input.
void arcNormaliseName(char* name);
// The standard CRC-32 (zlib, PNG).
uint32_t arcCrc32(const void* data, size_t size, uint32_t crc = 0);
// Recomputes the archive digest of a file and compares it with the header's. 1 match, 0 not,
// -1 unreadable.
int arcVerifyDigest(const char* path);
