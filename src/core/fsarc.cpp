/*
 * Serves archive entries as seekable files held whole in memory. Opening claims a free slot, has
 * arcFindEntry fill a buffer for it and returns the slot number plus FS_ARCHIVE_BASE; reads and
 * seeks then only move the slot's position, and closing frees the buffer. The mutex covers the
 * archive set and the claiming of slots, while reads, seeks and closes take no lock and rely on
 * one thread using a handle at a time. fsArchiveInit must come first, since it creates both the
 * set and the mutex.
 */
#include "core/fs.h"
#include "core/fs_local.h"

#include "core/appdirs.h"
#include "core/arc.h"
#include "core/dbg.h"
#include "platform/plat_thread.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
struct ArchiveSlot {
    uint64_t position;
    uint64_t size;
    std::atomic<uint8_t*> buffer; // free while null; set last on open, cleared last on close
};

ArchiveSlot g_slots[FS_ARCHIVE_SLOTS];
PlatMutex* g_archiveMutex;
ArchiveSet* g_set;

struct Lock {
    Lock() { platMutexLock(g_archiveMutex); }
    ~Lock() { platMutexUnlock(g_archiveMutex); }
};

ArchiveSlot* slotOf(int64_t handle)
{
    if (handle < FS_ARCHIVE_BASE || handle >= FS_ARCHIVE_BASE + FS_ARCHIVE_SLOTS)
        return nullptr;
    ArchiveSlot* s = &g_slots[handle - FS_ARCHIVE_BASE];
    // The acquire pairs with the release store in fsArchiveOpen, so a thread that sees the buffer
    // also sees the slot's position and size.
    return s->buffer.load(std::memory_order_acquire) ? s : nullptr;
}
} // namespace

bool fsArchiveSlotView(int64_t handle, const uint8_t** buffer, uint64_t* position, uint64_t* size)
{
    ArchiveSlot* s = slotOf(handle);
    if (!s)
        return false;
    *buffer = s->buffer.load(std::memory_order_acquire);
    *position = s->position;
    *size = s->size;
    return true;
}

int fsArchiveInit(const char* path)
{
    if (!path || !*path)
        return -1;
    if (!g_set) {
        g_set = arcNewSet();
        if (!g_set)
            return -1;
        if (!g_archiveMutex)
            g_archiveMutex = platMutexCreate();
    }
    std::string full = path;
    // A bare name is looked up in the archive folder; a path holding a "/" is used as it stands.
    if (full.find('/') == std::string::npos)
        full = appArchiveDir + "/" + full;
    Lock lock;
    return arcOpenArchive(g_set, full.c_str(), "rb");
}

namespace {
// Archive names have no root: leading separators are dropped as the archive's own names drop
// them, so "/textures/a.dds" finds "textures/a.dds". Drive letters and ".." stay refused.
const char* archiveName(const char* path)
{
    while (path && (*path == '/' || *path == '\\'))
        ++path;
    return path;
}
} // namespace

int64_t fsArchiveOpen(const char* path)
{
    path = archiveName(path);
    // The set is tested before locking because the mutex doesn't exist until fsArchiveInit has
    // run. A null path passes through archiveName and is refused here.
    if (!g_set || fsPathRefused(path))
        return -1;
    Lock lock;
    int free_ = -1;
    // The lock is held from this search until the buffer is stored, or two threads could claim the
    // same slot.
    for (int i = 0; i < FS_ARCHIVE_SLOTS && free_ < 0; ++i)
        if (!g_slots[i].buffer.load(std::memory_order_acquire))
            free_ = i;
    if (free_ < 0)
        return -1;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (arcFindEntry(g_set, path, &data, &length) != 0 || !data)
        return -1;
    ArchiveSlot& s = g_slots[free_];
    s.position = 0;
    s.size = length;
    // Stored last, because a non-null buffer is what marks the slot as taken. Slot 5 becomes
    // handle 0x20005.
    s.buffer.store(data, std::memory_order_release);
    return FS_ARCHIVE_BASE + free_;
}

int64_t fsArchiveRead(int64_t handle, void* dst, uint64_t count)
{
    ArchiveSlot* s = slotOf(handle);
    if (!s)
        return -1;
    // Can't wrap, as reads and seeks keep position within 0..size. With size 10, position 8 and
    // count 4, two bytes are copied and the next read returns 0.
    uint64_t left = s->size - s->position;
    uint64_t n = count < left ? count : left;
    if (n) {
        memcpy(dst, s->buffer.load(std::memory_order_relaxed) + s->position, n);
        s->position += n;
    }
    return int64_t(n);
}

int64_t fsArchiveSeek(int64_t handle, int64_t offset, int whence)
{
    ArchiveSlot* s = slotOf(handle);
    if (!s)
        return -1;
    // Signed, so that a move before the start shows up as negative. Size 100 with whence 2 and
    // offset -4 gives 96; the end itself, 100, is allowed.
    int64_t size = int64_t(s->size), target;
    switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t(s->position) + offset; break;
    case 2: target = size + offset; break;
    default: return -1;
    }
    if (target < 0 || target > size)
        return -1;
    s->position = uint64_t(target);
    return target;
}

void fsArchiveClose(int64_t handle)
{
    ArchiveSlot* s = slotOf(handle);
    if (!s)
        return;
    // Kept in a local because another thread may claim the slot as soon as its buffer is null; the
    // slot isn't touched after that.
    uint8_t* buf = s->buffer.load(std::memory_order_relaxed);
    s->position = 0;
    s->size = 0;
    s->buffer.store(nullptr, std::memory_order_release);
    free(buf);
}

int64_t fsArchiveFileSize(const char* path)
{
    path = archiveName(path);
    if (!g_set || fsPathRefused(path))
        return -1;
    Lock lock;
    uint32_t length;
    return arcFindEntry(g_set, path, nullptr, &length) == 0 ? int64_t(length) : -1;
}

bool fsArchiveExists(const char* path) { return fsArchiveFileSize(path) >= 0; }

std::vector<std::string> fsArchiveList()
{
    if (!g_set)
        return {};
    Lock lock;
    return arcListEntries(g_set);
}

void fsArchiveShutdown()
{
    // Takes no lock and destroys the mutex below, so other threads must have finished with the
    // archives by now.
    for (ArchiveSlot& s : g_slots) {
        if (uint8_t* buf = s.buffer.load(std::memory_order_acquire)) {
            dbgMessage(DBG_ALL, 0, "File still opened, size: %d", int(s.size));
            s.position = 0;
            s.size = 0;
            s.buffer.store(nullptr, std::memory_order_release);
            free(buf);
        }
    }
    if (g_archiveMutex) {
        platMutexDestroy(g_archiveMutex);
        g_archiveMutex = nullptr;
    }
    arcCloseSet(g_set);
    g_set = nullptr;
}
