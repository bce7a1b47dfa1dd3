// Model files: reading MDL from the data or the user's cache, rebuilding from the OpenFlight
// source. The data may be a read-only archive, so rebuilt files only ever go to the cache.
#include "world/obpool.h"
#include "world/flt.h"
#include "world/mdl.h"
#include "world/ob.h"
#include "app/pi.h"
#include "core/appdirs.h"
#include "core/dbg.h"
#include "core/fs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// "terrain\Bld\barn.mdl" -> "terrain/Bld/barn"; empty for a path that could leave the data or
// cache folder (absolute, "..", empty parts) or holds characters no model name has.
std::string cleanModelPath(const char* path)
{
    // The order matters: slashes are unified first, so the checks further down look for one
    // separator only, and the extension goes before the length and part checks.
    if (!path)
        return {};
    std::string s(path);
    for (char& c : s)
        if (c == '\\')
            c = '/';
    // At most one extension comes off, in any case: "barn.MDL" gives "barn", and "barn.flt.mdl"
    // gives "barn.flt". A bare ".mdl" is too short to match and stays whole.
    for (const char* ext : {".mdl", ".flt"}) {
        if (s.size() > 4) {
            std::string tail = s.substr(s.size() - 4);
            for (char& c : tail)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (tail == ext) {
                s.resize(s.size() - 4);
                break;
            }
        }
    }
    // The 250 limit keeps an accepted path within POOL_OBJECT::path (260 bytes), so registering it
    // doesn't cut it short.
    if (s.empty() || s.size() > 250 || s.front() == '/' || s.back() == '/')
        return {};
    size_t start = 0;
    // The last part ends at s.size(), which puts start one past it and ends the loop. "a//b" is
    // refused for its empty middle part, "a/../b" for its "..".
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string::npos)
            end = s.size();
        std::string part = s.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return {};
        start = end + 1;
    }
    // Refusing ':' also keeps out drive prefixes such as "c:barn", which the leading-slash test
    // lets through.
    for (unsigned char c : s)
        if (c < 0x20 || c == ':' || c == 0x7F)
            return {};
    return s;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The whole file in a malloc'd buffer (free()); false when it can't be read.
bool readWholeFile(const std::string& full, uint8_t** out, size_t* size)
{
    *out = nullptr;
    *size = 0;
    std::FILE* f = std::fopen(full.c_str(), "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long n = ok ? std::ftell(f) : -1;
    ok = ok && n >= 0 && n <= 0x7FFFFFFFL && std::fseek(f, 0, SEEK_SET) == 0;
    // The extra byte keeps the request above zero: malloc(0) may return null, and an empty file
    // would then pass for a failed read.
    uint8_t* buf = ok ? static_cast<uint8_t*>(std::malloc(size_t(n) + 1)) : nullptr;
    ok = buf && std::fread(buf, 1, size_t(n), f) == size_t(n);
    std::fclose(f);
    if (!ok) {
        std::free(buf);
        return false;
    }
    *out = buf;
    *size = size_t(n);
    return true;
}

// State of the ".flt" beside a model path. The time counts only with hasTime set, and size and
// time mean nothing unless present is set.
struct Source {
    bool present = false;
    uint32_t size = 0;
    uint32_t time = 0;
    bool hasTime = false;
};

// A file built from a source of another size or time is stale. A file that recorded no source
// is stale when both file times are known and it is the older.
bool isStale(const MdlStamp& stamp, const Source& src, bool fileTimeKnown, uint32_t fileTime)
{
    // Without a source there is nothing to rebuild from, so any readable file counts as current.
    if (!src.present)
        return false;
    // A stamp of size 1000, time 50 is stale against a source of size 1000, time 60, but current
    // when the source's time is unknown. Any difference counts, so a source replaced by an older
    // one also triggers a rebuild.
    if (stamp.sourceSize || stamp.sourceTime)
        return stamp.sourceSize != src.size || (src.hasTime && stamp.sourceTime != src.time);
    return fileTimeKnown && src.hasTime && fileTime < src.time;
}

// Reads an image; true with the model when it is whole and current (its arrays may point into
// the image). Anything else is logged.
bool tryImage(const uint8_t* image, size_t size, const char* where, const Source& src, bool timeKnown,
              uint32_t fileTime, MdlModel* out)
{
    MdlStamp stamp;
    // The stamp is checked before mdlRead, so a stale file is turned down with no nodes built and
    // out untouched.
    int e = mdlReadStamp(image, size, &stamp);
    if (e == MDL_OK && isStale(stamp, src, timeKnown, fileTime)) {
        dbgMessage(DBG_OLD, 2, "Model file %s is older than its source", where);
        return false;
    }
    if (e == MDL_OK)
        e = mdlRead(image, size, out, true);
    if (e != MDL_OK) {
        dbgMessage(DBG_OLD, 2, "Model file %s unusable: %s", where, mdlErrorText(e));
        return false;
    }
    return true;
}

bool writeCacheFile(const std::string& full, const std::vector<uint8_t>& bytes)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // An error here isn't tested: if the folder is missing, the fopen below fails and reports it.
    fs::create_directories(fs::path(full).parent_path(), ec);
    // Written beside and renamed over, so a reader never sees half a file.
    std::string temp = full + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only at fclose, so its result counts too. With &= the file
    // is closed even after a short write.
    ok &= std::fclose(f) == 0;
    if (ok) {
        fs::rename(temp, full, ec);
        ok = !ec;
    }
    if (!ok)
        fs::remove(temp, ec);
    return ok;
}

// Lower-case paths of the models now being rebuilt or registered. obpoolLoadModel adds its key
// before each of those steps and must remove it after, or later loads of that path would be
// refused.
std::set<std::string>& loading()
{
    static std::set<std::string> s;
    return s;
}

Source sourceOf(const std::string& path)
{
    Source src;
    std::string flt = path + ".flt";
    int64_t size = fsFileSize(flt.c_str());
    if (size >= 0) {
        src.present = true;
        src.size = uint32_t(size);
        src.hasTime = fsFileTime(&src.time, flt.c_str());
    }
    return src;
}

// Loads that found a model file but could not read it.
int g_unreadable = 0;

} // namespace

// Lower case gives every spelling of a path one cache file: "terrain\Bld\barn.mdl" ends in
// "/mdl/terrain/bld/barn.mdl".
std::string obpoolCachePath(const char* path)
{
    std::string clean = cleanModelPath(path);
    if (clean.empty())
        return {};
    std::string dir = appGetCacheDir();
    if (dir.empty())
        return {};
    return dir + "/mdl/" + lower(clean) + ".mdl";
}

OBJECT* RebuildMDL(const char* path)
{
    std::string clean = cleanModelPath(path);
    std::string flt = (clean.empty() ? std::string(path ? path : "") : clean) + ".flt";
    // Taken before the source is read: if the file changes meanwhile, the stamp holds the earlier
    // size and time, and a later load sees the mismatch and rebuilds.
    Source src = sourceOf(clean);
    OBJECT* root = fltLoadModel(flt.c_str(), 1.0f, 1);
    if (!root) {
        dbgPrintf("Error loading FLT file: %s", flt.c_str());
        std::string text = "MDL rebuild failed: " + flt;
        piAbort("", 0, text.c_str());
    }
    // An unknown time is stored as 0, so the cached file becomes stale once the source's time can
    // be read and isn't 0.
    MdlStamp stamp{src.size, src.hasTime ? src.time : 0};
    std::vector<uint8_t> bytes;
    int e = mdlWrite(root, stamp, bytes);
    std::string cache = obpoolCachePath(clean.c_str());
    if (e != MDL_OK)
        dbgMessage(DBG_OLD, 2, "Model %s not written: %s", flt.c_str(), mdlErrorText(e));
    else if (cache.empty() || !writeCacheFile(cache, bytes))
        dbgMessage(DBG_OLD, 2, "Model %s not written to the cache folder", flt.c_str());
    else
        dbgMessage(DBG_OLD, 2, "Rebuilt %s from %s", cache.c_str(), flt.c_str());
    return root;
}

int obpoolUnreadableModels() { return g_unreadable; }

POOL_OBJECT* obpoolGetModelIfPresent(const char* name)
{
    if (POOL_OBJECT* m = obpoolFindModel(name))
        return m;
    const std::string path = cleanModelPath(name);
    // A model that exists only in the cache folder doesn't count as present here, although
    // obpoolLoadModel would accept it.
    if (path.empty() || (!fsExists((path + ".mdl").c_str()) && !sourceOf(path).present))
        return nullptr;
    return obpoolLoadModel(path.c_str());
}

POOL_OBJECT* obpoolLoadModel(const char* name)
{
    std::string path = cleanModelPath(name);
    if (path.empty()) {
        dbgMessage(DBG_OLD, 2, "Model path refused: %s", name ? name : "(null)");
        return nullptr;
    }
    // The pool matches on the last path part alone, so with "a/barn" loaded, "b/barn" returns that
    // same model.
    if (POOL_OBJECT* m = obpoolFindModel(path.c_str()))
        return m;
    std::string key = lower(path);
    // A load of this path begun from within its own load ends here with null instead of recursing.
    if (loading().count(key)) {
        dbgMessage(DBG_OLD, 2, "Model %s refers to itself", path.c_str());
        return nullptr;
    }

    const Source src = sourceOf(path);
    MdlModel m;
    bool have = false;
    uint8_t* image = nullptr; // kept by the model when its arrays point into it
    size_t imageSize = 0;

    std::string dataMdl = path + ".mdl";
    const bool dataPresent = fsExists(dataMdl.c_str());
    if (dataPresent) {
        uint32_t size = 0;
        if (fsLoadFile(dataMdl.c_str(), &image, &size)) {
            imageSize = size;
            uint32_t t = 0;
            bool known = fsFileTime(&t, dataMdl.c_str());
            have = tryImage(image, imageSize, dataMdl.c_str(), src, known, t, &m);
        }
        // readWholeFile overwrites the pointer without freeing it, so a rejected data image must
        // be released first.
        if (!have) {
            std::free(image);
            image = nullptr;
        }
    }
    std::string cache = obpoolCachePath(path.c_str());
    if (!have && !cache.empty() && readWholeFile(cache, &image, &imageSize)) {
        std::error_code ec;
        auto ft = std::filesystem::last_write_time(cache, ec);
        // file_clock's epoch depends on the library, so the time is converted to system-clock
        // seconds before isStale compares it. On an error the 0 is ignored, since !ec marks the
        // time as unknown.
        uint32_t t = ec ? 0 : uint32_t(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::file_clock::to_sys(ft).time_since_epoch())
                                           .count());
        have = tryImage(image, imageSize, cache.c_str(), src, !ec, t, &m);
        if (!have) {
            std::free(image);
            image = nullptr;
        }
    }
    // The nodes have their own arrays in this case. Otherwise the image must outlive them and goes
    // to the model as fileImage.
    if (have && !m.sharesImage) {
        std::free(image);
        image = nullptr;
    }
    OBJECT* root = m.root;
    if (!have) {
        if (!src.present) {
            dbgMessage(DBG_OLD, 2, "Model %s not found", path.c_str());
            // With no source nothing can be stale, so a data file that got this far was
            // unreadable, and no usable cached copy stood in for it.
            if (dataPresent)
                ++g_unreadable;
            return nullptr;
        }
        loading().insert(key);
        root = RebuildMDL(path.c_str());
        loading().erase(key);
        // Drops whatever a rejected file left in m, so none of it is attached to the rebuilt tree.
        m = MdlModel{};
    }
    loading().insert(key);
    POOL_OBJECT* model = obpoolRegisterModel(path.c_str(), root);
    loading().erase(key);
    // Registration also fails when the name was taken in the meantime. Nothing has changed hands
    // then, so all of it is freed here, the tree before the image its arrays may point into.
    if (!model) {
        obDeleteTree(root);
        delete[] m.dofParams;
        std::free(image);
        return nullptr;
    }
    // From here the model owns these, and obpoolKill frees them. They are attached after
    // registration, so obpoolApplyModelRules runs while the fields are still null and zero.
    model->dofParams = m.dofParams;
    model->dofCount = m.dofCount;
    model->fileImage = image;
    return model;
}
