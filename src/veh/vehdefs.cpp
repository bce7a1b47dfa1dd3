// The vehicle catalogue: "vehicles.xml" merged with each vehicle's XML file, then every type's
// per-vehicle text files.
#include "veh/vehtype.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "core/xmlloader.h"
#include "weap/weap.h"

#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

// Builds the table of vehicle types in two passes. The first works on the XML tree: each catalogue
// element absorbs the attributes and includes of its own file, and only then is a record built
// from the merged element. The second runs after the tree is closed and works from the file names
// stored in the records, handing them to the readers of the text files. Attributes and includes
// follow opposite priorities: a later attribute overwrites an earlier one, whereas the first
// include of a kind keeps its place. The path helpers at the end apply the same path rule to
// callers outside.
std::vector<VehicleType>& vehtypeTable();

namespace {

constexpr int kMaxIncludeDepth = 8;

// The attribute's text; *has tells whether it was there.
std::string prop(xmlNodePtr n, const char* name, bool* has = nullptr)
{
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (has)
        *has = v != nullptr;
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

bool named(xmlNodePtr n, const char* name)
{
    return n && n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

void slashes(std::string& s)
{
    for (char& c : s)
        if (c == '\\')
            c = '/';
}

// Relative and not climbing: what a data path may be.
bool plainRelative(const std::string& p)
{
    if (p.empty() || p[0] == '/' || p[0] == '\\' || p.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = p.size();
        if (p.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// The width includes the terminator: a 64-byte field keeps 63 characters, and a 64-character text
// is already cut and reported.
void copyField(char* dst, size_t width, const char* src, const char* what, const char* id)
{
    const size_t n = std::strlen(src);
    if (n >= width)
        dbgMessage(DBG_VEHICLE, 1, "%s of vehicle %s cut to %u characters\n", what, id, unsigned(width - 1));
    std::snprintf(dst, width, "%s", src);
}

// The path is relative to "vehicles/". The caller owns the returned document and must free it;
// null means refused or not parsed.
xmlDocPtr parseVehicleFile(const std::string& path)
{
    if (!plainRelative(path)) {
        dbgMessage(DBG_VEHICLE, 1, "Refused vehicle data path %s\n", path.c_str());
        return nullptr;
    }
    return xmlLoaderParseFile(("vehicles/" + path).c_str(), XMLLoader::kDefaultOptions);
}

// Overwrites attributes of the same name in the target, so the order of calls decides which value
// stays. The id is left alone because it identifies the catalogue entry.
void copyAttributesExceptId(xmlNodePtr from, xmlNodePtr to)
{
    for (xmlAttrPtr a = from->properties; a; a = a->next) {
        if (std::strcmp(reinterpret_cast<const char*>(a->name), "id") == 0)
            continue;
        xmlChar* v = xmlNodeListGetString(from->doc, a->children, 1);
        // An attribute with no text yields a null string; it is stored as "" so that it still
        // counts as present.
        xmlSetProp(to, a->name, v ? v : reinterpret_cast<const xmlChar*>(""));
        xmlFree(v);
    }
}

void copyChild(xmlNodePtr node, xmlNodePtr target)
{
    // A deep copy made for the target's document, since the source document is freed after the
    // merge. If it can't be attached, it has no owner and is freed here.
    if (xmlNodePtr copy = xmlDocCopyNode(node, target->doc, 1))
        if (!xmlAddChild(target, copy))
            xmlFreeNode(copy);
}

struct Merge {
    xmlNodePtr target;
    std::set<std::string> visiting; // mass files on the current include chain
};

void mergeInclude(Merge& m, xmlNodePtr inc, const std::string& folder, int depth);

void mergeElement(Merge& m, xmlNodePtr node, const std::string& folder, int depth)
{
    if (node->type != XML_ELEMENT_NODE)
        return;
    if (named(node, "include"))
        mergeInclude(m, node, folder, depth);
    else
        copyChild(node, m.target);
}

// Resolves one include into the target. Without a file attribute it is a mere group: its children
// are merged and the element itself is dropped. A mass file is replaced by its root element, or
// followed further when that root is again an include. Other includes are copied as they are, for
// classifyInclude to sort later.
void mergeInclude(Merge& m, xmlNodePtr inc, const std::string& folder, int depth)
{
    bool hasFile = false;
    std::string file = prop(inc, "file", &hasFile);
    if (!hasFile) {
        for (xmlNodePtr c = inc->children; c; c = c->next)
            mergeElement(m, c, folder, depth);
        return;
    }
    slashes(file);
    // A leading slash means the data root, otherwise the vehicle's folder: with folder "tanks/t1",
    // "/common/a.mass.xml" gives "common/a.mass.xml" and "a.mass.xml" gives "tanks/t1/a.mass.xml".
    // The folder stays the vehicle's even inside nested mass files.
    std::string path = !file.empty() && file[0] == '/' ? file.substr(1) : (folder.empty() ? file : folder + "/" + file);
    if (path.find(".mass.xml") != std::string::npos) {
        // Depths 0 to 7 are parsed, so a chain holds at most eight mass files. A dropped include
        // leaves nothing in the target.
        if (depth >= kMaxIncludeDepth || m.visiting.count(path)) {
            dbgMessage(DBG_VEHICLE, 1, "Include loop at %s dropped\n", path.c_str());
            return;
        }
        if (xmlDocPtr doc = parseVehicleFile(path)) {
            xmlNodePtr root = xmlDocGetRootElement(doc);
            if (root) {
                m.visiting.insert(path);
                if (named(root, "include"))
                    mergeInclude(m, root, folder, depth + 1);
                else
                    copyChild(root, m.target);
                // Taken off the chain again, so two sibling includes may name the same mass file;
                // only a file that includes itself, directly or through others, counts as a loop.
                m.visiting.erase(path);
                xmlFreeDoc(doc);
                return;
            }
            xmlFreeDoc(doc);
        }
    }
    copyChild(inc, m.target);
}

void mergeVehicleFile(xmlNodePtr cat)
{
    bool hasFile = false;
    std::string file = prop(cat, "file", &hasFile);
    if (!hasFile)
        return;
    slashes(file);
    bool hasId = false;
    const std::string id = prop(cat, "id", &hasId);
    xmlDocPtr doc = parseVehicleFile(file);
    if (!doc)
        return;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (hasId && named(root, "vehicle")) {
        const size_t slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash);
        Merge m{cat, {}};
        // The root's attributes go in before those of the matching variant, so the variant's
        // values win. Includes are appended in the same order behind the entry's own children, so
        // there the entry comes first, then the root, then the variant.
        copyAttributesExceptId(root, cat);
        for (xmlNodePtr c = root->children; c; c = c->next)
            if (named(c, "include"))
                mergeInclude(m, c, folder, 0);
        for (xmlNodePtr v = root->children; v; v = v->next) {
            if (!named(v, "variant"))
                continue;
            bool hasVid = false;
            if (prop(v, "id", &hasVid) != id || !hasVid)
                continue;
            copyAttributesExceptId(v, cat);
            for (xmlNodePtr c = v->children; c; c = c->next)
                mergeElement(m, c, folder, 0);
        }
    }
    xmlFreeDoc(doc);
}

struct CatalogueLoader {};

// The position in the list is the type number, so its order must not change: "air" gives 3. An
// unknown or empty name gives 0.
int categoryOf(const std::string& name)
{
    static const char* const kNames[VEH_MAXTYPE] = {"", "float", "person", "air", "ground", "sea"};
    for (int i = 1; i < VEH_MAXTYPE; ++i)
        if (name == kNames[i])
            return i;
    return 0;
}

bool truthy(const std::string& v) { return v == "true" || v == "yes" || v == "1"; }

// Sorts an include by the extension left after a final ".xml": "t1.hit.xml" is stored as "t1.hit"
// in hitFile. Names without such an extension are ignored.
void classifyInclude(VehicleType& t, std::string name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return;
    std::string ext = name.substr(dot);
    if (ext == ".xml") {
        name.erase(dot);
        dot = name.rfind('.');
        if (dot == std::string::npos)
            return;
        ext = name.substr(dot);
    }
    struct Kind {
        const char* ext;
        char* field;
    };
    const Kind kinds[] = {{".veh", t.vehFile},         {".control", t.controlFile}, {".hit", t.hitFile},
                          {".state", t.stateFile},     {".turret", t.turretFile},   {".loadout", t.loadoutFile},
                          {".xsound", t.soundFile},    {".atp", t.autopilotFile}};
    for (const Kind& k : kinds)
        if (ext == k.ext) {
            // The first include of a kind wins; later ones are passed over silently.
            if (!k.field[0])
                copyField(k.field, 64, name.c_str(), "include", t.Id);
            return;
        }
}

void buildRecord(VehicleType& t, xmlNodePtr v)
{
    bool has = false;
    // Read first, because the messages about the other fields name the vehicle by it.
    copyField(t.Id, sizeof t.Id, prop(v, "id").c_str(), "id", "");
    t.Type = categoryOf(prop(v, "type"));
    copyField(t.shape, sizeof t.shape, prop(v, "shape").c_str(), "shape", t.Id);
    copyField(t.icon, sizeof t.icon, prop(v, "icon").c_str(), "icon", t.Id);
    copyField(t.description, sizeof t.description, prop(v, "description").c_str(), "description", t.Id);
    t.hasLoadout = truthy(prop(v, "loadout")) ? 1 : 0;
    std::string s = prop(v, "nonloadoutfilename");
    if (!s.empty())
        copyField(t.nonloadoutFilename, sizeof t.nonloadoutFilename, s.c_str(), "nonloadoutfilename", t.Id);
    s = prop(v, "loadoutfilename");
    if (!s.empty())
        copyField(t.loadoutFilename, sizeof t.loadoutFilename, s.c_str(), "loadoutfilename", t.Id);
    s = prop(v, "onlineonly", &has);
    // Unlike loadout, which needs an explicit yes, this is set by the attribute's mere presence
    // unless the value is one of the three negatives; even an empty value sets it.
    if (has && s != "false" && s != "no" && s != "0")
        t.ZoduveOnly = 1;
    s = prop(v, "file", &has);
    if (has) {
        slashes(s);
        const size_t slash = s.rfind('/');
        if (slash != std::string::npos)
            s.erase(slash);
        copyField(t.folder, sizeof t.folder, s.c_str(), "folder", t.Id);
    }
    for (xmlNodePtr c = v->children; c; c = c->next) {
        if (named(c, "include")) {
            std::string f = prop(c, "file", &has);
            if (has)
                classifyInclude(t, f);
        } else if (named(c, "masses")) {
            vehReadMasses(&t, c);
        }
    }
}

void readInfoText(VehicleType& t)
{
    const std::string path = std::string("vehicles/") + t.folder + "/" + t.Id + ".txt";
    if (!plainRelative(t.folder) && t.folder[0])
        return;
    int64_t h = fsOpen(path.c_str(), true);
    if (h < 0)
        return;
    const uint8_t* data = nullptr;
    const int64_t n = fsPeek(h, &data);
    // The bytes are copied into infoText before the handle is closed.
    if (n > 0 && data)
        t.infoText.assign(reinterpret_cast<const char*>(data), size_t(n));
    fsClose(h);
}

} // namespace

bool vehJoinDataPath(char (&out)[128], const char* folder, const char* file)
{
    out[0] = '\0';
    if (!folder || !file)
        return false;
    if ((*folder && !plainRelative(folder)) || !plainRelative(file)) {
        dbgMessage(DBG_VEHICLE, 1, "Refused vehicle data path %s\\%s\n", folder, file);
        return false;
    }
    const int n = std::snprintf(out, sizeof out, "vehicles\\%s\\%s", folder, file);
    // The result is the full length wanted, so 128 or more means a cut. The fixed part takes 10
    // characters, leaving 117 for folder and file together.
    if (n < 0 || n >= int(sizeof out)) {
        dbgMessage(DBG_VEHICLE, 1, "Vehicle data path vehicles\\%s\\%s is too long\n", folder, file);
        out[0] = '\0';
        return false;
    }
    return true;
}

bool vehIsPlainDataPath(const char* path) { return path && plainRelative(path); }

// For loadout 2, stem "gun" and extension ".txt" it tries "gun_2.txt" and keeps it only if that
// file exists in the type's folder. Otherwise, and for loadout 0 or below, the unnumbered
// nonloadout name is given without checking that it exists.
void vehLoadoutFileName(char (&out)[64], const VehicleType* type, int loadout, const char* ext)
{
    auto named = [&](const char* stem, int n) {
        const int w = n > 0 ? std::snprintf(out, sizeof out, "%s_%d%s", stem, n, ext)
                            : std::snprintf(out, sizeof out, "%s%s", stem, ext);
        if (w < 0 || w >= int(sizeof out))
            out[0] = '\0'; // a cut name would read another file
    };
    out[0] = '\0';
    if (!type || !ext)
        return;
    if (loadout > 0) {
        named(type->loadoutFilename, loadout);
        char path[128];
        if (out[0] && vehJoinDataPath(path, type->folder, out) && fsExists(path))
            return;
    }
    named(type->nonloadoutFilename, 0);
}

int vehReadDefinitions()
{
    std::vector<VehicleType>& table = vehtypeTable();
    // Pointers into the old table end here, and a failed load leaves the table empty.
    table.clear();
    table.shrink_to_fit();

    XMLLoader2<CatalogueLoader> loader("vehicles/vehicles.xml");
    if (!loader.load(nullptr)) {
        dbgMessage(DBG_VEHICLE, 1, "Can't read vehicles.xml\n");
        return -1;
    }
    xmlNodePtr root = loader.getRootElement();
    if (named(root, "vehicles"))
        for (xmlNodePtr c = root->children; c; c = c->next)
            if (named(c, "vehicle"))
                mergeVehicleFile(c);

    size_t count = 0;
    for (xmlNodePtr c = root->children; c; c = c->next)
        count += named(c, "vehicle") ? 1 : 0;
    table.reserve(count);
    for (xmlNodePtr c = root->children; c; c = c->next) {
        if (!named(c, "vehicle"))
            continue;
        table.emplace_back();
        buildRecord(table.back(), c);
    }
    // The nodes die with the document; from here on only the records are used.
    loader.close();

    for (size_t j = 0; j < table.size(); ++j) {
        VehicleType& t = table[j];
        t.VehicleTypeNum = int32_t(j);
        // Set before the text files are read; -1 can't be mistaken for a position, as 0 could.
        for (int p = 0; p < VEH_POSITIONS; ++p)
            t.childGunPosition[p] = t.parentGunPosition[p] = -1;
        weapFindWeaponByName(&t.WeaponSpec, t.Id, uint32_t(j));
        readInfoText(t);
        if (t.stateFile[0])
            vehReadStateFile(&t, t.folder, t.stateFile);
        if (t.hitFile[0])
            vehReadHitListFile(&t, t.folder, t.hitFile);
        if (t.turretFile[0])
            vehReadTurretFile(&t, t.folder, t.turretFile);
        if (t.loadoutFile[0])
            vehReadLoadoutFile(&t, t.folder, t.loadoutFile);
        if (t.soundFile[0])
            vehReadSoundFile(&t, t.folder, t.soundFile);
        t.VehicleIsMultiCrew = 0;
        // Evaluated after the text files have been read. Modes 0 and 1 don't count, while a
        // negative mode does: as unsigned, -1 becomes 4294967295.
        for (int p = 0; p < VEH_POSITIONS; ++p)
            if (uint32_t(t.multiCrewMode[p]) > 1)
                t.VehicleIsMultiCrew = 1;
    }
    dbgMessage(DBG_VEHICLE, 1, "Vehicle catalogue read: %u types\n", unsigned(table.size()));
    return 0;
}
