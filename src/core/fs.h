#pragma once
// File layer: one handle space over operating-system files and resource archive entries.
//
// Handles are 64-bit: 0..0x1FFFF an operating-system descriptor, 0x20000..0x2007F archive slot
// 0..127, negative a failure. Files opened for reading are held whole in memory, so reads,
// seeks and line reads cost no system call.
//
// Mode 0 serves operating-system files under the file-layer folder (the loose-data folder when
// set, else the data folder); mode 1 serves archive entries only. Data paths are UTF-8, relative,
// with "/" or "\" separators and any case; a path that is absolute or holds a ".." component is
// refused. Reads at the end return 0; seeks follow the usual rules and fail (-1, position kept)
// outside 0..size. Buffers from whole-file loads end with one zero byte and are freed with free().
//
// Threads: the archive slots are shared under the archive mutex; one handle is used by one
// thread at a time. The mode and the loose-data folder are set on the main thread at start-up.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum : int64_t {
    FS_ARCHIVE_BASE = 0x20000,
    FS_ARCHIVE_SLOTS = 128,
};

// 0: operating-system files under the file-layer folder; 1: archive entries only.
void fsSetMode(int mode);
int fsGetMode();

// Loose-data folder (the "datadir" switch with "data" 1); empty means the data folder.
void fsSetLooseDataDir(const std::string& folder);
const std::string& fsGetLooseDataDir();

// ---- Handles -------------------------------------------------------------------------------
// Mode 0: an operating-system file (quiet: no log line when absent); mode 1: an archive entry.
int64_t fsOpen(const char* path, bool quiet = false);
// Mode 0: creates or truncates a file for writing. Mode 1: -1, nothing touched.
int64_t fsCreate(const char* path);
void fsClose(int64_t handle);
// Bytes read (0 at the end), or -1 for a bad handle (then *dst's first byte is set to 0).
int64_t fsRead(int64_t handle, void* dst, uint64_t count);
// Bytes written; -1 on archive and negative handles.
int64_t fsWrite(int64_t handle, const void* data, uint64_t count);
// whence 0 start, 1 current, 2 end (offset <= 0). The new position, or -1.
int64_t fsSeek(int64_t handle, int64_t offset, int whence);
// 1 at the end, 0 not; -1 for negative handles and plain (write) descriptors.
int fsEof(int64_t handle);
// Unread bytes and a pointer to them, position unchanged; 0 and null when none.
int64_t fsPeek(int64_t handle, const uint8_t** out);

// ---- By path (mode decides) ------------------------------------------------------------------
int64_t fsFileSize(const char* path); // -1 when absent
bool fsExists(const char* path);      // regular files only
bool fsExistsJoined(const char* a, const char* b, const char* c);
// Mode 0: the modification time (seconds) of a regular file. Mode 1: 0 and false.
bool fsFileTime(uint32_t* out, const char* path);
// Whole file into *out (size + 1 bytes, zero at the end; null for an empty file). False when
// absent or unreadable.
bool fsLoadFile(const char* path, uint8_t** out, uint32_t* size);

// ---- Typed readers and writers: little-endian at the current position ------------------------
uint16_t fsReadU16(int64_t handle);
uint32_t fsReadU32(int64_t handle);
float fsReadF32(int64_t handle);
int64_t fsReadWide(int64_t handle, char16_t* dst, uint64_t count);   // bytes read, -1 bad handle
int64_t fsReadF32Array(int64_t handle, float* dst, uint64_t count);  // bytes read, -1 bad handle
void fsWriteU16(int64_t handle, uint16_t value);
void fsWriteU32(int64_t handle, uint32_t value);
void fsWriteF32Array(int64_t handle, const float* data, uint64_t count);

// ---- Text lines --------------------------------------------------------------------------------
// One line of at most maxLen bytes into buf (maxLen + 1 bytes). LF, CR LF and a final CR end a
// line; a lone CR inside a line stays. Returns the characters stored plus 1 when a line end was
// read: 1 for an empty line, 0 at the end of data, -1 for a negative handle.
int fsReadLine(int64_t handle, char* buf, int maxLen);
// The next line that isn't empty or a "#" comment once leading blanks are gone; its length, 0 at
// the end of data.
int fsReadLineNonEmpty(int64_t handle, char* buf, int maxLen);

// ---- Stdio (operating-system files, whatever the mode) -----------------------------------------
// base + "/" + path; path may not be absolute or climb out with "..". Null on failure.
FILE* fsOpenStdio(const std::string& base, const char* path, const char* mode);
// A log or run file in the working data folder with mode "w" or "a": created owner-only (0600),
// never through a symbolic link left in its place. Null on failure.
FILE* fsOpenLogStdio(const char* name, const char* mode);
FILE* fsOpenUserStdio(const char* path, const char* mode);
// fgets, forced zero at size - 1, one trailing line feed (and a carriage return before it) removed.
char* fsGets(char* buf, int size, FILE* f);
// fsGets, leading blanks removed, skipping empty and "#" lines.
char* fsGetsNonEmpty(char* buf, int size, FILE* f);

// ---- Files of the user folder (whatever the mode) -----------------------------------------------
bool fsUserFileExists(const char* path);
int64_t fsOpenUserFile(const char* path);   // read only; a descriptor usable with fsRead/fsSeek
int64_t fsCreateUserFile(const char* path); // create or truncate
int64_t fsUserFileSize(const char* path);

// ---- Paths and folders -----------------------------------------------------------------------------
int fsRemove(const char* path);                       // 0 removed, -1 not
int fsCopyFile(const char* destination, const char* source); // 0 copied, -1 not
void fsSlashesToBackslashes(char* path);
int pathMakeDir(const char* path); // 0 made; -1 empty, existing or failed
void pathMakeDirChain(const char* path);
// Any output may be null. Folder without trailing separator, extension without its dot.
void pathSplit(std::string* folder, std::string* name, std::string* ext, const char* path);
std::string pathJoin(const char* folder, const char* name, const char* ext);

// ---- Back ends ---------------------------------------------------------------------------------------
// The file-layer folder + "/" + path, separators as "/", each component matched without regard
// to case when the exact one is absent. Empty when the path is refused.
std::string fsResolvePath(const char* path);
bool fsGetUserDir(std::string& out);
int64_t fsOsOpen(const char* path, int64_t minSize, bool quiet);
bool fsOsLoadFile(const char* path, uint8_t** out, uint32_t* size);
int64_t fsOsCreate(const char* path);
void fsOsClose(int64_t fd);
int64_t fsOsRead(int64_t fd, void* dst, uint64_t count);
int64_t fsOsSeek(int64_t fd, int64_t offset, int whence);
int64_t fsOsPeek(int64_t fd, const uint8_t** out);
int fsOsEof(int64_t fd);
int64_t fsOsWrite(int64_t fd, const void* data, uint64_t count);
int64_t fsOsFileSize(const char* path);
bool fsOsExists(const char* path);
bool fsOsFileTime(uint32_t* out, const char* path);
void fsMakeDataDir(const char* path);
// Regular, non-hidden files of a folder, sorted by name. Returns the count.
int fsListFiles(const std::string& folder, std::vector<std::string>& names);

// Adds an archive file (full path or a name in the archive folder) to the set. Index or -1.
int fsArchiveInit(const char* path);
int64_t fsArchiveOpen(const char* path);
int64_t fsArchiveRead(int64_t handle, void* dst, uint64_t count);
int64_t fsArchiveSeek(int64_t handle, int64_t offset, int whence);
void fsArchiveClose(int64_t handle);
int64_t fsArchiveFileSize(const char* path);
bool fsArchiveExists(const char* path);
// Names of every entry of the open archives, sorted.
std::vector<std::string> fsArchiveList();
// Reports slots still open, closes the archives and frees the set.
void fsArchiveShutdown();

// ---- libxml2 input ---------------------------------------------------------------------------------
// Registers the file layer as libxml2's input (match every name, open with fsOpen, read, close),
// so XML comes from the archives in mode 1 and the file-layer folder in mode 0.
int fsRegisterXmlInput();
int fsXmlMatch(const char* name);
void* fsXmlOpen(const char* name);
int fsXmlRead(void* context, char* buffer, int len);
int fsXmlClose(void* context);
