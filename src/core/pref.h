#pragma once
// Preferences: the preference document "zararu.xml" in the user folder, held in memory as one
// typed message (the store), and the key table that binds well-known keys to program
// variables.
//
// The store exists from the first prefLoad to prefKill; row and key operations fail (false,
// null or -1) while it doesn't. Main thread only.
#include <cstdint>
#include <string>

#include "core/pref_keys.h"

namespace Trel {
class Message;
}

enum : int32_t {
    PREF_TYPE_BOOL = 0,
    PREF_TYPE_INT1 = 1,
    PREF_TYPE_INT2 = 2,
    PREF_TYPE_INT3 = 3,
    PREF_TYPE_FLOAT = 4,
    PREF_TYPE_DOUBLE = 5,
    PREF_TYPE_STRING = 6,
};

// One row of the key table. `low`, `flag` and `reserved` are carried, not read; `high` is a
// string row's capacity. The defaults are the variable's value before the document is read.
struct PrefKey {
    char key[40];
    void* bound; // the variable, or null
    int32_t type;
    int32_t live;
    int32_t low;
    int32_t high;
    int32_t flag;
    int32_t reserved;
    double defaultNumber;    // numeric rows
    const char* defaultText; // string rows
};

constexpr int PREF_KEY_COUNT = 109;
extern PrefKey prefKeys[PREF_KEY_COUNT];

// Rows that code refers to by index.
enum : int {
    PREF_ROW_AUTOLEADER = 1,
    PREF_ROW_AWSHIGH = 3,
    PREF_ROW_AWSLOW = 4,
    PREF_ROW_ISRECRUITING = 33,
    PREF_ROW_LANGUAGE = 34,
    PREF_ROW_USENETCODE = 48,
    PREF_ROW_NORMALMAPS = 51,
    PREF_ROW_PPONOK = 53,
    PREF_ROW_PPOOK = 54,
    PREF_ROW_SETDECAL = 61,
    PREF_ROW_SHADOWRECEIVERS = 62,
    PREF_ROW_SHADOWSIZESELECT = 63,
    PREF_ROW_BSPECULAR = 89,
    PREF_ROW_VISPLAYERLIMIT = 95,
    PREF_ROW_VOLUMEMULTIPLIER = 102,
    PREF_ROW_CRASHREPORTINGOPTION = 106,
};

// The bound variables: bools and integers are int32_t, strings char arrays of the row's
// capacity.
#define PREF_CTYPE_0 int32_t
#define PREF_CTYPE_1 int32_t
#define PREF_CTYPE_2 int32_t
#define PREF_CTYPE_3 int32_t
#define PREF_CTYPE_4 float
#define PREF_CTYPE_5 double
#define PREF_DECLARE_0(name, high) extern PREF_CTYPE_0 name;
#define PREF_DECLARE_1(name, high) extern PREF_CTYPE_1 name;
#define PREF_DECLARE_2(name, high) extern PREF_CTYPE_2 name;
#define PREF_DECLARE_3(name, high) extern PREF_CTYPE_3 name;
#define PREF_DECLARE_4(name, high) extern PREF_CTYPE_4 name;
#define PREF_DECLARE_5(name, high) extern PREF_CTYPE_5 name;
#define PREF_DECLARE_6(name, high) extern char name[high];
#define PREF_DECLARE_BOUND(index, key, type, live, name, low, high, flag, def) PREF_DECLARE_##type(name, high)
#define PREF_DECLARE_NONE(...)
PREF_KEY_TABLE(PREF_DECLARE_BOUND, PREF_DECLARE_NONE)
#undef PREF_DECLARE_BOUND
#undef PREF_DECLARE_NONE

// The interface's hooks: setDefaults runs at each load before stored values are copied,
// applyChange after a row changes (every row at load, live rows on set). Either may be null.
void prefSetInterfaceHooks(void (*setDefaults)(), void (*applyChange)(int row));

// Whole document. prefLoad: loads the document (a broken one is kept aside as
// "zararu.xml.broken-<stamp>" and the backup taken instead), runs the defaults step, copies
// stored values into the bound variables and runs every row's change hook; true.
bool prefLoad();
// Turns the old map-filter keys stored as Long into Bool; true.
bool prefUpdateDefaults();
// Writes the store unless there is none or saving is suppressed: to a temporary file renamed
// over the document, the previous document kept as "zararu.xml.bak". False when nothing was
// written; the document on disk is then unchanged.
bool prefSave();
void prefKill();
// Test hook: prefKill and every flag back to its start. Not for program code.
void prefResetForTest();
// Once per process, after the GL context exists: the change hooks of the display rows.
void prefApplyAfterWindow();
// The restart-pending flag, cleared by reading it.
bool prefTakeRestartFlag();
// The document's full path (the user folder + "/zararu.xml").
std::string prefFilePath();
// The store itself, for the interface's preference hooks; null before the first load. Whoever
// writes it directly calls prefStoreChanged afterwards.
Trel::Message* prefStore();
// Called on the main thread after every change of the store: with the key written or removed,
// or null when any key may have changed (a load, the store emptied or gone). Null: none.
void prefSetStoreObserver(void (*observer)(const char* key));
void prefStoreChanged();
bool prefIsLoading();
// After a save made for a restart: no later save overwrites that document during the run.
void prefSuppressSave();

// Row operations (index 0 to 108). The value and out pointers point at the row's type: one
// byte for bool, int32_t for integers, float, double, or char text (out: a buffer of the
// row's capacity).
bool prefSetByIndex(int index, const void* value, bool apply);
bool prefGetByIndex(int index, void* out, bool fromStore);
const char* prefNameByIndex(int index);
char* prefNamePtr(int index);
int prefFindIndex(const char* key); // without regard to case; -1 when unknown

// Key operations on any key. Sets store the key with the given type, replacing a value of
// another type; finds write out only when the key is held with that type.
bool prefSetBool(const char* key, bool value);
bool prefSetInt(const char* key, int32_t value);
bool prefSetIntFromScript(const char* key, int32_t value);
bool prefSetFloat(const char* key, float value);
bool prefSetDouble(const char* key, double value);
bool prefSetString(const char* key, const char* text);
// Removes the key; with a null key empties the whole store.
bool prefRemove(const char* key);
bool prefFindBool(const char* key, bool* out);
bool prefFindInt(const char* key, int32_t* out);
bool prefFindLong(const char* key, int32_t* out);
bool prefFindFloat(const char* key, float* out);
bool prefFindDouble(const char* key, double* out);
bool prefFindString(const char* key, const char** out); // the store's own text
bool prefGetBool(const char* key, bool def);
int32_t prefGetInt(const char* key, int32_t def);
float prefGetFloat(const char* key, float def);
const char* prefGetString(const char* key, const char* def);
