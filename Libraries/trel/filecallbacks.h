#pragma once
// The toolkit's file-callback table: every file the toolkit reads or writes goes through
// one, so the host decides where files live.
#include <cstdint>

namespace Trel {

// Handles are opaque; null means the open failed. read/write answer the bytes moved or -1;
// close answers 0 or -1 (a failed flush counts as a failed close); size answers the size of a
// named file (0 when unreadable); seek moves to an offset from the start (the same in every
// table) and answers the new position or -1.
struct FileCallbacks {
    void* (*openRead)(const char* path);
    void* (*openWrite)(const char* path); // creates or truncates
    int64_t (*read)(void* handle, void* buffer, int64_t count);
    int64_t (*write)(void* handle, const void* data, int64_t count);
    int (*close)(void* handle);
    int64_t (*size)(const char* path);
    int64_t (*seek)(void* handle, int64_t offset);
};

// C streams over plain paths: the table in force until the host installs its own.
extern const FileCallbacks StreamFiles;
// Operating-system descriptors over plain paths (the graphics context reads fonts this way).
extern const FileCallbacks DescriptorFiles;
// Files registered by name with RegisterMemoryFile; read-only, writing always fails.
extern const FileCallbacks MemoryFiles;

// Stores or replaces the entry `name` -> (data, size). The registry does not own `data`,
// which must outlive the entry and every cursor opened on it. Main thread.
void RegisterMemoryFile(const char* name, const void* data, int64_t size);
void UnregisterMemoryFile(const char* name);

// Replaces the toolkit's table; main thread, before the toolkit opens files.
void SetFileCallbacks(const FileCallbacks& table);
const FileCallbacks& GetFileCallbacks();

} // namespace Trel
