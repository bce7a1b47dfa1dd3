// Localisation tables and text expanders.
#include "ui/uiloc.h"
#include "ui/ui_local.h"

#include "core/dbg.h"
#include "core/loc.h"
#include "core/pref.h"
#include "script/scenario.h"
#include "trel/filecallbacks.h"
#include "trel/message.h"
#include "trel/xmlinput.h"

#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// Keys looked up as the callers give them (literals mostly), without a string made for each.
struct LocKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
template <class T> using LocMap = std::unordered_map<std::string, T, LocKeyHash, std::equal_to<>>;

struct LocTables {
    LocMap<std::u16string> ui;
    // The "?key?" texts of keys the table lacks, made once: pages ask for them every frame.
    // Emptied whenever the table changes.
    LocMap<std::u16string> missing;
    LocMap<std::string> input;
    int loadedLanguage = -1;
    uint32_t loadTime = 0;
};

LocTables& tables()
{
    static auto* t = new LocTables;
    return *t;
}

template <class Fn>
void forEachEntity(xmlDtdPtr dtd, Fn fn)
{
    if (!dtd || !dtd->entities)
        return;
    struct Ctx {
        Fn* fn;
    } ctx{&fn};
    xmlHashScan(static_cast<xmlHashTablePtr>(dtd->entities),
                [](void* payload, void* data, const xmlChar* name) {
                    auto* entity = static_cast<xmlEntityPtr>(payload);
                    const char* content = entity && entity->content ? reinterpret_cast<const char*>(entity->content) : "";
                    (*static_cast<Ctx*>(data)->fn)(reinterpret_cast<const char*>(name), content);
                },
                &ctx);
}

// Through the resource locator and the file layer, whether or not the interface's table is
// installed yet.
const Trel::FileCallbacks& locFiles() { return uiHostFiles(); }

// Each missing key is logged once a run: a page asks for its texts every frame.
std::unordered_set<std::string>& loggedMissing()
{
    static auto* keys = new std::unordered_set<std::string>;
    return *keys;
}

void logMissing(const char* key)
{
    if (loggedMissing().insert(key).second)
        dbgMessage(DBG_UI, 1, "Missing text key: %s", key);
}

std::u16string missing(const char* key)
{
    logMissing(key ? key : "");
    return std::u16string(u"?") + Trel::ToWide(key ? key : "") + u"?";
}

} // namespace

void uiLoadLocStrings(bool force)
{
    LocTables& t = tables();
    const int language = int(prefAppLanguage);
    if (!force && language == t.loadedLanguage)
        return;
    t.loadedLanguage = language;
    t.ui.clear();
    t.missing.clear();
    if (xmlDtdPtr dtd = Trel::XmlReadDtd("loc://ui.dtd", &locFiles())) {
        forEachEntity(dtd, [&](const char* name, const char* content) { t.ui[name] = Trel::ToWide(content); });
        xmlFreeDtd(dtd);
    }
    if (t.input.empty()) {
        if (xmlDtdPtr dtd = Trel::XmlReadDtd("languages/english/input.dtd", &locFiles())) {
            forEachEntity(dtd, [&](const char* name, const char* content) { t.input[name] = content; });
            xmlFreeDtd(dtd);
        }
    }
    t.loadTime = uiNow();
}

const char16_t* uiLocString(const char* key)
{
    static std::u16string result;
    if (!key)
        key = "";
    if (ScenarioManager* m = ScenarioManager::GetInstance(); m && m->IsActive()) {
        if (const char16_t* text = m->FindLocString(key)) {
            result = text;
            return result.c_str();
        }
    }
    LocTables& t = tables();
    auto it = t.ui.find(key);
    if (it != t.ui.end())
        return it->second.c_str();
    auto gap = t.missing.find(key);
    if (gap == t.missing.end())
        gap = t.missing.emplace(key, missing(key)).first;
    return gap->second.c_str();
}

const char16_t* uiLocStringById(int kind, uint32_t number)
{
    const char* key = locFormatChat(kind, number);
    return uiLocString(key ? key : "");
}

const char* uiLocString2(const char* key)
{
    static std::string result;
    result = Trel::ToUtf8(uiLocString(key));
    return result.c_str();
}

const char* uiLocString2(int kind, uint32_t number)
{
    const char* key = locFormatChat(kind, number);
    return uiLocString2(key ? key : "");
}

const char16_t* uiLocTextW(uint32_t number) { return uiLocStringById(5, number); }

bool uiHasLocString(const char* key)
{
    if (!key)
        return false;
    if (ScenarioManager* m = ScenarioManager::GetInstance(); m && m->IsActive() && m->FindLocString(key))
        return true;
    return tables().ui.count(key) != 0;
}

const char* uiInputLocString(const char* key)
{
    static std::string result;
    LocTables& t = tables();
    auto it = key ? t.input.find(key) : t.input.end();
    if (it != t.input.end())
        return it->second.c_str();
    logMissing(key ? key : "");
    result = std::string("?") + (key ? key : "") + "?";
    return result.c_str();
}

const char* uiInputLocString(int kind, uint32_t number)
{
    const char* key = locFormatChat(kind, number);
    return uiInputLocString(key ? key : "");
}

bool uiLocChangedSince(uint32_t time) { return tables().loadTime > time; }
uint32_t uiLocLoadTime() { return tables().loadTime; }

namespace {

// One pass: every "${key}" (key: one or more characters other than '}') replaced by its
// text, scanning left to right; inserted texts are not rescanned in the same pass. Stops with
// false once the output passes limit characters.
template <class Char, class Lookup>
bool expandPass(const std::basic_string<Char>& in, std::basic_string<Char>& out, size_t limit, bool* changed,
                Lookup lookup)
{
    out.clear();
    out.reserve(in.size());
    *changed = false;
    size_t at = 0;
    for (;;) {
        if (out.size() > limit)
            return false;
        size_t start = in.find(Char('$'), at);
        while (start != std::basic_string<Char>::npos && !(start + 1 < in.size() && in[start + 1] == Char('{')))
            start = in.find(Char('$'), start + 1);
        if (start == std::basic_string<Char>::npos)
            break;
        const size_t close = in.find(Char('}'), start + 2);
        if (close == std::basic_string<Char>::npos)
            break;
        if (close == start + 2) { // "${}" is no reference
            out.append(in, at, close + 1 - at);
            at = close + 1;
            continue;
        }
        out.append(in, at, start - at);
        lookup(in.substr(start + 2, close - start - 2), out);
        *changed = true;
        at = close + 1;
    }
    out.append(in, at, std::basic_string<Char>::npos);
    return out.size() <= limit;
}

constexpr int kMaxPasses = 101;
// Texts that hold their own key grow on every pass: expansion stops at this size (or at the
// given text's own size when that is larger) and keeps the last pass that fitted.
constexpr size_t kMaxExpandedChars = 1 << 16;

// Every pass until nothing changes, at most kMaxPasses; text receives the result. Each key is
// looked up once.
template <class Char, class Find>
void expandAll(std::basic_string<Char>& text, Find find)
{
    std::basic_string<Char> next;
    std::unordered_map<std::basic_string<Char>, std::basic_string<Char>> cache;
    const size_t limit = std::max(text.size(), kMaxExpandedChars);
    auto lookup = [&](const std::basic_string<Char>& key, std::basic_string<Char>& out) {
        auto it = cache.find(key);
        if (it == cache.end())
            it = cache.emplace(key, find(key)).first;
        out += it->second;
    };
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        bool changed = false;
        if (!expandPass(text, next, limit, &changed, lookup)) {
            dbgPrintf("text expansion stopped at %zu characters: a text refers to itself\n", limit);
            break;
        }
        if (!changed)
            break;
        text.swap(next);
    }
}

} // namespace

std::u16string uiExpandTextW(const char16_t* text)
{
    std::u16string current = text ? text : u"";
    expandAll(current, [](const std::u16string& key) { return std::u16string(uiLocString(Trel::ToUtf8(key.c_str()))); });
    return current;
}

std::u16string uiExpandText(const char* text)
{
    std::string current = text ? text : "";
    expandAll(current, [](const std::string& key) { return std::string(uiLocString2(key.c_str())); });
    std::u16string out;
    // Whole-text conversion: the rotating buffers would cut long texts.
    size_t at = 0;
    while (at < current.size()) {
        size_t len = std::min<size_t>(current.size() - at, 8000);
        // Cut at a character boundary.
        while (at + len < current.size() && (static_cast<unsigned char>(current[at + len]) & 0xC0) == 0x80)
            --len;
        out += Trel::ToWide(current.substr(at, len).c_str());
        at += len;
    }
    return out;
}

void uiLocSetForTest(const char* key, const char16_t* text)
{
    tables().ui[key] = text;
    tables().missing.clear();
}
void uiLocClearForTest()
{
    tables().ui.clear();
    tables().missing.clear();
    tables().input.clear();
    tables().loadedLanguage = -1;
    loggedMissing().clear();
}

bool uiLocParseDtdText(const char* data, size_t size, size_t* entities)
{
    Trel::RegisterMemoryFile("fuzz.dtd", data, int64_t(size));
    xmlDtdPtr dtd = Trel::XmlReadDtd("fuzz.dtd", &Trel::MemoryFiles);
    Trel::UnregisterMemoryFile("fuzz.dtd");
    if (!dtd)
        return false;
    size_t n = 0;
    forEachEntity(dtd, [&](const char* name, const char* content) {
        n += std::string(name).size() + std::u16string(Trel::ToWide(content)).size() > 0 ? 1 : 0;
    });
    xmlFreeDtd(dtd);
    if (entities)
        *entities = n;
    return true;
}
