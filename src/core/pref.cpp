/*
 * Holds the preferences in two places: a message store that is loaded from and saved to a
 * document, and the variables bound to table rows. One key table expands into the variable
 * definitions, the row array and compile-time checks. prefLoad fills the store, then copies each
 * bound row to its variable and calls the interface hook. Setting by index writes the store first,
 * then perhaps the variable and the hook; setting by key writes the store alone. Until prefLoad
 * has created the store, and after prefKill, lookups and sets fail. The state is plain globals
 * without locks.
 */
#include "core/pref.h"

#include "core/fs.h"

#include "core/appdirs.h"
#include "core/dbg.h"
#include "core/marker.h"
#include "nurl/dms.h"
#include "trel/messagefile.h"

#include <bit>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

static_assert(std::endian::native == std::endian::little, "bool rows write a variable's lowest byte");

// The bound variables, holding their defaults until the first load.
#define PREF_DEFINE_0(name, high, def) PREF_CTYPE_0 name = def;
#define PREF_DEFINE_1(name, high, def) PREF_CTYPE_1 name = def;
#define PREF_DEFINE_2(name, high, def) PREF_CTYPE_2 name = def;
#define PREF_DEFINE_3(name, high, def) PREF_CTYPE_3 name = def;
#define PREF_DEFINE_4(name, high, def) PREF_CTYPE_4 name = def;
#define PREF_DEFINE_5(name, high, def) PREF_CTYPE_5 name = def;
// For text rows high is the array size, terminator included, and copyText later relies on it as
// the capacity.
#define PREF_DEFINE_6(name, high, def) char name[high] = def;
#define PREF_DEFINE_BOUND(index, key, type, live, name, low, high, flag, def) PREF_DEFINE_##type(name, high, def)
#define PREF_DEFINE_NONE(...)
PREF_KEY_TABLE(PREF_DEFINE_BOUND, PREF_DEFINE_NONE)

#define PREF_NUM_0(def) def
#define PREF_NUM_1(def) def
#define PREF_NUM_2(def) def
#define PREF_NUM_3(def) def
#define PREF_NUM_4(def) def
#define PREF_NUM_5(def) def
#define PREF_NUM_6(def) 0
#define PREF_TEXT_0(def) nullptr
#define PREF_TEXT_1(def) nullptr
#define PREF_TEXT_2(def) nullptr
#define PREF_TEXT_3(def) nullptr
#define PREF_TEXT_4(def) nullptr
#define PREF_TEXT_5(def) nullptr
#define PREF_TEXT_6(def) def
#define PREF_ROW_BOUND(index, key, type, live, name, low, high, flag, def) \
    {key, (void*)&name, type, live, low, high, flag, 0, PREF_NUM_##type(def), PREF_TEXT_##type(def)},
#define PREF_ROW_NONE(index, key, type, live, low, high, flag) {key, nullptr, type, live, low, high, flag, 0, 0, nullptr},

PrefKey prefKeys[PREF_KEY_COUNT] = {PREF_KEY_TABLE(PREF_ROW_BOUND, PREF_ROW_NONE)};

// sizeof counts the terminator, so a key has at most 39 characters. The row array is filled in
// table order, so a row's number is its position there.
#define PREF_CHECK_INDEX(index, key, ...) static_assert(index >= 0 && index < PREF_KEY_COUNT && sizeof(key) <= 40);
PREF_KEY_TABLE(PREF_CHECK_INDEX, PREF_CHECK_INDEX)

namespace {
// The interface reacts to row changes; the core calls it through these, installed at start-up.
void (*g_setDefaults)();
void (*g_applyChange)(int row);

void applyChange(int row)
{
    if (g_applyChange)
        g_applyChange(row);
}

Trel::Message* g_store;
void (*g_observer)(const char* key);
bool g_loading;
bool g_saveSuppressed;
bool g_restartPending;
bool g_appliedOnce;

// The document lives in the user folder and is read and written through the file layer; the
// toolkit's handles are the file layer's plus one, so that no valid handle is null.
const char kDocument[] = "zararu.xml";

void* toHandle(int64_t h) { return h < 0 ? nullptr : reinterpret_cast<void*>(uintptr_t(h) + 1); }
int64_t fromHandle(void* h) { return int64_t(reinterpret_cast<uintptr_t>(h) - 1); }

const Trel::FileCallbacks kUserFiles = {
    [](const char* path) { return toHandle(fsOpenUserFile(path)); },
    [](const char* path) { return toHandle(fsCreateUserFile(path)); },
    [](void* h, void* buffer, int64_t count) { return fsRead(fromHandle(h), buffer, uint64_t(count)); },
    [](void* h, const void* data, int64_t count) { return fsWrite(fromHandle(h), data, uint64_t(count)); },
    [](void* h) {
        fsClose(fromHandle(h));
        return 0;
    },
    [](const char* path) { return fsUserFileSize(path); },
    [](void* h, int64_t offset) { return fsSeek(fromHandle(h), offset, SEEK_CUR); },
};

const Trel::FileCallbacks& fileTable() { return kUserFiles; }

const PrefKey* row(int index)
{
    // Index access needs an existing store as well as a valid row; rows of a type above
    // PREF_TYPE_STRING are refused, so the switches below may treat their default as a 32-bit
    // value.
    if (!g_store || index < 0 || index >= PREF_KEY_COUNT || prefKeys[index].type > PREF_TYPE_STRING)
        return nullptr;
    return &prefKeys[index];
}

// Stores a value under the key with the given type; a value held with another type is
// replaced, so a set is never reported done while the old value stays.
void changed(const char* key)
{
    if (g_observer)
        g_observer(key);
}

bool storeTyped(const char* key, uint32_t type, const void* data, uint32_t size)
{
    if (!g_store || !key)
        return false;
    // Replacing works only on a name already held with this type; the two checks below lead the
    // other cases to addData.
    int r = g_store->ReplaceData(key, type, data, size, 0);
    if (r == Trel::TREL_WRONG_TYPE) {
        g_store->RemoveName(key);
        r = Trel::TREL_NO_NAME;
    }
    if (r == Trel::TREL_NO_NAME)
        r = g_store->addData(key, type, data, size);
    changed(key);
    return r == Trel::TREL_OK;
}

bool storeBool(const char* key, bool v) { return storeTyped(key, Trel::BOOL_TYPE, &v, 1); }
bool storeLong(const char* key, int32_t v) { return storeTyped(key, Trel::LONG_TYPE, &v, 4); }
bool storeFloat(const char* key, float v) { return storeTyped(key, Trel::FLOAT_TYPE, &v, 4); }
bool storeDouble(const char* key, double v) { return storeTyped(key, Trel::DOUBLE_TYPE, &v, 8); }
bool storeString(const char* key, const char* v)
{
    return v && storeTyped(key, Trel::STRING_TYPE, v, uint32_t(strlen(v) + 1));
}

void copyText(char* out, const char* text, int32_t capacity)
{
    if (capacity <= 0)
        return;
    size_t n = std::min(strlen(text), size_t(capacity - 1));
    // memmove, because a caller may pass a row's own variable as the new value, making source and
    // target the same.
    memmove(out, text, n);
    out[n] = 0;
}

// Copies a row's value between two places of the row's type.
void copyValue(const PrefKey& k, void* to, const void* from)
{
    switch (k.type) {
    case PREF_TYPE_BOOL: memcpy(to, from, 1); break;
    case PREF_TYPE_DOUBLE: memcpy(to, from, 8); break;
    case PREF_TYPE_STRING: copyText(static_cast<char*>(to), static_cast<const char*>(from), k.high); break;
    default: memcpy(to, from, 4); break;
    }
}

// A document that exists but doesn't parse is moved aside, never overwritten; the backup of
// the last good save takes its place when there is one.
int loadDocument()
{
    std::string path = prefFilePath();
    int status = Trel::MessageFile::Load(*g_store, kDocument, &fileTable());
    if (status != Trel::MSGFILE_BROKEN)
        return status;
    std::string aside = path + ".broken-" + SQL_DateTimeStamp(FMT_COMPACT, false);
    std::error_code ec;
    // Has to come before the restore below, which copies the backup to this same path.
    fs::rename(path, aside, ec);
    dbgPrintf("Preferences: %s could not be read; kept as %s", path.c_str(), aside.c_str());
    std::string backup = path + ".bak";
    if (Trel::MessageFile::Load(*g_store, (std::string(kDocument) + ".bak").c_str(), &fileTable()) ==
        Trel::MSGFILE_OK) {
        fs::copy_file(backup, path, fs::copy_options::overwrite_existing, ec);
        dbgPrintf("Preferences: restored from %s", backup.c_str());
        return Trel::MSGFILE_OK;
    }
    // Drops anything the failed loads put in the store, so that no half-read values reach the
    // bound variables.
    g_store->MakeEmpty();
    return status;
}

bool sameKey(const char* a, const char* b)
{
    // Stops at the shorter key; the final comparison then holds only if both ended, so "ab" and
    // "abc" differ.
    for (; *a && *b; ++a, ++b)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

void prefSetInterfaceHooks(void (*setDefaults)(), void (*apply)(int row))
{
    g_setDefaults = setDefaults;
    g_applyChange = apply;
}

std::string prefFilePath() { return appUserDir + "/" + kDocument; }
void prefSetStoreObserver(void (*observer)(const char* key)) { g_observer = observer; }
void prefStoreChanged() { changed(nullptr); }
Trel::Message* prefStore() { return g_store; }
bool prefIsLoading() { return g_loading; }
void prefSuppressSave() { g_saveSuppressed = true; }

bool prefLoad()
{
    if (!g_store)
        g_store = new Trel::Message;
    g_loading = true;
    loadDocument();
    changed(nullptr);
    // Runs before the row loop so that values from the document win over what the hook may set in
    // the variables.
    if (g_setDefaults)
        g_setDefaults();
    for (int i = 0; i < PREF_KEY_COUNT; ++i) {
        // The variable is both target and fallback: a key absent from the store leaves it
        // unchanged.
        if (prefKeys[i].bound)
            prefGetByIndex(i, prefKeys[i].bound, true);
        applyChange(i);
    }
    storeBool("config.authoritative", true);
    g_loading = false;
    // Set after the rows, so whatever the document says these two end up as 1.
    prefAppNormalmaps = 1;
    prefAppBspecular = 1;
    return true;
}

bool prefUpdateDefaults()
{
    static const char* const kMapFilterKeys[] = {
        "mapFilter.showairfields", "mapFilter.showbridges",   "mapFilter.showbrigades",   "mapFilter.showcps",
        "mapFilter.showdeployments", "mapFilter.showews",     "mapFilter.showfrontlines", "mapFilter.showmydivision",
        "mapFilter.showobjectives", "mapFilter.showports"};
    for (const char* key : kMapFilterKeys) {
        int32_t v;
        if (g_store && g_store->FindLong(key, &v) == Trel::TREL_OK) {
            dbgPrintf("Updating preferences: %s", key);
            g_store->RemoveName(key);
            g_store->addBool(key, v != 0);
            changed(key);
        }
    }
    return true;
}

bool prefSave()
{
    if (!g_store || g_saveSuppressed)
        return false;
    std::string path = prefFilePath();
    std::string temp = path + ".tmp";
    std::error_code ec;
    // Save goes through the file layer with a bare name while the std::filesystem calls use the
    // full path, so both must lead to the same user folder.
    if (Trel::MessageFile::Save(*g_store, (std::string(kDocument) + ".tmp").c_str(), &fileTable()) !=
        Trel::MSGFILE_OK) {
        fs::remove(temp, ec);
        dmsLog("", 0, DMS_WARNING, "Preferences: could not write %s", temp.c_str());
        return false;
    }
    // Copied, not moved, so the document stays in place until the rename. loadDocument falls back
    // on this backup. The rename reuses ec, so a failed copy doesn't stop the save.
    if (fs::exists(path, ec))
        fs::copy_file(path, path + ".bak", fs::copy_options::overwrite_existing, ec);
    fs::rename(temp, path, ec);
    if (ec) {
        dmsLog("", 0, DMS_WARNING, "Preferences: could not replace %s: %s", path.c_str(), ec.message().c_str());
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// Discards the store without saving, so prefSave must come first if changes are to last. Bound
// variables keep their values, while the getters by key return their defaults.
void prefKill()
{
    if (!g_store)
        return;
    g_store->MakeEmpty();
    delete g_store;
    g_store = nullptr;
    changed(nullptr);
}

void prefResetForTest()
{
    prefKill();
    g_loading = g_saveSuppressed = g_restartPending = g_appliedOnce = false;
}

void prefApplyAfterWindow()
{
    if (g_appliedOnce)
        return;
    // Set before the loop so that a hook calling back in here doesn't start a second round.
    g_appliedOnce = true;
    for (int r : {105, 106, 12, 23, 24, 52, 21, 51, 94, 93, 62})
        applyChange(r);
}

bool prefTakeRestartFlag()
{
    // Reading clears the flag, so a pending restart is reported to one caller only.
    bool was = g_restartPending;
    g_restartPending = false;
    return was;
}

// value must point to the row's own type: one byte for a bool, eight for a double, terminated text
// for a string and four bytes otherwise. The store keeps a long string whole, while the variable
// gets at most high - 1 bytes of it.
bool prefSetByIndex(int index, const void* value, bool apply)
{
    const PrefKey* k = row(index);
    if (!k || !value)
        return false;
    bool stored = false;
    switch (k->type) {
    case PREF_TYPE_BOOL: stored = storeBool(k->key, *static_cast<const uint8_t*>(value) != 0); break;
    case PREF_TYPE_FLOAT: stored = storeFloat(k->key, *static_cast<const float*>(value)); break;
    case PREF_TYPE_DOUBLE: stored = storeDouble(k->key, *static_cast<const double*>(value)); break;
    case PREF_TYPE_STRING: stored = storeString(k->key, static_cast<const char*>(value)); break;
    default: stored = storeLong(k->key, *static_cast<const int32_t*>(value)); break;
    }
    if (!stored)
        return false;
    // apply decides about the variable of a live row and the restart flag of any other. A live
    // row's hook runs either way, after the variable has its new value; with live 0 and apply set,
    // only the store changes and the restart flag goes up.
    if (apply && k->live && k->bound)
        copyValue(*k, k->bound, value);
    if (k->live)
        applyChange(index);
    else if (apply)
        g_restartPending = true;
    return true;
}

// Looks in the store when asked to, then falls back on the bound variable. An unbound row has no
// fallback, so it returns false unless the store has the key; for text, out needs room for high
// bytes.
bool prefGetByIndex(int index, void* out, bool fromStore)
{
    const PrefKey* k = row(index);
    if (!k || !out)
        return false;
    bool found = false;
    if (fromStore) {
        switch (k->type) {
        case PREF_TYPE_BOOL: {
            bool b;
            // Found into a real bool and written as one byte, since out may be a wider variable
            // whose upper bytes stay as they are.
            if ((found = g_store->FindBool(k->key, &b) == Trel::TREL_OK))
                *static_cast<uint8_t*>(out) = b;
            break;
        }
        case PREF_TYPE_FLOAT: found = g_store->FindFloat(k->key, static_cast<float*>(out)) == Trel::TREL_OK; break;
        case PREF_TYPE_DOUBLE: found = g_store->FindDouble(k->key, static_cast<double*>(out)) == Trel::TREL_OK; break;
        case PREF_TYPE_STRING: {
            const char* s;
            if ((found = g_store->FindString(k->key, &s) == Trel::TREL_OK))
                copyText(static_cast<char*>(out), s, k->high);
            break;
        }
        default: found = g_store->FindLong(k->key, static_cast<int32_t*>(out)) == Trel::TREL_OK; break;
        }
    }
    if (!k->bound)
        return found;
    if (found)
        return true;
    if (out != k->bound)
        copyValue(*k, out, k->bound);
    return true;
}

const char* prefNameByIndex(int index)
{
    const PrefKey* k = row(index);
    return k ? k->key : nullptr;
}

char* prefNamePtr(int index) { return row(index) ? prefKeys[index].key : nullptr; }

int prefFindIndex(const char* key)
{
    // Without a store the answer is -1 even for known keys, though the search reads only the
    // table.
    if (!g_store || !key)
        return -1;
    for (int i = 0; i < PREF_KEY_COUNT; ++i)
        if (sameKey(prefKeys[i].key, key))
            return i;
    return -1;
}

// Sets by key leave the bound variables, the hook and the restart flag alone; only the observer
// hears of them.
bool prefSetBool(const char* key, bool value) { return storeBool(key, value); }
bool prefSetInt(const char* key, int32_t value) { return storeLong(key, value); }
bool prefSetIntFromScript(const char* key, int32_t value) { return storeLong(key, value); }
bool prefSetFloat(const char* key, float value) { return storeFloat(key, value); }
bool prefSetDouble(const char* key, double value) { return storeDouble(key, value); }
bool prefSetString(const char* key, const char* text) { return storeString(key, text); }

bool prefRemove(const char* key)
{
    if (!g_store)
        return false;
    // A null key empties the whole store, so a caller must not pass on a null from prefNameByIndex
    // unchecked.
    if (!key) {
        g_store->MakeEmpty();
        changed(nullptr);
        return true;
    }
    const bool removed = g_store->RemoveName(key) == Trel::TREL_OK;
    changed(key);
    return removed;
}

bool prefFindBool(const char* key, bool* out) { return g_store && key && g_store->FindBool(key, out) == Trel::TREL_OK; }
bool prefFindInt(const char* key, int32_t* out) { return prefFindLong(key, out); }
bool prefFindLong(const char* key, int32_t* out) { return g_store && key && g_store->FindLong(key, out) == Trel::TREL_OK; }
bool prefFindFloat(const char* key, float* out) { return g_store && key && g_store->FindFloat(key, out) == Trel::TREL_OK; }
bool prefFindDouble(const char* key, double* out)
{
    return g_store && key && g_store->FindDouble(key, out) == Trel::TREL_OK;
}
bool prefFindString(const char* key, const char** out)
{
    return g_store && key && g_store->FindString(key, out) == Trel::TREL_OK;
}

// def doubles as the output, so without a store or key the find never writes and the caller's
// value comes back.
bool prefGetBool(const char* key, bool def)
{
    prefFindBool(key, &def);
    return def;
}

int32_t prefGetInt(const char* key, int32_t def)
{
    prefFindLong(key, &def);
    return def;
}

float prefGetFloat(const char* key, float def)
{
    prefFindFloat(key, &def);
    return def;
}

const char* prefGetString(const char* key, const char* def)
{
    prefFindString(key, &def);
    return def;
}
