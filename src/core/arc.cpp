#include "core/arc.h"

#include "core/aes.h"
#include "core/arcformat.h"
#include "core/str.h"
#include "core/dbg.h"
#include "core/md5.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <new>

#include <zlib.h>

namespace fs = std::filesystem;

namespace {
struct ArchiveItem {
    int archive; // place in the set
    char name[ARC_NAME_SIZE];
    uint64_t dataOffset;
    uint32_t storedLength;
    uint32_t length;
    uint32_t crc;
    uint32_t flags;
    uint32_t seed;
    int8_t verdict; // CRC check: 0 not yet made, 1 sound, -1 damaged
};
} // namespace

struct ArchiveFile {
    FILE* file = nullptr;
    ArchiveSet* owner = nullptr;
    int place = -1;
    std::string path;
    bool modified = false;
    bool writable = false;
    std::vector<ArchiveItem> items; // in record order
};

struct ArchiveSet {
    ArchiveFile files[ARC_MAX_ARCHIVES];
    bool stale = false;
    std::vector<ArchiveItem> items; // sorted by name, one per name
};

namespace {
// The built-in default of the archive key setting.
const uint8_t kDefaultKey[32] = {
    0x5a, 0x1f, 0x93, 0xc4, 0x0e, 0x7b, 0x28, 0xd1, 0x66, 0xb3, 0x4d, 0xf0, 0x19, 0x8e, 0xa2, 0x37,
    0xc8, 0x53, 0x0a, 0x9d, 0xe4, 0x71, 0x2c, 0xbf, 0x46, 0xd9, 0x83, 0x15, 0x6e, 0xfa, 0x3b, 0x90,
};

struct CipherState {
    std::mutex lock;
    bool keyLoaded = false;
    uint8_t key[32];
    AesCipher cipher;
    AesKey cached[2];
    uint32_t cachedValue[2];
    bool cachedValid[2] = {false, false};
};
CipherState g_cipher;

bool parseKey(const char* hex, uint8_t out[32])
{
    if (!hex || strlen(hex) != 64)
        return false;
    for (int i = 0; i < 32; ++i) {
        int hi = strHexValue(hex[2 * i]), lo = strHexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = uint8_t(hi << 4 | lo);
    }
    return true;
}

void loadKeyLocked()
{
    if (g_cipher.keyLoaded)
        return;
    memcpy(g_cipher.key, kDefaultKey, 32);
    if (const char* env = getenv("VY7_ARCHIVE_KEY"); env && *env && !parseKey(env, g_cipher.key)) {
        memcpy(g_cipher.key, kDefaultKey, 32);
        dbgMessage(DBG_ALL, 0, "VY7_ARCHIVE_KEY is not 64 hexadecimal digits; the default archive key is used");
    }
    aesCipherInit(&g_cipher.cipher, AES_MODE_ECB, nullptr);
    g_cipher.keyLoaded = true;
}

uint32_t rotl32(uint32_t x, unsigned n) { return n ? (x << n) | (x >> (32 - n)) : x; }

const AesKey& keyFor(int direction, uint32_t value)
{
    if (!g_cipher.cachedValid[direction] || g_cipher.cachedValue[direction] != value) {
        uint8_t k[32];
        for (uint32_t i = 0; i < 8; ++i) {
            uint32_t w = arcGetU32(g_cipher.key + 4 * i) ^ rotl32(value * 0x9E3779B1u + i * 0x7F4A7C15u, (3 * i + 1) & 31);
            arcPutU32(k + 4 * i, w);
        }
        aesMakeKey(&g_cipher.cached[direction], direction, 256, k);
        g_cipher.cachedValue[direction] = value;
        g_cipher.cachedValid[direction] = true;
    }
    return g_cipher.cached[direction];
}

int compareNames(const char* a, const char* b) { return strcmp(a, b); } // bytes as unsigned

bool arcCompareItems(const ArchiveItem& a, const ArchiveItem& b) { return compareNames(a.name, b.name) < 0; }

int arcCompareKey(const char* key, const ArchiveItem& item) { return compareNames(key, item.name); }

uint32_t roundUp16(uint32_t n) { return (n + 15u) & ~15u; }

bool seekTo(FILE* f, uint64_t pos) { return fseeko(f, off_t(pos), SEEK_SET) == 0; }

// Reads every record of an archive opened for reading, checking each against the file's size.
bool loadRecords(ArchiveFile& a, int place, std::string& why)
{
    char text[160];
    if (fseeko(a.file, 0, SEEK_END) != 0) {
        why = "cannot seek";
        return false;
    }
    off_t endPos = ftello(a.file);
    if (endPos < 0) {
        why = "cannot seek";
        return false;
    }
    uint64_t size = uint64_t(endPos);
    ArchiveHeaderBytes header;
    if (size < ARC_HEADER_SIZE || !seekTo(a.file, 0) || fread(&header, sizeof header, 1, a.file) != 1) {
        why = "shorter than its header";
        return false;
    }
    if (memcmp(header.magic, "asrc", 4) != 0 || arcGetU32(header.zero) != 0) {
        why = "not an archive (bad header)";
        return false;
    }
    uint64_t pos = ARC_HEADER_SIZE;
    while (pos < size) {
        if (size - pos < ARC_RECORD_SIZE) {
            snprintf(text, sizeof text, "truncated record at offset %llu", (unsigned long long)pos);
            why = text;
            return false;
        }
        ArchiveRecordBytes rec;
        if (!seekTo(a.file, pos) || fread(&rec, sizeof rec, 1, a.file) != 1) {
            snprintf(text, sizeof text, "read error at offset %llu", (unsigned long long)pos);
            why = text;
            return false;
        }
        arcCipher(reinterpret_cast<uint8_t*>(&rec), ARC_RECORD_ENCIPHERED, AES_DIR_DECRYPT, ARC_DIRECTORY_VALUE);
        ArchiveItem item{};
        item.archive = place;
        item.storedLength = arcGetU32(rec.storedLength);
        item.length = arcGetU32(rec.length);
        item.crc = arcGetU32(rec.crc32);
        item.flags = arcGetU32(rec.flags);
        item.seed = arcGetU32(rec.seed);
        item.dataOffset = pos + ARC_RECORD_SIZE;
        const char* problem = nullptr;
        if (!memchr(rec.name, 0, sizeof rec.name))
            problem = "name without terminator";
        else if (item.flags & ~uint32_t(ARC_FLAG_ENCIPHERED))
            problem = "unknown flags";
        else if (item.storedLength > size - item.dataOffset)
            problem = "data runs past the end of the file";
        else if ((item.flags & ARC_FLAG_ENCIPHERED) ? item.storedLength != roundUp16(item.length) || item.length > 0xFFFFFFF0u
                                                    : item.storedLength != item.length)
            problem = "lengths don't agree";
        if (!problem) {
            memcpy(item.name, rec.name, sizeof item.name);
            arcNormaliseName(item.name);
            if (!item.name[0])
                problem = "empty name";
        }
        if (problem) {
            snprintf(text, sizeof text, "bad record at offset %llu: %s", (unsigned long long)pos, problem);
            why = text;
            return false;
        }
        a.items.push_back(item);
        pos = item.dataOffset + item.storedLength;
    }
    return true;
}

void arcBuildDirectory(ArchiveSet* set)
{
    set->items.clear();
    for (const ArchiveFile& a : set->files)
        if (a.file)
            set->items.insert(set->items.end(), a.items.begin(), a.items.end());
    std::stable_sort(set->items.begin(), set->items.end(), arcCompareItems);
    // Equal names sit in place and record order: keep the last of each run.
    std::vector<ArchiveItem> unique;
    unique.reserve(set->items.size());
    for (size_t i = 0; i < set->items.size(); ++i)
        if (i + 1 == set->items.size() || compareNames(set->items[i].name, set->items[i + 1].name) != 0)
            unique.push_back(set->items[i]);
    set->items.swap(unique);
    set->stale = false;
}

ArchiveItem* lookup(ArchiveSet* set, const char* name)
{
    if (!set || !name || strnlen(name, ARC_NAME_SIZE) >= ARC_NAME_SIZE)
        return nullptr;
    if (set->stale)
        arcBuildDirectory(set);
    char key[ARC_NAME_SIZE];
    memcpy(key, name, strlen(name) + 1);
    arcNormaliseName(key);
    auto it = std::lower_bound(set->items.begin(), set->items.end(), key,
                               [](const ArchiveItem& item, const char* k) { return arcCompareKey(k, item) > 0; });
    if (it == set->items.end() || arcCompareKey(key, *it) != 0)
        return nullptr;
    return &*it;
}

// Writes the digest of bytes 24..end at offset 8.
bool writeArchiveDigest(FILE* f)
{
    Md5Context ctx;
    digestInit(&ctx);
    if (!seekTo(f, ARC_HEADER_SIZE))
        return false;
    uint8_t buf[1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        digestUpdate(&ctx, buf, n);
    uint8_t digest[16];
    digestFinal(digest, &ctx);
    return seekTo(f, 8) && fwrite(digest, 16, 1, f) == 1;
}

void entryDigest(uint8_t out[16], const uint8_t* data, uint32_t length, uint32_t seed)
{
    Md5Context ctx;
    digestInit(&ctx);
    uint32_t samples = length / ARC_SAMPLE_STEP;
    if (samples == 0) {
        digestUpdate(&ctx, data, length);
    } else {
        uint32_t state = seed;
        auto next = [&state] {
            state = state * 214013u + 2531011u;
            return (state >> 16) & 0x7FFFu;
        };
        for (uint32_t i = 0; i < samples; ++i) {
            uint32_t r1 = next(), r2 = next();
            uint32_t offset = uint32_t((uint64_t(r1) * r2) % (length - ARC_SAMPLE_SIZE));
            digestUpdate(&ctx, data + offset, ARC_SAMPLE_SIZE);
        }
    }
    digestFinal(out, &ctx);
}
} // namespace

void arcCipher(uint8_t* buf, size_t size, int direction, uint32_t value)
{
    if (!buf || size == 0 || (direction != 0 && direction != 1))
        return;
    std::lock_guard<std::mutex> lock(g_cipher.lock);
    loadKeyLocked();
    const AesKey& key = keyFor(direction, value);
    size_t whole = size & ~size_t(15);
    // Whole blocks in place; the reference interface counts bits in an int, so go in pieces.
    const size_t piece = size_t(1) << 24;
    for (size_t off = 0; off < whole; off += piece) {
        size_t n = std::min(piece, whole - off);
        if (direction == 0)
            aesBlockEncrypt(&g_cipher.cipher, &key, buf + off, int(n * 8), buf + off);
        else
            aesBlockDecrypt(&g_cipher.cipher, &key, buf + off, int(n * 8), buf + off);
    }
    memset(buf + whole, 0, size - whole);
}

bool arcSetKeyHex(const char* hex)
{
    uint8_t k[32];
    if (!parseKey(hex, k))
        return false;
    std::lock_guard<std::mutex> lock(g_cipher.lock);
    loadKeyLocked();
    memcpy(g_cipher.key, k, 32);
    g_cipher.cachedValid[0] = g_cipher.cachedValid[1] = false;
    return true;
}

void arcNormaliseName(char* name)
{
    if (!name)
        return;
    size_t len = strnlen(name, 127);
    size_t i = 0;
    while (i < len && (name[i] == '.' || name[i] == '/' || name[i] == ':' || name[i] == '\\'))
        ++i;
    size_t o = 0;
    for (; i < len; ++i) {
        char c = name[i];
        if (c == '\\' || c == ':')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c == '/' && o > 0 && name[o - 1] == '/')
            continue;
        name[o++] = c;
    }
    name[std::min<size_t>(o, 126)] = 0;
}

uint32_t arcCrc32(const void* data, size_t size, uint32_t crc)
{
    // zlib's is the same CRC-32, several times faster than a byte table.
    const Bytef* p = static_cast<const Bytef*>(data);
    uLong c = crc;
    while (size > 0) {
        const uInt n = size > 0x40000000u ? 0x40000000u : uInt(size);
        c = crc32(c, p, n);
        p += n;
        size -= n;
    }
    return uint32_t(c);
}

ArchiveSet* arcNewSet() { return new (std::nothrow) ArchiveSet(); }

int arcOpenArchive(ArchiveSet* set, const char* path, const char* mode)
{
    if (!set || !path || !*path || !mode)
        return -1;
    int place = -1;
    for (int i = 0; i < ARC_MAX_ARCHIVES && place < 0; ++i)
        if (!set->files[i].file)
            place = i;
    if (place < 0) {
        dbgMessage(DBG_ALL, 0, "Archive %s: no free archive place", path);
        return -1;
    }
    std::error_code ec;
    fs::path previous = fs::current_path(ec);
    fs::path p(path);
    if (p.has_parent_path()) {
        fs::current_path(p.parent_path(), ec);
        if (ec) {
            dbgMessage(DBG_ALL, 0, "Archive %s: folder not found", path);
            return -1;
        }
    }
    ArchiveFile& a = set->files[place];
    a.file = fopen(p.filename().c_str(), mode);
    std::string why;
    a.writable = strchr(mode, 'w') || strchr(mode, '+') || strchr(mode, 'a');
    if (!a.file) {
        why = "cannot be opened";
    } else if (!a.writable && !loadRecords(a, place, why)) {
        fclose(a.file);
        a.file = nullptr;
        a.items.clear();
    }
    if (!a.file) {
        dbgMessage(DBG_ALL, 0, "Archive %s refused: %s", path, why.c_str());
        if (!previous.empty())
            fs::current_path(previous, ec);
        return -1;
    }
    a.path = path;
    a.modified = false;
    a.owner = set;
    a.place = place;
    set->stale = true;
    return place;
}

ArchiveFile* arcGetArchive(ArchiveSet* set, int index)
{
    if (!set || index < 0 || index >= ARC_MAX_ARCHIVES || !set->files[index].file)
        return nullptr;
    return &set->files[index];
}

namespace {
// The entry's bytes (length, padding and a zero byte; the caller frees them), or null when they
// can't be read or fail their CRC. The CRC's verdict stays with the item.
uint8_t* readItem(const ArchiveFile& a, ArchiveItem& item)
{
    uint8_t* buf = static_cast<uint8_t*>(calloc(size_t(item.storedLength) + 1, 1));
    if (!buf)
        return nullptr;
    if (!seekTo(a.file, item.dataOffset) ||
        (item.storedLength && fread(buf, item.storedLength, 1, a.file) != 1)) {
        dbgMessage(DBG_ALL, 0, "Archive %s: entry %s could not be read", a.path.c_str(), item.name);
        free(buf);
        return nullptr;
    }
    if (item.flags & ARC_FLAG_ENCIPHERED) {
        arcCipher(buf, item.storedLength, AES_DIR_DECRYPT, item.length);
        buf[item.length] = 0; // the padding beyond the data is the caller's to ignore
    }
    // A writer given no data stores 0, which is also the CRC of no bytes.
    if (uint32_t crc = arcCrc32(buf, item.length); crc != item.crc) {
        dbgMessage(DBG_ERROR, 1, "Archive %s: entry %s is damaged (CRC-32 %08x, recorded %08x)", a.path.c_str(),
                   item.name, unsigned(crc), unsigned(item.crc));
        item.verdict = -1;
        free(buf);
        return nullptr;
    }
    item.verdict = 1;
    return buf;
}
} // namespace

int arcFindEntry(ArchiveSet* set, const char* name, uint8_t** data, uint32_t* length)
{
    if (data)
        *data = nullptr;
    if (length)
        *length = 0xFFFFFFFFu;
    ArchiveItem* item = lookup(set, name);
    if (!item || item->verdict < 0)
        return -1;
    const ArchiveFile& a = set->files[item->archive];
    if (!a.file)
        return -1;
    // Damaged bytes are never handed out, and a damaged entry is missing to every question,
    // so a length or presence answer checks the bytes once too.
    if (data || item->verdict == 0) {
        uint8_t* buf = readItem(a, *item);
        if (!buf)
            return -1;
        if (data)
            *data = buf;
        else
            free(buf);
    }
    if (length)
        *length = item->length;
    return 0;
}

std::vector<std::string> arcListEntries(ArchiveSet* set)
{
    std::vector<std::string> out;
    if (!set)
        return out;
    if (set->stale)
        arcBuildDirectory(set);
    out.reserve(set->items.size());
    for (const ArchiveItem& item : set->items)
        out.emplace_back(item.name);
    return out;
}

void arcCloseSet(ArchiveSet* set)
{
    if (!set)
        return;
    for (ArchiveFile& a : set->files) {
        if (!a.file)
            continue;
        if (a.modified && !writeArchiveDigest(a.file))
            dbgMessage(DBG_ALL, 0, "Archive %s: digest could not be written", a.path.c_str());
        fclose(a.file);
        a.file = nullptr;
    }
    delete set;
}

int arcAddEntry(ArchiveFile* archive, const char* name, const void* data, uint32_t length)
{
    if (!archive || !archive->file || !archive->writable || !name || (length && !data) || length > 0xFFFFFFF0u)
        return -1;
    ArchiveRecordBytes rec{};
    snprintf(rec.name, sizeof rec.name, "%s", name);
    arcNormaliseName(rec.name);
    if (!rec.name[0])
        return -1;
    // Normalising can shorten the name: clear what is left of the given one after it.
    size_t nameLen = strnlen(rec.name, sizeof rec.name);
    memset(rec.name + nameLen, 0, sizeof rec.name - nameLen);

    ArchiveHeaderBytes header{};
    memcpy(header.magic, "asrc", 4);
    if (!seekTo(archive->file, 0) || fwrite(&header, sizeof header, 1, archive->file) != 1)
        return -1;

    const uint8_t* plain = static_cast<const uint8_t*>(data);
    bool text = std::all_of(plain, plain + length, [](uint8_t b) { return b < 0x80; });
    std::vector<uint8_t> stored;
    uint32_t flags = 0;
    if (text) {
        stored.assign(roundUp16(length), 0xFF);
        if (length)
            memcpy(stored.data(), plain, length);
        arcCipher(stored.data(), stored.size(), AES_DIR_ENCRYPT, length);
        flags = ARC_FLAG_ENCIPHERED;
    } else {
        stored.assign(plain, plain + length);
    }

    uint32_t seed = uint32_t(clock());
    arcPutU32(rec.storedLength, uint32_t(stored.size()));
    arcPutU32(rec.length, length);
    arcPutU32(rec.crc32, length ? arcCrc32(plain, length) : 0);
    arcPutU32(rec.flags, flags);
    arcPutU32(rec.seed, seed);
    entryDigest(rec.digest, plain, length, seed);

    ArchiveItem item{};
    memcpy(item.name, rec.name, sizeof item.name);
    item.storedLength = uint32_t(stored.size());
    item.length = length;
    item.crc = arcGetU32(rec.crc32);
    item.flags = flags;
    item.seed = seed;

    arcCipher(reinterpret_cast<uint8_t*>(&rec), ARC_RECORD_ENCIPHERED, AES_DIR_ENCRYPT, ARC_DIRECTORY_VALUE);
    if (fseeko(archive->file, 0, SEEK_END) != 0)
        return -1;
    off_t at = ftello(archive->file);
    if (at < 0 || fwrite(&rec, sizeof rec, 1, archive->file) != 1 ||
        (!stored.empty() && fwrite(stored.data(), stored.size(), 1, archive->file) != 1))
        return -1;
    archive->modified = true;

    // Archives written in this run are readable through the set as well.
    item.archive = archive->place;
    item.dataOffset = uint64_t(at) + ARC_RECORD_SIZE;
    archive->items.push_back(item);
    archive->owner->stale = true;
    return 0;
}

int arcVerifyDigest(const char* path)
{
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f)
        return -1;
    ArchiveHeaderBytes header;
    int result = -1;
    if (fread(&header, sizeof header, 1, f) == 1) {
        Md5Context ctx;
        digestInit(&ctx);
        uint8_t buf[1024];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            digestUpdate(&ctx, buf, n);
        uint8_t digest[16];
        digestFinal(digest, &ctx);
        result = memcmp(digest, header.digest, 16) == 0 ? 1 : 0;
    }
    fclose(f);
    return result;
}
