/*
 * Loads the language texts and preferences into memory and writes the preferences back as an XML
 * document. settingsLoadPreferences puts defaults in the store, then lays a document over them or,
 * when none loads, adds entries from an old plain-text configuration. The store takes ownership of
 * a loaded "message" document, and its entries and kept elements point into that tree, so those
 * pointers hold only until clear. settingsWritePreferences edits the tree in place when it can,
 * builds a new one otherwise, and replaces the file through a temporary one. Texts are UTF-16 in
 * the store and UTF-8 in the documents, converted by the two functions at the end.
 */
#include "settings_prefs.h"

#include "core/appdirs.h"
#include "core/str.h"
#include "platform/plat_display.h"
#include "platform/plat_file.h"
#include "platform/plat_registry.h"
#include "platform/plat_utf.h"
#include "trel/filecallbacks.h"
#include "trel/xmlinput.h"

#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <system_error>

namespace fs = std::filesystem;

// The position here is the language number used throughout: it picks the table in settingsTexts,
// settingsLocaleLanguage returns it, and the fixed 5 in the region checks is "chinese". Reordering
// the list means changing all of these.
const char* const settingsLanguageFolders[SETTINGS_LANGUAGE_COUNT] = {"english", "italian", "french", "german",
                                                                      "spanish", "chinese", "russian"};
// One table per language, from entity name to text, filled by settingsLoadLanguageFile.
LanguageTextTable settingsTexts[SETTINGS_LANGUAGE_COUNT];

// The number selects the conversion in settingsImportOldConfig: 0, 8 and 9 are long, 1 float, 2
// and 3 string, 10 bool. Row order matters, because the first row that begins with the key wins:
// "sound" has to stand before "soundhighquality", or it would be read as a bool.
const OldConfigKey OldConfigKeyTable[OLD_CONFIG_KEY_COUNT] = {
    {"shademode", 3},           {"bdithering", 10},         {"bspecular", 10},
    {"texturereduction", 10},   {"sound", 2},               {"bsoundenable", 10},
    {"b3dsoundenable", 10},     {"video", 2},               {"resolution", 2},
    {"bnoframerunahead", 10},   {"enablevsync", 10},        {"gammared", 1},
    {"gammagreen", 1},          {"gammablue", 1},           {"bshowinfo", 10},
    {"shadowsizeselect", 8},    {"volumemultiplier", 1},    {"musicmultiplier", 1},
    {"hudvisible", 0},          {"fogscaleselector", 0},    {"maxnumbersounds", 0},
    {"suppressmuzzlesmoke", 10}, {"suppressmuzzlelight", 10}, {"suppresstracersmoke", 10},
    {"lodfieldofview", 10},     {"lodlimitperframe", 10},   {"bcursorenabled", 10},
    {"friendlycolor", 0},       {"enemycolor", 0},          {"squadcolor", 0},
    {"missioncolor", 0},        {"missionleadercolor", 0},  {"language", 0},
    {"ambientlevel", 0},        {"radialclutter", 10},      {"radialdensity", 1},
    {"radialradius", 1},        {"visplayerlimit", 0},      {"fsaasamples", 9},
    {"fsaahighquality", 10},    {"soundhighquality", 10},   {"soundforcestereo", 10},
    {"soundconvertonload", 10}, {"capturealldisplays", 10}, {"enableh2oshaders", 10},
    {"postrenderfilter", 10},   {"grassshader", 10},        {"normalmaps", 10},
    {"waterreflections", 10},   {"reflectionupdate", 0},    {"wantmessagealert", 10},
    {"usenetworkroute", 0},     {"wantsse2", 10},           {"noobcolor", 0},
    {"voice_local", 10},        {"voice_mission", 10},
    // The last fifteen rows are empty and never match.
    {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0},
    {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0},
};

namespace {

// Limits both conversions: UTF-16 units in settingsUtf8ToWide, bytes in settingsWideToUtf8.
constexpr size_t kMaxText = 8191;
constexpr char kDocumentName[] = "zararu.xml";
constexpr char kInstallKey[] = "SOFTWARE\\Quillon\\apps\\appid1\\instance1";
constexpr char kClientFolder[] = "MorvZoduve";

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

std::u16string widen(const std::string& s) { return settingsUtf8ToWide(s); }

std::u16string printed(const char* fmt, double v)
{
    // The longest "%f" output of a finite double has 309 digits before the point, six after it,
    // the point and a sign: 317 characters, so 512 hold it.
    char buf[512];
    snprintf(buf, sizeof buf, fmt, v);
    return widen(buf);
}

std::u16string printedLong(int32_t v) { return widen(std::to_string(v)); }

// C atol rules, narrowed to the 32 bits the document's "long" holds.
int32_t atol32(const char* s) { return int32_t(strtoll(s, nullptr, 10)); }

// ---- input handlers: the files the program names, read raw ----

struct InputFile {
    // Owned by this struct; inputClose closes it and deletes the struct.
    FILE* file;
    bool skipToMarkup; // drop everything before the first '<' (a byte-order mark, say)
};

void* inputOpen(const char* name)
{
    if (!name)
        return nullptr;
    std::string_view in(name);
    // "file:///C:/x" names "C:/x" there; here the third slash begins the path.
    if (in.substr(0, 8) == "file:///")
        in.remove_prefix(7);
    std::string path;
    for (size_t i = 0; i < in.size(); ++i) {
        int hi, lo;
        // A '%' without two hex digits after it is taken as it stands.
        if (in[i] == '%' && i + 2 < in.size() && (hi = strHexValue(in[i + 1])) >= 0 && (lo = strHexValue(in[i + 2])) >= 0) {
            path += char(hi * 16 + lo);
            i += 2;
        } else {
            path += in[i];
        }
    }
    // The limit applies to the decoded path; a longer one counts as a failed open.
    if (path.size() > 260)
        return nullptr;
    FILE* f = fopen(path.c_str(), "rbe");
    return f ? new InputFile{f, true} : nullptr;
}

// Returns the number of bytes delivered, 0 at the end of the file and -1 on a read error.
int64_t inputRead(void* handle, void* buffer, int64_t count)
{
    auto* in = static_cast<InputFile*>(handle);
    // A block without any '<' is read over rather than returned as 0 bytes, which the parser would
    // take for the end of the file.
    for (;;) {
        size_t n = fread(buffer, 1, size_t(count), in->file);
        if (n == 0)
            return ferror(in->file) ? -1 : 0;
        if (!in->skipToMarkup)
            return int64_t(n);
        auto* bytes = static_cast<char*>(buffer);
        void* lt = memchr(bytes, '<', n);
        if (!lt)
            continue; // all of it comes before the markup
        // With a three-byte mark before "<?xml" in a block of 100 bytes, drop is 3 and 97 bytes
        // are returned. Later reads pass unchanged once the flag is off.
        size_t drop = size_t(static_cast<char*>(lt) - bytes);
        memmove(bytes, bytes + drop, n - drop);
        in->skipToMarkup = false;
        return int64_t(n - drop);
    }
}

int inputClose(void* handle)
{
    auto* in = static_cast<InputFile*>(handle);
    int rc = fclose(in->file);
    delete in;
    return rc == 0 ? 0 : -1;
}

// These files are only read from start to end, so opening for writing, writing and seeking report
// failure and the size is given as 0.
void* inputOpenWrite(const char*) { return nullptr; }
int64_t inputWrite(void*, const void*, int64_t) { return -1; }
int64_t inputSize(const char*) { return 0; }
int64_t inputSeek(void*, int64_t) { return -1; }

// Filled by position, so the order must follow the members of Trel::FileCallbacks.
const Trel::FileCallbacks kInputFiles = {inputOpen, inputOpenWrite, inputRead, inputWrite,
                                         inputClose, inputSize, inputSeek};

// ---- the store ----

void addEntity(void* payload, void* data, const xmlChar*)
{
    auto* entity = static_cast<xmlEntityPtr>(payload);
    auto* table = static_cast<LanguageTextTable*>(data);
    // Parameter entities and external ones are passed over; only entities with their text in the
    // DTD itself become entries.
    if (!entity || entity->etype != XML_INTERNAL_GENERAL_ENTITY || !entity->name)
        return;
    // widen makes a copy, so the table doesn't depend on the DTD, which is freed after the scan.
    // An entity without content gives an empty text.
    table->emplace(C(entity->name), widen(entity->content ? C(entity->content) : ""));
}

// Writes `bytes` as `path` without ever leaving a half-written document in its place.
bool replaceFile(const std::string& path, const std::string& bytes, std::string* error)
{
    // Next to the target, so the rename stays within one folder and needs no copying.
    const std::string temp = path + ".tmp";
    int fd = platFileCreate(temp.c_str());
    if (fd < 0) {
        *error = "could not create " + temp;
        return false;
    }
    // The bytes are synced before the rename, so the document's name never moves to contents that
    // have not been flushed. A short write counts as a failure.
    bool ok = platFileWrite(fd, bytes.data(), bytes.size()) == int64_t(bytes.size()) && platFileSync(fd);
    platFileClose(fd);
    std::error_code ec;
    if (!ok) {
        fs::remove(temp, ec);
        *error = "could not write " + temp;
        return false;
    }
    // The old document becomes the backup: a second name for it where the file system allows,
    // else a copy.
    if (fs::is_regular_file(path, ec)) {
        const std::string backup = path + ".bak";
        // create_hard_link fails if the name exists, so the former backup goes first. After the
        // rename below, the link still names the old contents.
        fs::remove(backup, ec);
        fs::create_hard_link(path, backup, ec);
        if (ec)
            fs::copy_file(path, backup, fs::copy_options::overwrite_existing, ec);
    }
    // On POSIX systems the rename replaces the target in one step, so a reader finds the old
    // document or the new one. It sets ec afresh, so a backup that failed doesn't stop the save.
    fs::rename(temp, path, ec);
    if (ec) {
        *error = "could not replace " + path + ": " + ec.message();
        // The message is built before this call because it overwrites ec.
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace

// ---- PreferenceStore ----

PreferenceStore::~PreferenceStore() { clear(); }

// The index holds positions, which stay right because insert adds at the end and clear drops
// everything together. Treat the returned pointer as good only until the next insert.
PreferenceEntry* PreferenceStore::find(std::string_view name)
{
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

const PreferenceEntry* PreferenceStore::find(std::string_view name) const
{
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

// Parses the entry's text whatever its type: "12abc" gives 12 and "true" gives 0. `missing` is
// returned only when there is no entry, not when the text is no number.
int32_t PreferenceStore::number(std::string_view name, int32_t missing) const
{
    const PreferenceEntry* e = find(name);
    return e ? atol32(settingsWideToUtf8(e->text).c_str()) : missing;
}

std::u16string PreferenceStore::textOf(std::string_view name) const
{
    const PreferenceEntry* e = find(name);
    return e ? e->text : std::u16string();
}

// The first entry of a name wins; a second one is refused and changes nothing.
bool PreferenceStore::insert(PreferenceEntry entry)
{
    if (index_.find(entry.name) != index_.end())
        return false;
    // The index copies the name and takes the coming position, size(), before the push moves the
    // entry away.
    index_.emplace(entry.name, entries_.size());
    entries_.push_back(std::move(entry));
    return true;
}

// Gives the setters an entry to fill, made if missing. Clearing keepRead makes the writer use the
// typed form in place of the one read, while the entry's node stays, so its element is reused.
PreferenceEntry& PreferenceStore::entryFor(std::string_view name, const char* type)
{
    PreferenceEntry* e = find(name);
    if (!e) {
        PreferenceEntry fresh;
        fresh.name = std::string(name);
        insert(std::move(fresh));
        // insert moved `fresh` into the store, so the entry is looked up again.
        e = find(name);
    }
    e->type = type;
    e->keepRead = false;
    return *e;
}

// The setters keep value and text in step, because number and the writer use the text alone.
void PreferenceStore::setBool(std::string_view name, bool v)
{
    PreferenceEntry& e = entryFor(name, "bool");
    e.value.b = v;
    e.text = v ? u"true" : u"false";
}

void PreferenceStore::setLong(std::string_view name, int32_t v)
{
    PreferenceEntry& e = entryFor(name, "long");
    e.value.l = v;
    e.text = printedLong(v);
}

void PreferenceStore::setFloat(std::string_view name, float v)
{
    PreferenceEntry& e = entryFor(name, "float");
    e.value.f = v;
    // "%f" fixes six decimals, so 0.1f is stored as "0.100000".
    e.text = printed("%f", double(v));
}

void PreferenceStore::setDouble(std::string_view name, double v)
{
    PreferenceEntry& e = entryFor(name, "double");
    e.value.d = v;
    e.text = printed("%f", v);
}

void PreferenceStore::setString(std::string_view name, const std::u16string& v)
{
    entryFor(name, "string").text = v;
}

// An element of an adopted document is only pointed to. Any other is copied with its children, and
// the copy is also listed in copies_, so that clear frees exactly what the store made.
void PreferenceStore::keepElement(const _xmlNode* element)
{
    auto* node = const_cast<xmlNodePtr>(element);
    if (adopted(node->doc)) {
        kept_.push_back(node);
    } else if (xmlNodePtr copy = xmlDocCopyNode(node, nullptr, 1)) {
        kept_.push_back(copy);
        copies_.push_back(copy);
    }
}

// The store owns the document from here on and frees it in clear. A document already adopted is
// not added twice, or it would be freed twice.
void PreferenceStore::adopt(_xmlDoc* doc)
{
    if (doc && !adopted(doc))
        docs_.push_back(doc);
}

bool PreferenceStore::adopted(const _xmlDoc* doc) const
{
    for (const xmlDoc* d : docs_)
        if (d == doc)
            return true;
    return false;
}

// Entries and kept elements go first, since they point into the trees freed after them. The copies
// belong to no document and so need freeing one by one.
void PreferenceStore::clear()
{
    entries_.clear();
    index_.clear();
    kept_.clear();
    for (xmlNodePtr n : copies_)
        xmlFreeNode(n);
    copies_.clear();
    for (xmlDocPtr d : docs_)
        xmlFreeDoc(d);
    docs_.clear();
    what = 0;
    whatText = u"0";
}

// ---- texts ----

std::u16string settingsLookupText(int language, std::string_view entity)
{
    // An unknown language or name gives the marker text below, so a missing text is visible in the
    // window.
    if (language >= 0 && language < SETTINGS_LANGUAGE_COUNT) {
        auto it = settingsTexts[language].find(entity);
        if (it != settingsTexts[language].end())
            return it->second;
    }
    return u"#######";
}

void settingsLoadLanguageFile(int language, const std::string& path)
{
    if (language < 0 || language >= SETTINGS_LANGUAGE_COUNT)
        return;
    LanguageTextTable& table = settingsTexts[language];
    // Emptied before reading, so a file that fails to load leaves no texts from an earlier load
    // behind.
    table.clear();
    xmlDtdPtr dtd = Trel::XmlReadDtd(path.c_str(), &kInputFiles);
    if (!dtd)
        return;
    // libxml2 keeps the first declaration of a name and ignores later ones.
    if (dtd->entities)
        xmlHashScan(static_cast<xmlHashTablePtr>(dtd->entities), addEntity, &table);
    xmlFreeDtd(dtd);
}

void settingsLoadLanguages(const std::string& dataFolder)
{
    // Language 2, for example, is read from dataFolder + "/loc/french/settings.dtd". A missing
    // file leaves only that language's table empty.
    for (int i = 0; i < SETTINGS_LANGUAGE_COUNT; ++i)
        settingsLoadLanguageFile(i, dataFolder + "/loc/" + settingsLanguageFolders[i] + "/settings.dtd");
}

// ---- registry, locale, folders ----

std::u16string settingsReadInstallValue(const char* name)
{
    std::u16string v;
    // A value longer than 127 units is treated like a missing one and gives an empty text.
    if (!platRegReadString(PlatRegRoot::LocalMachine, kInstallKey, name, v) || v.size() > 127)
        return {};
    return v;
}

int settingsReadRegion() { return settingsReadInstallValue("Region") == u"china" ? 5 : 0; }

// Goes from code to English name to language number: "fr_CA.UTF-8" is cut to "fr", becomes
// "French", stands at 1 in kIndexed and returns 2.
int settingsLocaleLanguage(const char* locale)
{
    // The language part of "ll_CC.encoding@modifier", named as the system names it in English.
    static const struct {
        const char* code;
        const char* english;
    } kNames[] = {{"en", "English"}, {"it", "Italian"}, {"fr", "French"},  {"de", "German"},
                  {"es", "Spanish"}, {"zh", "Chinese"}, {"ru", "Russian"}, {"pt", "Portuguese"}};
    // Starts at language 1, hence the i + 1 below. "English" and "Portuguese" are not in it and so
    // end as 0.
    static const char* const kIndexed[] = {"Italian", "French", "German", "Spanish", "Chinese", "Russian"};
    if (!locale)
        return 0;
    std::string code(locale, strcspn(locale, "_.@"));
    const char* english = nullptr;
    for (const auto& n : kNames)
        if (strcasecmp(code.c_str(), n.code) == 0)
            english = n.english;
    if (!english)
        return 0;
    for (int i = 0; i < 6; ++i)
        if (strcasecmp(english, kIndexed[i]) == 0)
            return i + 1;
    return 0;
}

// The first variable that is set and not empty decides, even if its language has no texts: LC_ALL
// "pt_BR" with LANG "fr_FR" gives 0.
int settingsUserLanguage()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = getenv(var); v && *v)
            return settingsLocaleLanguage(v);
    return 0;
}

std::string settingsPreferencesFolder()
{
    std::string name = settingsWideToUtf8(settingsReadInstallValue("Version"));
    // The product title names one folder inside the documents folder, never a way out of it.
    bool plain = !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
    // An absent, unusable or "Harrowfield" value falls back to the fixed folder name.
    if (!plain || name == "Harrowfield")
        name = kClientFolder;
    std::string docs = appGetDocumentsFolder();
    // An empty result means there is no folder; loading then skips the documents and writing
    // reports an error.
    return docs.empty() ? std::string() : docs + "/" + name;
}

// ---- loading ----

void settingsApplyDefaults(PreferenceStore& store)
{
    // insert refuses names already present, so defaults never replace an entry that is in the
    // store.
    auto add = [&](const char* name, const char* type, auto set) {
        PreferenceEntry e;
        e.name = name;
        e.type = type;
        set(e);
        store.insert(std::move(e));
    };
    PlatDisplayDevice primary{};
    PlatDisplayMode mode{};
    // Without a usable display the mode is zeroed and the resolution below becomes "0x0x32". A
    // 1920 by 1080 screen gives "1920x1080x32".
    if (!platEnumDisplayDevice(0, &primary) || !platDisplayCurrentMode(primary.name, &mode))
        mode = {};
    char resolution[64];
    snprintf(resolution, sizeof resolution, "%dx%dx%d", mode.width, mode.height, 32);
    // The installed region takes precedence over the user's locale.
    int language = settingsReadRegion() == 5 ? 5 : settingsUserLanguage();

    add("config.authoritative", "bool", [](PreferenceEntry& e) { e.value.b = true; e.text = u"true"; });
    // Language 0's text is used whatever the chosen language, and its table has to be loaded by
    // now or the marker text is stored.
    add("app.video", "string", [](PreferenceEntry& e) { e.text = settingsLookupText(0, "settings.video.primary"); });
    add("app.resolution", "string", [&](PreferenceEntry& e) { e.text = widen(resolution); });
    add("app.language", "long", [&](PreferenceEntry& e) { e.value.l = language; e.text = printedLong(language); });
    add("app.usenetworkroute", "long", [](PreferenceEntry& e) { e.value.l = 0; e.text = u"0"; });
    add("app.sound", "string", [](PreferenceEntry& e) { e.text = settingsLookupText(0, "settings.sound.primary"); });
    add("app.wantsse2", "bool", [](PreferenceEntry& e) { e.value.b = true; e.text = u"true"; });
    store.what = 0;
    store.whatText = u"0";
}

namespace {

// An attribute's text as xmlGetProp gives it, without a copy when it is one plain text node.
// Null when the element has no such attribute.
struct Attribute {
    // Points into the tree or at `owned`, so it must not be used after this object ends or the
    // attribute changes.
    const char* text = nullptr;
    xmlChar* owned = nullptr;
    Attribute(xmlNodePtr node, const char* name)
    {
        for (xmlAttrPtr a = node->properties; a; a = a->next) {
            if (strcmp(C(a->name), name) != 0)
                continue;
            // A present but empty attribute gives "", which keeps it apart from a missing one.
            if (!a->children) {
                text = "";
                return;
            }
            if (a->children->type == XML_TEXT_NODE && !a->children->next && a->children->content) {
                text = C(a->children->content);
                return;
            }
            // The attribute is there but is more than one text node, so libxml2 puts its value
            // together below.
            break;
        }
        owned = xmlGetProp(node, X(name)); // references and declared defaults
        text = C(owned);
    }
    ~Attribute() { xmlFree(owned); }
    // A copy would free `owned` a second time.
    Attribute(const Attribute&) = delete;
    Attribute& operator=(const Attribute&) = delete;
};

} // namespace

// Adds or overwrites entries from a list of sibling elements. When a name occurs twice the later
// element wins, and its node replaces the earlier one, which editDocument then drops.
void settingsReadPreferences(PreferenceStore& store, _xmlNode* first)
{
    const bool adopted = first && store.adopted(first->doc);
    for (xmlNodePtr node = first; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const char* element = C(node->name);
        if (strcmp(element, "value") != 0 && strcmp(element, "scalar") != 0) {
            // Unknown elements are carried along to be written back. Comments and white space were
            // skipped above and are not.
            store.keepElement(node);
            continue;
        }
        Attribute name(node, "name");
        Attribute type(node, "type");
        Attribute value(node, "value");
        // An empty name is no name: nothing could find the entry.
        if (name.text && *name.text && type.text) {
            // An entry set by the defaults is overwritten here, which is how the document prevails
            // over them.
            PreferenceEntry* e = store.find(name.text);
            if (!e) {
                PreferenceEntry fresh;
                fresh.name = name.text;
                fresh.type = type.text;
                store.insert(std::move(fresh));
                e = store.find(name.text);
            }
            const char* t = type.text;
            const char* v = value.text ? value.text : "";
            if (strcmp(t, "bool") == 0) {
                // Only the exact word "true" counts; "1" or "True" gives false.
                e->value.b = strcmp(v, "true") == 0;
                e->text = e->value.b ? u"true" : u"false";
            } else if (strcmp(t, "long") == 0) {
                e->value.l = atol32(v);
                e->text = printedLong(e->value.l);
            } else if (strcmp(t, "string") == 0) {
                e->text = widen(v);
            } else if (strcmp(t, "float") == 0) {
                e->value.f = float(atof(v));
                e->text = printed("%f", double(e->value.f));
            } else if (strcmp(t, "double") == 0) {
                e->value.d = atof(v);
                e->text = printed("%f", e->value.d);
            }
            // Written back as it was declared, so the client reads the same type again.
            e->keepRead = true;
            e->readElement = element;
            e->readType = t;
            e->readText = v;
            // Kept only when the store owns the tree, since otherwise the element could be freed
            // while the entry still points to it. A null node makes the writer create a new
            // element.
            e->node = adopted ? node : nullptr;
        }
    }
}

// Returns whether a document with a root element was read, not whether it held preferences.
// Another root than "message" is discarded, yet the result is true, so the caller looks no
// further.
bool settingsLoadDocument(PreferenceStore& store, const std::string& path)
{
    xmlDocPtr doc = Trel::XmlReadFile(path.c_str(), &kInputFiles, XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return false;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!root) {
        xmlFreeDoc(doc);
        return false;
    }
    if (strcmp(C(root->name), "message") == 0) {
        if (xmlChar* what = xmlGetProp(root, X("what"))) {
            store.what = atol32(C(what));
            store.whatText = printedLong(store.what);
            xmlFree(what);
        }
        // Has to come before the reading: settingsReadPreferences and keepElement then see an
        // adopted document and point into it instead of copying.
        store.adopt(doc); // the writer edits this tree rather than building another
        settingsReadPreferences(store, root->children);
        // In this region the language is fixed, whatever the document says; setLong also makes the
        // writer use the new value.
        if (settingsReadRegion() == 5)
            store.setLong("app.language", 5);
        return true;
    }
    xmlFreeDoc(doc);
    return true;
}

void settingsImportOldConfig(PreferenceStore& store, FILE* file)
{
    char piece[79]; // 78 characters and the terminator
    // A longer line arrives in several pieces, and each is treated as a line of its own.
    while (fgets(piece, sizeof piece, file)) {
        std::string_view line(piece);
        size_t space = line.find(' ');
        // The key is limited to 63 characters. With no space in the line, `space` is npos and the
        // minimum is 63.
        std::string key(line.substr(0, std::min<size_t>(space, 63)));
        std::string value;
        if (space != std::string_view::npos) {
            // "gammared 1.5" gives the key "gammared" and the value "1.5"; the line break is cut
            // off and the value limited to 63 characters.
            std::string_view rest = line.substr(space + 1);
            rest = rest.substr(0, rest.find_first_of("\r\n"));
            value = std::string(rest.substr(0, 63));
        }
        if (key.empty())
            continue;
        // Compared over the key's length only, so a key may be the start of a row's name: "shadow"
        // takes its type from "shadowsizeselect" but is stored as "app.shadow".
        const OldConfigKey* row = nullptr;
        for (const OldConfigKey& r : OldConfigKeyTable)
            if (*r.name && strncmp(r.name, key.c_str(), key.size()) == 0) {
                row = &r;
                break;
            }
        if (!row)
            continue;
        PreferenceEntry e;
        e.name = "app." + key;
        switch (row->type) {
        case 0:
        case 8:
        case 9:
            e.type = "long";
            e.value.l = atol32(value.c_str());
            e.text = printedLong(e.value.l);
            break;
        case 1:
            e.type = "float";
            e.value.f = float(atof(value.c_str()));
            e.text = printed("%f", double(e.value.f));
            break;
        case 2:
        case 3:
            e.type = "string";
            e.text = widen(value);
            break;
        case 10:
            e.type = "bool";
            // Only the first four characters are compared, so text after "true" makes no
            // difference.
            e.value.b = value.compare(0, 4, "true") == 0;
            e.text = e.value.b ? u"true" : u"false";
            break;
        // This continues the while loop with the next line, so no entry is added for a type
        // without a case.
        default: continue;
        }
        // A name already in the store, the defaults included, keeps its value.
        store.insert(std::move(e));
    }
}

void settingsLoadPreferences(PreferenceStore& store, const std::string& prefsFolder)
{
    // Defaults go in first, so entries the document leaves out still have a value.
    settingsApplyDefaults(store);
    bool loaded = !prefsFolder.empty() && (settingsLoadDocument(store, prefsFolder + "/" + kDocumentName) ||
                                           settingsLoadDocument(store, prefsFolder + "/DATA/" + kDocumentName));
    if (loaded)
        return;
    // A relative name, so the file is looked for in the current working directory, and only when
    // neither document loaded.
    if (FILE* f = fopen("zararu.cfg", "re")) {
        settingsImportOldConfig(store, f);
        fclose(f);
    }
}

// ---- writing ----

namespace {

// What an entry is written as: as read while nothing set it, else by its type.
struct EntryForm {
    // The three pointers lead into the entry or into `converted`, so they hold only while the
    // entry is unchanged and until the form is filled again.
    const char* element;
    const char* type;
    const char* text;
    std::string converted; // the text, when it comes from the typed form
};

void formOf(const PreferenceEntry& e, EntryForm& form)
{
    // An untouched entry goes out exactly as read: a float read as "1.5" stays "1.5", although its
    // text in the store is "1.500000".
    if (e.keepRead) {
        form.element = e.readElement.c_str();
        form.type = e.readType.c_str();
        form.text = e.readText.c_str();
        return;
    }
    form.element = "value";
    form.type = e.type.c_str();
    form.converted = settingsWideToUtf8(e.text);
    form.text = form.converted.c_str();
}

// plainEntry expects the attributes in this same order; changing it in one place alone would have
// every element rewritten on each save.
void addEntryProps(xmlNodePtr node, const PreferenceEntry& e, const EntryForm& form)
{
    xmlNewProp(node, X("name"), X(e.name.c_str()));
    xmlNewProp(node, X("type"), X(form.type));
    xmlNewProp(node, X("value"), X(form.text));
}

// The document written afresh from the store: the form for documents the writer can't edit.
xmlDocPtr buildDocument(const PreferenceStore& store)
{
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("message"), nullptr);
    xmlDocSetRootElement(doc, root);
    xmlSetProp(root, X("what"), X(settingsWideToUtf8(store.whatText).c_str()));
    EntryForm form;
    for (const PreferenceEntry& e : store.entries()) {
        formOf(e, form);
        addEntryProps(xmlNewChild(root, nullptr, X(form.element), nullptr), e, form);
    }
    // Copies are added because the store still owns the kept elements, while the new document is
    // freed after writing.
    for (const _xmlNode* kept : store.keptElements())
        xmlAddChild(root, xmlDocCopyNode(const_cast<xmlNodePtr>(kept), doc, 1));
    return doc;
}

// True when the attribute has this name, no namespace and exactly this text in a single text node.
// Null gives false, which plainEntry relies on.
bool plainText(xmlAttrPtr a, const char* name, const char* text)
{
    return a && !a->ns && strcmp(C(a->name), name) == 0 && a->children && !a->children->next &&
           a->children->type == XML_TEXT_NODE && a->children->content && strcmp(C(a->children->content), text) == 0;
}

// The element already is what buildDocument would write for the entry.
bool plainEntry(xmlNodePtr node, const PreferenceEntry& e, const EntryForm& form)
{
    // Each test is reached only if the one before it passed, so a->next and the links after it are
    // never followed from a null attribute.
    xmlAttrPtr a = node->properties;
    return !node->children && !node->nsDef && !node->ns && strcmp(C(node->name), form.element) == 0 &&
           plainText(a, "name", e.name.c_str()) && plainText(a->next, "type", form.type) &&
           plainText(a->next->next, "value", form.text) && !a->next->next->next;
}

// The loaded document can become what buildDocument would write by editing it.
bool editableInPlace(const PreferenceStore& store, xmlDocPtr doc)
{
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    // Entity references in kept elements need the DTD, which the written form has not.
    if (!root || doc->intSubset || doc->extSubset || root->ns || root->nsDef || strcmp(C(root->name), "message") != 0)
        return false;
    // An entry or kept element may come from another document or from a copy, and then moving it
    // into this root would break the ownership that clear counts on.
    for (const PreferenceEntry& e : store.entries())
        if (e.node && e.node->parent != root)
            return false;
    for (const _xmlNode* kept : store.keptElements())
        if (kept->parent != root)
            return false;
    return true;
}

// Brings the store's loaded document up to date: the root's "what", each entry's element
// (reused, rewritten only where it differs, made when missing) in the store's order, then the
// kept elements; all else goes.
void editDocument(const PreferenceStore& store, xmlDocPtr doc)
{
    xmlNodePtr root = xmlDocGetRootElement(doc);
    for (xmlNodePtr n = doc->children, next; n; n = next) {
        // Read before the node is freed.
        next = n->next;
        if (n != root) {
            xmlUnlinkNode(n);
            xmlFreeNode(n);
        }
    }
    if (!doc->version || strcmp(C(doc->version), "1.0") != 0) {
        xmlFree(const_cast<xmlChar*>(doc->version));
        doc->version = xmlStrdup(X("1.0"));
    }
    // The value xmlNewDoc sets too; the declaration is then written without a standalone part.
    doc->standalone = -1;
    const std::string what = settingsWideToUtf8(store.whatText);
    if (!plainText(root->properties, "what", what.c_str()) || root->properties->next) {
        xmlFreePropList(root->properties);
        root->properties = nullptr;
        xmlNewProp(root, X("what"), X(what.c_str()));
    }

    // Only its address matters: it marks elements through _private, a field libxml2 leaves to the
    // application.
    static char wanted;
    // Moves the element to the end of the root. Placing B and then A in a root holding A, text, B
    // leaves text, B, A: the placed elements end up in the store's order behind all the leftovers.
    auto place = [&](xmlNodePtr node) {
        xmlUnlinkNode(node);
        xmlAddChild(root, node);
        node->_private = &wanted;
    };
    EntryForm form;
    for (const PreferenceEntry& e : store.entries()) {
        formOf(e, form);
        xmlNodePtr node = e.node;
        if (!node) {
            // The new element is not recorded in the entry, as the store is const here. A second
            // save makes another one, and the sweep below removes the first because it carries no
            // mark.
            node = xmlNewDocNode(doc, nullptr, X(form.element), nullptr);
            addEntryProps(node, e, form);
        } else if (!plainEntry(node, e, form)) {
            // The element is emptied but stays in the tree. Each pointer is cleared after its list
            // is freed, or the document would later free the same lists again.
            xmlFreeNodeList(node->children);
            node->children = node->last = nullptr;
            xmlFreePropList(node->properties);
            node->properties = nullptr;
            xmlFreeNsList(node->nsDef);
            node->nsDef = nullptr;
            node->ns = nullptr;
            if (strcmp(C(node->name), form.element) != 0)
                xmlNodeSetName(node, X(form.element));
            addEntryProps(node, e, form);
        }
        place(node);
    }
    for (const _xmlNode* kept : store.keptElements())
        place(const_cast<xmlNodePtr>(kept));
    // Drops whatever was not placed, such as white space, comments and elements of duplicate
    // names, and takes the marks off so the next save starts without any.
    for (xmlNodePtr n = root->children, next; n; n = next) {
        next = n->next;
        if (n->_private == &wanted) {
            n->_private = nullptr;
        } else {
            xmlUnlinkNode(n);
            xmlFreeNode(n);
        }
    }
}

} // namespace

// The store is const, but the tree it owns may be edited here, so a node in it can be changed or
// freed by a save.
bool settingsWritePreferences(const PreferenceStore& store, const std::string& prefsFolder, std::string* error)
{
    std::string ignored;
    // Lets the code below set the message without checking whether the caller wants one.
    if (!error)
        error = &ignored;
    if (prefsFolder.empty()) {
        *error = "there is no documents folder to keep the preferences in";
        return false;
    }
    xmlDocPtr doc = store.document();
    const bool inPlace = editableInPlace(store, doc);
    if (inPlace)
        editDocument(store, doc);
    else
        doc = buildDocument(store);
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &bytes, &size, "UTF-8", 1);
    // A document edited in place still belongs to the store; only a newly built one is freed here.
    if (!inPlace)
        xmlFreeDoc(doc);
    if (!bytes) {
        *error = "could not format the preferences";
        return false;
    }
    std::string out(C(bytes), size_t(size));
    xmlFree(bytes);
    std::error_code ec;
    fs::create_directories(prefsFolder, ec); // a failure shows when the file can't be made
    return replaceFile(prefsFolder + "/" + kDocumentName, out, error);
}

// ---- text conversions ----

std::u16string settingsUtf8ToWide(std::string_view text)
{
    std::u16string out;
    // If the conversion fails or gives more than 8191 units, each byte becomes one unit instead,
    // up to the same limit: a lone byte E9 turns into U+00E9.
    if (platUtf8ToUtf16(text, out) && out.size() <= kMaxText)
        return out;
    out.clear();
    for (size_t i = 0; i < text.size() && i < kMaxText; ++i)
        out += char16_t(static_cast<unsigned char>(text[i]));
    return out;
}

std::string settingsWideToUtf8(std::u16string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate followed by something other than a low one is not dropped; like a
            // lone low one it is encoded as a three-byte value of its own.
            if (i + 1 == text.size())
                break; // a pair cut in half ends the text
            if (text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        // With the pair D83D DE00, c is 0x10000 + 0xF400 + 0x200 = 0x1F600, written as the four
        // bytes F0 9F 98 80.
        char buf[4];
        size_t n;
        if (c < 0x80) {
            buf[0] = char(c);
            n = 1;
        } else if (c < 0x800) {
            buf[0] = char(0xC0 | (c >> 6));
            buf[1] = char(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            buf[0] = char(0xE0 | (c >> 12));
            buf[1] = char(0x80 | ((c >> 6) & 0x3F));
            buf[2] = char(0x80 | (c & 0x3F));
            n = 3;
        } else {
            buf[0] = char(0xF0 | (c >> 18));
            buf[1] = char(0x80 | ((c >> 12) & 0x3F));
            buf[2] = char(0x80 | ((c >> 6) & 0x3F));
            buf[3] = char(0x80 | (c & 0x3F));
            n = 4;
        }
        // Tested before appending, so the limit never cuts a character in the middle of its bytes.
        if (out.size() + n > kMaxText)
            break;
        out.append(buf, n);
    }
    return out;
}
