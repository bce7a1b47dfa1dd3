/*
 * Reads the visible loadouts from XML into a map keyed by id and looks them up there. The loader
 * registers a handler for each of two elements: onVisLoadout builds a record and walks its
 * children, and onWeapon appends to the record that current_ points to meanwhile. Both handlers
 * depend on state that is set only during read().
 */
#include "character/fpvisloadout.h"

#include "character/fpweapon.h"

#include <strings.h>

namespace {

// Indexed by infantry type, so the order must follow the enumeration; infantryType returns the
// position.
constexpr const char* kInfantryNames[NUM_INFANTRY_TYPES] = {
    "ukarmy", "dearmy", "frarmy", "ukhc", "dehc", "frhc", "ukpara", "depara",
    "frpara", "ukparanopack", "deparanopack", "frparanopack", "ukparaself", "deparaself", "frparaself", "ukml",
    "deml", "frml", "usarmy", "itarmy", "uspara", "usparanopack", "usparaself",
};

int infantryType(const char* name)
{
    for (int i = 0; i < NUM_INFANTRY_TYPES; ++i)
        if (strcasecmp(kInfantryNames[i], name) == 0)
            return i;
    return -1;
}

// Compares with the long names, not the short ones. "none" is a real entry and gives 0, while an
// unknown name gives -1.
int weaponId(const char* name)
{
    for (int i = 0; i < NUM_WEAPONS; ++i)
        if (strcasecmp(fpWeaponName(i), name) == 0)
            return i;
    return -1;
}

} // namespace

const char* fpInfantryTypeName(int type) { return type >= 0 && type < NUM_INFANTRY_TYPES ? kInfantryNames[type] : nullptr; }

fpFPSVisLoadoutsLoader::fpFPSVisLoadoutsLoader(const char* path) : XMLLoader2(path, XMLLoader::kDefaultOptions)
{
    setElementHandler("visloadout", this, &fpFPSVisLoadoutsLoader::onVisLoadout);
    setElementHandler("weapon", this, &fpFPSVisLoadoutsLoader::onWeapon);
}

bool fpFPSVisLoadoutsLoader::read(std::map<std::string, fpVisLoadout>& table)
{
    // Set only while loading; with table_ null, onVisLoadout ignores its element.
    table_ = &table;
    current_ = nullptr;
    const bool loaded = load(&table);
    table_ = nullptr;
    return loaded;
}

bool fpFPSVisLoadoutsLoader::onVisLoadout(XMLLoader2* loader, xmlNodePtr node, bool entering, void*)
{
    // One inside another is ignored, children and all.
    if (!entering || current_ || !table_)
        return false;
    fpVisLoadout record;
    record.id = xmlReadString(node, "id");
    // A missing attribute keeps the record's default, so no "atp" means 1, but an "atp" that can't
    // be read as a number gives 0.
    if (xmlHasProp(node, BAD_CAST "arms"))
        record.arms = infantryType(xmlReadString(node, "arms"));
    // Numbers in the C locale, whatever the program's.
    if (xmlHasProp(node, BAD_CAST "atp"))
        record.atp = fpToF32(fpParseDouble(xmlReadString(node, "atp")));
    bool para = false;
    if (xmlReadTyped(node, XML_READ_BOOL, &para, "para"))
        record.para = para ? 1 : 0;
    // Points at a local record, so it has to be cleared before this method returns. The walk below
    // reaches onWeapon through parseElement.
    current_ = &record;
    for (xmlNodePtr child = node->children; child; child = child->next)
        loader->parseElement(child, &record);
    // The record enters the table only once complete, and a later loadout with the same id
    // replaces the earlier one whole, weapons included.
    current_ = nullptr;
    (*table_)[record.id] = std::move(record);
    return false;
}

bool fpFPSVisLoadoutsLoader::onWeapon(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    if (!entering || !current_)
        return false;
    fpVisLoadoutWeapon entry{};
    entry.weapon = weaponId(xmlReadString(node, nullptr));
    // The position counts the entries already stored, whatever their slots: after a first weapon
    // with index 5, a second without an index gets slot 1. An unknown weapon is stored as -1 and
    // still takes a position.
    entry.slot = int32_t(current_->weapons.size());
    if (xmlHasProp(node, BAD_CAST "index"))
        entry.slot = fpParseInt(xmlReadString(node, "index"));
    bool flag = false;
    if (xmlReadTyped(node, XML_READ_BOOL, &flag, "aux"))
        entry.aux = flag ? 1 : 0;
    flag = false;
    if (xmlReadTyped(node, XML_READ_BOOL, &flag, "lastresort"))
        entry.lastResort = flag ? 1 : 0;
    current_->weapons.push_back(entry);
    return false;
}

std::map<std::string, fpVisLoadout>& fpVisLoadouts()
{
    static std::map<std::string, fpVisLoadout> table;
    return table;
}

void fpLoadVisLoadouts()
{
    fpFPSVisLoadoutsLoader loader;
    loader.read(fpVisLoadouts());
}

// The pointer stays valid while other ids are added, since map nodes don't move, but reading the
// same id again changes the record behind it.
const fpVisLoadout* fpFindVisLoadout(const char* id)
{
    if (!id)
        return nullptr;
    auto it = fpVisLoadouts().find(id);
    return it == fpVisLoadouts().end() ? nullptr : &it->second;
}
