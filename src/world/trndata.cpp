/*
 * Reads the terrain light and fog XML into two lists, g_rows and g_fogSets, and answers look-ups
 * by index from them. trndataLoad runs both files through readFile, which hands matching children
 * of the root element to readSkyRow or readFogSet; these copy the values out, so the XML tree can
 * be freed straight after. Number parsing goes through from_chars and does not depend on the
 * locale. Loading appends to the lists, so a second load needs trndataKill first. Look-ups return
 * pointers into the lists, which end with trndataKill.
 */
#include "world/trndata.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/xmlloader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <charconv>
#include <cstring>
#include <string>

namespace {

std::vector<TrnSkyRow> g_rows;
std::vector<TrnFogSet> g_fogSets;

const char kLightFile[] = "terrain/xml/light.xml";
const char kFogFile[] = "terrain/xml/fog.xml";

// ---- input: data paths of the file layer only

// Relative paths without a scheme or a ".." component; anything else (URLs, absolute names,
// resources a document asks for) finds no input and fails.
int dataPathMatch(const char* name)
{
    if (!name || !*name || name[0] == '/' || name[0] == '\\' || strchr(name, ':'))
        return 0;
    // Compares whole path components with "..", with either slash as separator: "a/../b" is
    // refused, while "a..b/c" passes because its first component is "a..b".
    const char* p = name;
    while (*p) {
        const char* end = p + strcspn(p, "/\\");
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return 0;
        p = *end ? end + 1 : end;
    }
    return 1;
}

// The whole document; null when the file is absent (*present false) or yields no document.
xmlDocPtr readDocument(const char* name, bool* present)
{
    *present = fsExists(name);
    if (!*present)
        return nullptr;
    // The libxml2 callback table is shared by the whole process. Emptying it first removes the
    // library's default file handlers, so a name that dataPathMatch refuses has no other handler
    // to fall back on. The second call takes the file layer's handlers out again.
    xmlCleanupInputCallbacks();
    xmlRegisterInputCallbacks(dataPathMatch, fsXmlOpen, fsXmlRead, fsXmlClose);
    xmlDocPtr doc = xmlLoaderParseFile(name, XMLLoader::kDefaultOptions);
    xmlCleanupInputCallbacks();
    return doc;
}

bool named(xmlNodePtr node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE && strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The element's own text: text and CDATA children only, so entity references (internal or
// external) are never expanded into a value.
std::string ownText(xmlNodePtr node)
{
    std::string text;
    for (xmlNodePtr c = node->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            text += reinterpret_cast<const char*>(c->content);
    return text;
}

// ---- numbers in the C locale, scanf-like: blanks skipped, optional sign

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// from_chars accepts neither leading blanks nor a plus sign, so both are stepped over here; a
// minus is left for it. In "+-5" the plus stays in place, which makes the read fail instead of
// giving -5.
const char* startOfNumber(const char* p, const char* end)
{
    while (p < end && isBlank(*p))
        ++p;
    if (p < end && *p == '+' && p + 1 < end && *(p + 1) != '-')
        ++p;
    return p;
}

// On failure, including a value out of range, neither *p nor *out changes. parseColour and
// parseDecimal rely on this to keep their earlier values. On success *p stands just behind the
// number, ready for the next call.
bool nextFloat(const char** p, const char* end, float* out)
{
    const char* s = startOfNumber(*p, end);
    float v = 0;
    auto r = std::from_chars(s, end, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr == s)
        return false;
    *out = v;
    *p = r.ptr;
    return true;
}

bool nextInt(const char** p, const char* end, int32_t* out)
{
    const char* s = startOfNumber(*p, end);
    int32_t v = 0;
    auto r = std::from_chars(s, end, v, 10);
    if (r.ec != std::errc() || r.ptr == s)
        return false;
    *out = v;
    *p = r.ptr;
    return true;
}

float parseDecimal(const std::string& text)
{
    const char* p = text.c_str();
    float v = 0.0f; // unreadable text reads as 0, as a plain decimal conversion would
    nextFloat(&p, p + text.size(), &v);
    return v;
}

// Up to four numbers; the components after the last readable one keep their values.
void parseColour(const std::string& text, float colour[4])
{
    // Blanks are the only separators: "0.2 0.4" sets two components, but "0.2, 0.4" sets one,
    // because the comma ends the reading.
    const char* p = text.c_str();
    const char* end = p + text.size();
    for (int i = 0; i < 4; ++i)
        if (!nextFloat(&p, end, &colour[i]))
            return;
}

// ---- light file

const char* const kSetNames[TRN_SET_COUNT] = {"DAY", "DUSK_DAWN", "NIGHT"};
const char* const kColourNames[TRN_COLOUR_COUNT] = {"DIFFUSE", "SPECULAR", "AMBIENT", "HORIZON", "SKY", "SUN_DISK"};

void readColourSet(xmlNodePtr element, TrnColourSet* set)
{
    // Colours without an element keep what the set already holds, which for later rows is the copy
    // of the first row.
    for (xmlNodePtr c = element->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        for (int k = 0; k < TRN_COLOUR_COUNT; ++k)
            if (named(c, kColourNames[k]))
                parseColour(ownText(c), set->colour[k]);
    }
}

void readSkyRow(xmlNodePtr element)
{
    TrnSkyRow row = {};
    row.scale = 1.0f;
    // Later rows start as the first row (scale included) and only give what differs.
    if (!g_rows.empty())
        row = g_rows[0];
    // The row is not in the list yet, hence the + 1; this also replaces the number copied from row
    // 0.
    row.number = int32_t(g_rows.size() + 1);
    for (xmlNodePtr c = element->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (named(c, "scale"))
            row.scale = parseDecimal(ownText(c));
        for (int s = 0; s < TRN_SET_COUNT; ++s)
            if (named(c, kSetNames[s]))
                readColourSet(c, &row.set[s]);
    }
    // Runs after the child loop, so the place of the scale element among the colours does not
    // matter. Alpha is not scaled. A first row with diffuse 0.4 and scale 1.5 stores 0.6.
    if (row.scale != 1.0f)
        for (TrnColourSet& set : row.set)
            for (auto& colour : set.colour)
                for (int i = 0; i < 3; ++i)
                    colour[i] *= row.scale;
    g_rows.push_back(row);
}

// ---- fog file

void readFogOption(xmlNodePtr element, TrnFogSet* set)
{
    // The three vectors grow together, so one index addresses a time and its two values. A line is
    // checked completely before anything is pushed, which keeps a skipped line from leaving them
    // at different lengths.
    TrnFogOption option;
    for (xmlNodePtr c = element->children; c; c = c->next) {
        if (!named(c, "fog"))
            continue;
        const std::string text = ownText(c);
        const char* p = text.c_str();
        const char* end = p + text.size();
        int32_t hhmm = 0;
        float a = 0.0f, b = 0.0f;
        if (!nextInt(&p, end, &hhmm)) {
            dbgPrintf("%s: fog line without a readable time skipped", kFogFile);
            continue;
        }
        // The second value is tried only after the first was read; a missing value stays 0. The
        // text "1830 0.5" gives 66600 seconds, 0.5 and 0.
        if (nextFloat(&p, end, &a))
            nextFloat(&p, end, &b);
        const int32_t seconds = trndataFogTimeToSeconds(hhmm);
        if (seconds < 0) {
            dbgPrintf("%s: fog time %d not a time from 0000 to 2400 skipped", kFogFile, hhmm);
            continue;
        }
        option.times.push_back(seconds);
        option.first.push_back(a);
        option.second.push_back(b);
    }
    set->options.push_back(std::move(option));
    // Set after the push, so the new size is the 1-based position.
    set->options.back().number = int32_t(set->options.size());
}

void readFogSet(xmlNodePtr element)
{
    g_fogSets.emplace_back();
    // The reference stays valid while the options are read, because no other set is added to
    // g_fogSets meanwhile.
    TrnFogSet& set = g_fogSets.back();
    set.number = int32_t(g_fogSets.size());
    for (xmlNodePtr c = element->children; c; c = c->next)
        if (named(c, "Option"))
            readFogOption(c, &set);
}

// Reads one file and hands every child element of the named root to the reader.
void readFile(const char* name, const char* rootName, const char* childName, void (*reader)(xmlNodePtr))
{
    // Tells an absent file, which is passed over silently, from one that exists but gives no root
    // element, which is logged. A root with another name is ignored without a message.
    bool present = false;
    xmlDocPtr doc = readDocument(name, &present);
    if (!present)
        return;
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root) {
        dbgPrintf("*** %s FAILED ***", name);
    } else if (named(root, rootName)) {
        for (xmlNodePtr c = root->children; c; c = c->next)
            if (named(c, childName))
                reader(c);
    }
    if (doc)
        xmlFreeDoc(doc);
}

} // namespace

int32_t trndataFogTimeToSeconds(int32_t hhmm)
{
    if (hhmm < 0 || hhmm > 2400 || hhmm % 100 > 59)
        return -1;
    // hhmm * 60 counts each hour as 100 minutes, which is 40 minutes or 2400 seconds too many per
    // hour. For 1830: 109800 - 18 * 2400 = 66600, which is 18.5 hours. 2400 gives 86400, the end
    // of the day.
    return hhmm * 60 - (hhmm / 100) * 2400;
}

int trndataLoad()
{
    readFile(kLightFile, "lightdata", "TerrainSky", readSkyRow);
    // Waits until the whole light file is read, because readSkyRow copies row 0 into later rows.
    // With diffuse 0.8 and ambient 0.3 in row 0, a row that overrides only the ambient must start
    // from 0.8, not from the reduced 0.5.
    for (TrnSkyRow& row : g_rows)
        for (TrnColourSet& set : row.set)
            for (int i = 0; i < 3; ++i)
                set.colour[TRN_DIFFUSE][i] -= set.colour[TRN_AMBIENT][i];
    readFile(kFogFile, "fogdata", "TerrainFog", readFogSet);
    return 1;
}

void trndataKill()
{
    g_rows.clear();
    g_rows.shrink_to_fit();
    g_fogSets.clear();
    g_fogSets.shrink_to_fit();
    dbgPrintf("[trndataKill]");
}

const TrnSkyRow* trndataGetSkyRow(int index)
{
    if (g_rows.empty())
        return nullptr;
    if (index < 0 || size_t(index) >= g_rows.size())
        index = 0;
    return &g_rows[size_t(index)];
}

const TrnFogOption* trndataGetFogOption(int set, int option)
{
    if (g_fogSets.empty())
        return nullptr;
    // With the set out of range the option argument is ignored as well.
    if (set < 0 || size_t(set) >= g_fogSets.size())
        return g_fogSets[0].options.empty() ? nullptr : &g_fogSets[0].options[0];
    const TrnFogSet& s = g_fogSets[size_t(set)];
    if (s.options.empty())
        return nullptr;
    if (option < 0 || size_t(option) >= s.options.size())
        option = 0;
    return &s.options[size_t(option)];
}

int trndataGetRowCount() { return int(g_rows.size()); }
int trndataGetFogSetCount() { return int(g_fogSets.size()); }
