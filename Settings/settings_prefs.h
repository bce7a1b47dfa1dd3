#pragma once
// What the settings program keeps: the preference store, the game's preferences document
// "zararu.xml" it reads and rewrites, the older "zararu.cfg", the installation registry values
// and the per-language dialog texts. Single-threaded, like the whole program.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

// One preference. `text` is what the document stores; `value` the typed form, as last set.
struct PreferenceEntry {
    std::string name;
    std::string type; // "bool", "long", "string", "float", "double" or whatever a document declared
    union {
        bool b;
        int32_t l;
        float f;
        double d;
    } value{};
    std::u16string text;
    // As read from the document, while nothing has set the entry since: written back
    // unchanged, so what the program doesn't own keeps its type and text byte for byte.
    bool keepRead = false;
    std::string readElement; // "value" or "scalar"
    std::string readType;
    std::string readText;    // UTF-8, as in the document
    // The element it was last read from, in the store's loaded document; null for an entry
    // the document didn't hold. The writer edits that element rather than making a new one.
    _xmlNode* node = nullptr;
};

// Name -> entry, in insertion order. Inserting a name that exists keeps the existing entry.
class PreferenceStore {
public:
    PreferenceStore() = default;
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    PreferenceEntry* find(std::string_view name);
    const PreferenceEntry* find(std::string_view name) const;
    // False when the name is already there (the new entry is dropped).
    bool insert(PreferenceEntry entry);
    // The entry's text read as a decimal number (so a document's other type still counts);
    // `missing` when there is no entry.
    int32_t number(std::string_view name, int32_t missing) const;
    // The entry's text; empty when there is none.
    std::u16string textOf(std::string_view name) const;
    // Sets value and text by type; an entry that doesn't exist is created with that type.
    void setBool(std::string_view name, bool v);
    void setLong(std::string_view name, int32_t v);
    void setFloat(std::string_view name, float v);
    void setDouble(std::string_view name, double v);
    void setString(std::string_view name, const std::u16string& v);
    // Keeps a document element the store has no entry form for (nested messages), so a
    // rewrite carries it over: the element itself when it is in the loaded document, else a copy.
    void keepElement(const _xmlNode* element);
    // Takes ownership of a parsed document whose elements the store then reads and keeps.
    void adopt(_xmlDoc* doc);
    // The loaded document when exactly one was adopted and every kept element is in it, else
    // null. The writer edits it in place.
    _xmlDoc* document() const { return docs_.size() == 1 && copies_.empty() ? docs_[0] : nullptr; }
    bool adopted(const _xmlDoc* doc) const;
    void clear();

    const std::vector<PreferenceEntry>& entries() const { return entries_; }
    const std::vector<_xmlNode*>& keptElements() const { return kept_; }

    int32_t what = 0;
    std::u16string whatText = u"0";

private:
    PreferenceEntry& entryFor(std::string_view name, const char* type);
    std::vector<PreferenceEntry> entries_;
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> index_;
    std::vector<_xmlNode*> kept_;
    std::vector<_xmlNode*> copies_; // the kept elements the store owns (from no adopted document)
    std::vector<_xmlDoc*> docs_;
};

constexpr int SETTINGS_LANGUAGE_COUNT = 7;
// Folder names under "loc/", by language index (0 English ... 6 Russian).
extern const char* const settingsLanguageFolders[SETTINGS_LANGUAGE_COUNT];

// Entity name -> text, one table per language.
using LanguageTextTable = std::map<std::string, std::u16string, std::less<>>;
extern LanguageTextTable settingsTexts[SETTINGS_LANGUAGE_COUNT];

// The entity's text in that language, or "#######" when the table lacks it (or the index is
// outside 0..6).
std::u16string settingsLookupText(int language, std::string_view entity);
// Fills one language's table from a DTD file of general entities; a missing or malformed file
// leaves it empty. External entities are skipped and never loaded.
void settingsLoadLanguageFile(int language, const std::string& path);
// All seven, from "<dataFolder>/loc/<language>/settings.dtd".
void settingsLoadLanguages(const std::string& dataFolder);

// The installation registry (HKLM "SOFTWARE\Quillon\apps\appid1\instance1"): a value's text,
// empty when missing or longer than 127 characters.
std::u16string settingsReadInstallValue(const char* name);
// 5 when "Region" is exactly "china", else 0.
int settingsReadRegion();
// Language index of a locale name such as "de_DE.UTF-8" (0 for English and anything unknown).
int settingsLocaleLanguage(const char* locale);
// The user's locale (LC_ALL, LC_MESSAGES, LANG) as a language index.
int settingsUserLanguage();

// The preferences folder: the documents folder plus the registry's "Version" when that is one
// plain folder name, else "MorvZoduve". Empty when there is no documents folder: then nothing
// is read from or written to any folder.
std::string settingsPreferencesFolder();

// The seven built-in defaults; `what` becomes 0.
void settingsApplyDefaults(PreferenceStore& store);
// Loads a document: true when the file held an element. A root other than "message" counts as
// loaded but gives nothing.
bool settingsLoadDocument(PreferenceStore& store, const std::string& path);
// Merges the "value" and "scalar" elements from `first` on; keeps copies of nested messages.
void settingsReadPreferences(PreferenceStore& store, _xmlNode* first);

// A row of the older configuration file's key table. Codes: 0, 8, 9 long; 1 float; 2, 3
// string; 10 bool; 4 to 7 ignored.
struct OldConfigKey {
    const char* name;
    int type;
};
constexpr int OLD_CONFIG_KEY_COUNT = 71;
extern const OldConfigKey OldConfigKeyTable[OLD_CONFIG_KEY_COUNT];
// Adds "app.<key>" for each line whose key begins a row's name; never replaces an entry.
void settingsImportOldConfig(PreferenceStore& store, FILE* file);

// Defaults, then "zararu.xml" in the folder, else in its "DATA" sub-folder, else "zararu.cfg"
// from the working directory; then the region rule.
void settingsLoadPreferences(PreferenceStore& store, const std::string& prefsFolder);

// Writes the store as "zararu.xml" in the folder: to a temporary file, synced, then renamed
// over the old one, which is kept as "zararu.xml.bak". False with *error set when nothing was
// replaced; the old document is then untouched. The store's loaded document is brought up to
// date in place and saved (a document with a DTD or namespaced root is rebuilt instead); the
// bytes are the same either way.
bool settingsWritePreferences(const PreferenceStore& store, const std::string& prefsFolder, std::string* error);

// UTF-8 to UTF-16; text that isn't well-formed UTF-8 (or needs more than 8191 units) is taken
// one byte per character instead, cut at 8191.
std::u16string settingsUtf8ToWide(std::string_view text);
// UTF-16 to UTF-8, at most 8191 bytes, cut before a character that wouldn't fit. An unpaired
// surrogate is encoded as its own value; a high surrogate at the very end ends the text.
std::string settingsWideToUtf8(std::u16string_view text);
