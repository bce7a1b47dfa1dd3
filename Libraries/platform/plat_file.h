#pragma once
// Files and folders: descriptors, status, folder listing and the program's own path.
//
// Paths are UTF-8. Descriptors are the operating system's small integers; -1 means failure.
// Every descriptor is opened close-on-exec.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Full path of the running program file; empty when the system can't give it.
std::string platExePath();

// Opens a file read only. -1 when it can't be opened.
int platFileOpenRead(const char* path);
// Creates or truncates a file, write only, owner read and write. -1 on failure.
int platFileCreate(const char* path);
// Reads up to count bytes, retrying after signals; -1 on error, 0 at the end.
int64_t platFileRead(int fd, void* dst, uint64_t count);
// Reads exactly count bytes unless the file ends first; returns the bytes read, -1 on error.
int64_t platFileReadAll(int fd, void* dst, uint64_t count);
int64_t platFileWrite(int fd, const void* data, uint64_t count);
// whence: 0 start, 1 current, 2 end. The new position, or -1.
int64_t platFileSeek(int fd, int64_t offset, int whence);
void platFileClose(int fd);
// Flushes the file's data to the disk; false when the system reports a failure.
bool platFileSync(int fd);

struct PlatFileStat {
    bool exists;
    bool regular;
    bool directory;
    int64_t size;
    int64_t mtime; // seconds since 1970
    int64_t mtimeNs; // the same time in nanoseconds, for telling changes apart within a second
};
// Status of the path without following a final symbolic link into a folder walk; false when absent.
bool platFileStat(const char* path, PlatFileStat* st);

// Opens a log or run file: owner-only when created, never through a symbolic link in its place.
// append: add to the end, else truncate. Null on failure.
FILE* platFileOpenLog(const char* path, bool append);

// True when a file can be created in the folder (a probe file is made and removed).
bool platDirWritable(const char* folder);

// Names of the regular, non-hidden files in the folder (no "." or "..", no folders, no names
// beginning with "."), sorted by byte value so the order is the same on every run.
// False when the folder can't be read.
bool platListFiles(const char* folder, std::vector<std::string>& names);

// Every name in the folder (files, folders, hidden names; not "." or ".."), in the system's
// order. False when the folder can't be read.
bool platListNames(const char* folder, std::vector<std::string>& names);
