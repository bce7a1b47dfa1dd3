/*
 * Reads ranks from an XML file into a table indexed by level and looks up titles in it.
 * rankLoadList checks the root element and hands each "rank" child to loadRank, which grows the
 * table and fills the slot for that level. A further load adds to the same table, so rankGetEntry
 * and rankGetName see the merged result of the files read so far.
 */
#include "ui/rank.h"

#include "core/dbg.h"
#include "core/xmlloader.h"
#include "ui/chat_local.h"
#include "ui/uiloc.h"

#include <libxml/tree.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Slot i holds level i + 1. Growing the vector can move its entries, so a pointer from
// rankGetEntry must not be kept across another load or rankClearForTest.
std::vector<RankEntry> g_table;

// The order of these lists is the numbering callers see: a type is its index from 0, a country or
// branch its index plus 1.
const char* const kTypes[] = {"enlisted", "officer", "command", "staff"};
const char* const kCountries[] = {"british", "american", "french", "german"};
const char* const kBranches[] = {"ground", "air", "navy"};

// 1-based index of the element's name in the list, 0 when it isn't one of them.
template <size_t N>
int indexOf(const xmlNode* node, const char* const (&names)[N])
{
    if (node->type != XML_ELEMENT_NODE)
        return 0;
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(reinterpret_cast<const char*>(node->name), names[i]) == 0)
            return int(i) + 1;
    return 0;
}

bool named(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// "level" as a decimal number: -1 when missing, 0 for no number, RANK_LEVEL_MAX + 1 for any
// larger value.
long readLevel(xmlNode* node)
{
    xmlChar* text = xmlGetProp(node, reinterpret_cast<const xmlChar*>("level"));
    if (!text)
        return -1;
    // strtol reports overflow through errno but leaves it alone on success, so an old ERANGE would
    // be taken for this number's.
    errno = 0;
    long v = std::strtol(reinterpret_cast<const char*>(text), nullptr, 10);
    xmlFree(text);
    // "300" becomes 256, which loadRank logs and skips. "-5" stays -5 and is skipped silently, as
    // is a missing level.
    if (errno == ERANGE || v > RANK_LEVEL_MAX)
        v = v < 0 ? 0 : RANK_LEVEL_MAX + 1;
    return v;
}

int readType(xmlNode* node)
{
    xmlChar* text = xmlGetProp(node, reinterpret_cast<const xmlChar*>("type"));
    int type = -1;
    if (text) {
        for (int i = 0; i < 4; ++i)
            if (std::strcmp(reinterpret_cast<const char*>(text), kTypes[i]) == 0)
                type = i;
        xmlFree(text);
    }
    return type;
}

void loadRank(xmlNode* node)
{
    const long level = readLevel(node);
    if (level < 1)
        return;
    if (level > RANK_LEVEL_MAX) {
        dbgPrintf("ranklist: a rank above level %d is skipped", RANK_LEVEL_MAX);
        return;
    }
    // Level 5 in a table of two entries grows it to five; levels 3 and 4 stay at level 0 with no
    // names until described.
    if (g_table.size() < size_t(level))
        g_table.resize(size_t(level));
    // A level described twice reuses its slot: the type is overwritten, while titles the second
    // element lacks are kept.
    RankEntry& entry = g_table[size_t(level) - 1];
    entry.level = int32_t(level);
    entry.type = readType(node);
    for (xmlNode* c = node->children; c; c = c->next) {
        const int country = indexOf(c, kCountries);
        if (!country)
            continue;
        if (entry.names.size() < size_t(country))
            entry.names.resize(size_t(country));
        std::vector<std::u16string>& row = entry.names[size_t(country) - 1];
        for (xmlNode* b = c->children; b; b = b->next) {
            const int branch = indexOf(b, kBranches);
            if (!branch)
                continue;
            if (row.size() < size_t(branch))
                row.resize(size_t(branch));
            xmlChar* text = xmlNodeGetContent(b);
            if (text && *text)
                row[size_t(branch) - 1] = chatWide(reinterpret_cast<const char*>(text));
            xmlFree(text);
        }
    }
}

} // namespace

int rankLoadList(const char* path)
{
    xmlDocPtr doc = xmlLoaderParseFile(path, XMLLoader::kDefaultOptions);
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root || !named(root, "ranklist")) {
        if (doc)
            xmlFreeDoc(doc);
        dbgPrintf("ranklist: %s not loaded", path ? path : "(none)");
        return -1;
    }
    for (xmlNode* c = root->children; c; c = c->next)
        if (named(c, "rank"))
            loadRank(c);
    xmlFreeDoc(doc);
    return 0;
}

const RankEntry* rankGetEntry(int level)
{
    // The test for level < 1 must come first, since a negative level cast to size_t would be huge.
    if (level < 1 || size_t(level) > g_table.size())
        return nullptr;
    return &g_table[size_t(level) - 1];
}

int rankGetCount() { return int(g_table.size()); }

std::u16string rankGetName(const RankEntry* entry, int country, int branch)
{
    if (!entry || country < 1 || size_t(country) > entry->names.size())
        return {};
    const std::vector<std::u16string>& row = entry->names[size_t(country) - 1];
    // A row is only as long as its highest branch, so a lower one the file left out passes this
    // check with an empty title.
    if (branch < 1 || size_t(branch) > row.size())
        return {};
    char key[24];
    snprintf(key, sizeof key, "rank.%d.%d", int(entry->level), branch);
    const char16_t* text = uiLocString(key);
    // No localised text (the key marked with "?"), or an empty one: the file's title.
    if (!text || !*text || *text == u'?')
        return row[size_t(branch) - 1];
    return text;
}

void rankClearForTest() { g_table.clear(); }
