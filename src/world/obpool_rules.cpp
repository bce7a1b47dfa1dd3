// What a model is, read from its path and its nodes, and the questions other areas ask of it.
#include "world/obpool.h"
#include "world/ob.h"
#include "world/ob_local.h"
#include "core/dbg.h"
#include "phys/physcollider.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// A null path folds to an empty string, which matches no folder and so ends as POOL_CLASS_NONE.
// Slashes become backslashes and letters lower case, so "Terrain/Bld/House" becomes
// "terrain\bld\house".
std::string foldPath(const char* text)
{
    std::string s(text ? text : "");
    for (char& c : s)
        c = c == '/' ? '\\' : char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The flags are compared as a number, not tested as a bit: a value of OBJECT_GROUPING or more,
// from whatever bits, rules the node out even when it has vertices.
bool hasGeometry(const OBJECT* n) { return n->vertexCount > 0 && n->flags < OBJECT_GROUPING; }

// "place" followed by a number anywhere in the name: that number; -1 when none follows.
int placeNumber(const char* name)
{
    // The search goes on after a "place" without a digit: "placeholder_place12b" fails at the "h",
    // then finds the second one and gives 12, since strtol stops at the "b".
    for (const char* p = std::strstr(name, "place"); p; p = std::strstr(p + 1, "place")) {
        const char* q = p + 5;
        if (std::isdigit(static_cast<unsigned char>(*q)))
            return int(std::strtol(q, nullptr, 10));
    }
    return -1;
}

bool equalsNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the end of the shorter string, so both must have ended here: "hit" against
    // "hitmap" compares the terminator with "m" and fails.
    return *a == *b;
}

// Depth first from start: the node, its children, then its siblings. No chains.
template <typename F> const OBJECT* findNode(const OBJECT* start, F&& match, int depth = 0)
{
    // Siblings are taken by the loop and children by recursion, so a long sibling list costs no
    // stack. The depth limit cuts off anything nested 512 levels or more below the start.
    for (const OBJECT* n = start; n && depth < 512; n = n->sibling) {
        if (match(n))
            return n;
        if (const OBJECT* c = findNode(n->child, match, depth + 1))
            return c;
    }
    return nullptr;
}

// The box is input as well as output: the caller seeds it, and the first node and its later
// siblings widen it, children not included. Seed it inverted (min above max) to learn whether
// anything was added, since it then stays inverted and the result is false.
bool growBox(const OBJECT* first, float box[2][3])
{
    float b[2][3];
    std::memcpy(b, box, sizeof b);
    // Bounds the walk at 65536 nodes, so a sibling list that loops back on itself still ends.
    int guard = 0;
    for (const OBJECT* n = first; n && guard < 65536; n = n->sibling, ++guard) {
        if (!n->vertexCount)
            continue; // a node without a mesh has no bounds to add
        // Node bounds are relative to the node's position: a boxMin of -2 and boxMax of 3 at
        // position 10 cover 8 to 13.
        for (int k = 0; k < 3; ++k) {
            b[0][k] = std::fmin(b[0][k], n->boxMin[k] + n->position[k]);
            b[1][k] = std::fmax(b[1][k], n->boxMax[k] + n->position[k]);
        }
    }
    std::memcpy(box, b, sizeof b);
    return b[0][0] <= b[1][0] && b[0][1] <= b[1][1] && b[0][2] <= b[1][2];
}

// For each of the four names the first matching node gets colliders, in any letter case; a name
// the tree lacks is passed over.
void buildColliders(POOL_OBJECT* model, OBJECT* root)
{
    for (const char* name : {"hitmap", "inside", "outside", "lodhulk"}) {
        const OBJECT* n = findNode(root, [&](const OBJECT* o) { return equalsNoCase(o->name, name); });
        if (n)
            physBuildNodeColliders(model, const_cast<OBJECT*>(n), false, true);
    }
}

} // namespace

// "cloud" is looked for in the file name alone and beats the folders, so "Terrain/Clouds/a" is
// still a terrain model.
int32_t obpoolClassFromPath(const char* path)
{
    std::string p = foldPath(path);
    size_t cut = p.find_last_of('\\');
    std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
    if (contains(name, "cloud"))
        return POOL_CLASS_CLOUD;
    static const struct {
        const char* folder;
        int32_t cls;
    } folders[] = {
        {"terrain\\ag\\", POOL_CLASS_AG},         {"terrain\\bld\\", POOL_CLASS_BUILDING},
        {"terrain\\brdg\\", POOL_CLASS_BRIDGE},   {"terrain\\cap\\", POOL_CLASS_CAPTURE},
        {"terrain\\cp\\", POOL_CLASS_CP},         {"terrain\\fac\\", POOL_CLASS_FACILITY},
        {"terrain\\grass\\", POOL_CLASS_GRASS},   {"terrain\\spwn\\", POOL_CLASS_SPAWN},
        {"terrain\\", POOL_CLASS_TERRAIN},        {"vehicles\\", POOL_CLASS_VEHICLE},
    };
    // The first hit wins, so the plain "terrain\" entry must stay behind its subfolders, or a
    // building would be classed as terrain.
    for (const auto& f : folders)
        if (contains(p, f.folder))
            return f.cls;
    return POOL_CLASS_NONE;
}

// Needs the model's path, name, type and node tree in place. The order inside matters: nodes give
// the box, the box can change the class, and the class decides what the nodes are stamped with and
// whether colliders are built.
void obpoolApplyModelRules(POOL_OBJECT* model)
{
    if (!model || !model->root)
        return;
    model->modelClass = obpoolClassFromPath(model->path);
    model->placeMode = 16;
    // Plain assignment, so flags from before are lost. The model counts as instance-only until a
    // node with geometry clears the bit below.
    model->flags = POOL_INSTANCE_ONLY;
    // Starts inverted, so the first vertex sets both ends; anyBox keeps these infinities from
    // being copied to the model.
    float box[2][3] = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    bool anyBox = false;
    std::vector<ObInstanceRef> refs;
    std::vector<OBJECT*> nodes;
    obWalkTree(model->root, [&](OBJECT* n) { nodes.push_back(n); });
    for (OBJECT* n : nodes) {
        if (n->flags & OBJECT_LOD)
            n->poolNodeFlags |= POOL_NODE_LOD;
        // When several nodes carry a number, the last one walked wins; a "place" without a number
        // leaves the mode alone.
        if (std::strstr(n->name, "place")) {
            int mode = placeNumber(n->name);
            if (mode >= 0)
                model->placeMode = mode;
        }
        if (std::strstr(n->name, "damage"))
            model->flags |= POOL_DAMAGEABLE;
        if (hasGeometry(n)) {
            model->flags &= ~POOL_INSTANCE_ONLY;
            // The box covers base vertices moved by their own node's position; parent positions
            // and the matrix are not applied.
            if (n->baseVertices) {
                for (int i = 0; i < n->vertexCount; ++i)
                    for (int k = 0; k < 3; ++k) {
                        float v = n->baseVertices[i].pos[k] + n->position[k];
                        box[0][k] = std::fmin(box[0][k], v);
                        box[1][k] = std::fmax(box[1][k], v);
                    }
                anyBox = true;
            }
        }
        // A node that already has a record keeps it. The allocation doesn't throw, so dof can
        // still be null afterwards.
        if ((n->flags & OBJECT_DOF) && !n->dof)
            n->dof = new (std::nothrow) DOF_NODE{};
        // The nine characters include the space: "instance tree01" asks the pool for "tree01".
        if (std::strncmp(n->name, "instance ", 9) == 0) {
            // The referenced model loads now; a reference to a missing model is dropped.
            POOL_OBJECT* ref = obpoolGetModel(n->name + 9);
            // A model naming itself is dropped like one that didn't load, which keeps it out of
            // its own instance list.
            if (ref && ref != model) {
                ObInstanceRef r{};
                r.model = ref;
                std::memcpy(r.matrix, n->matrix, sizeof r.matrix);
                const char* line = nullptr;
                r.ontoMaster = n->comment && obFindTagText(&line, n->comment, "ontomaster") ? 1 : 0;
                refs.push_back(r);
            } else {
                dbgMessage(DBG_OLD, 2, "Model %s: instance of %s not loaded", model->name, n->name + 9);
            }
        }
    }
    if (anyBox) {
        std::memcpy(model->boxMin, box[0], sizeof model->boxMin);
        std::memcpy(model->boxMax, box[1], sizeof model->boxMax);
    }
    // A terrain model spanning a whole cell (and not one of the "ob" overlays) is a cell model.
    if (model->modelClass == POOL_CLASS_TERRAIN && anyBox && !std::strstr(model->name, "ob1") &&
        !std::strstr(model->name, "ob2") && !std::strstr(model->name, "ob3") && model->boxMin[0] <= -400.0f &&
        model->boxMax[0] >= 400.0f && model->boxMin[1] <= -400.0f && model->boxMax[1] >= 400.0f)
        model->modelClass = POOL_CLASS_CELL;
    // The old list goes before the new one is stored, so applying the rules again replaces it. The
    // count is raised after a successful allocation, so it never promises entries behind a null
    // pointer.
    delete[] model->instances;
    model->instances = nullptr;
    model->instanceCount = 0;
    if (!refs.empty()) {
        model->instances = new (std::nothrow) ObInstanceRef[refs.size()];
        if (model->instances) {
            std::memcpy(model->instances, refs.data(), refs.size() * sizeof(ObInstanceRef));
            model->instanceCount = int32_t(refs.size());
        }
    }
    // A second pass, because the class may have become POOL_CLASS_CELL after the first one.
    for (OBJECT* n : nodes) {
        n->modelClass = model->modelClass;
        n->modelType = model->type;
    }
    if (obpoolWantsNodeCollider(model))
        buildColliders(model, model->root);
}

// Parts from obpoolWantsNodeCollider over cells alone: a cell of type 8 gives true here and false
// there.
bool obpoolKeepsStoredTransform(const POOL_OBJECT* m)
{
    if (!m)
        return false;
    if (m->modelClass == POOL_CLASS_SPAWN || m->modelClass == POOL_CLASS_CLOUD)
        return false;
    if (m->modelClass == POOL_CLASS_CELL && ((m->type >= 11 && m->type <= 14) || m->type == 16))
        return true;
    // For terrain the border lies between types 10 and 11: 10 gives false, 11 gives true. Type 5
    // gives false in whatever class reaches this line.
    return !(m->type == 5 || (m->modelClass == POOL_CLASS_TERRAIN && m->type <= 10));
}

bool obpoolWantsNodeCollider(const POOL_OBJECT* m)
{
    if (!m)
        return false;
    // Must come before the class test below, which turns away the remaining cells.
    if (m->modelClass == POOL_CLASS_CELL && ((m->type >= 11 && m->type <= 14) || m->type == 16))
        return true;
    if (m->modelClass == POOL_CLASS_SPAWN || m->modelClass == POOL_CLASS_CELL || m->modelClass == POOL_CLASS_CLOUD)
        return false;
    return !(m->type == 5 || (m->modelClass == POOL_CLASS_TERRAIN && m->type <= 10));
}

// Types 12 and 13 qualify in every class, 6 and 10 just outside terrain and cells.
bool obpoolHasInstanceGeometry(const POOL_OBJECT* m)
{
    if (!m)
        return false;
    if ((m->type == 6 || m->type == 10) && m->modelClass != POOL_CLASS_TERRAIN && m->modelClass != POOL_CLASS_CELL)
        return true;
    return m->type == 12 || m->type == 13;
}

bool obpoolIsBranchNode(const OBJECT* node) { return node && (node->poolNodeFlags & POOL_NODE_BRANCH); }
// Reads the mark that obpoolApplyModelRules sets from OBJECT_LOD.
bool obpoolIsLodNode(const OBJECT* node) { return node && (node->poolNodeFlags & POOL_NODE_LOD); }

// A null start searches the whole model. The box grows by the node found and the siblings after
// it, from the values the caller put in.
bool obpoolFindBoxByName(const POOL_OBJECT* model, float box[2][3], const char* name, const OBJECT* start)
{
    if (!model || !box || !name)
        return false;
    const OBJECT* n = findNode(start ? start : model->root, [&](const OBJECT* o) { return equalsNoCase(o->name, name); });
    return n && growBox(n, box);
}

// Unlike the search by full name, this one minds letter case.
bool obpoolFindBoxByNamePart(const POOL_OBJECT* model, float box[2][3], const char* part, const OBJECT* start)
{
    if (!model || !box || !part)
        return false;
    const OBJECT* n = findNode(start ? start : model->root, [&](const OBJECT* o) { return std::strstr(o->name, part); });
    return n && growBox(n, box);
}

// The three outputs are also inputs, with 0 meaning not set, so passing the same variables for
// several models carries the minimum on. A branch here is a direct child of the root.
void obpoolGetModelStats(const POOL_OBJECT* model, int* vertexCount, int* branchCount, float* size)
{
    if (!model || !vertexCount || !branchCount || !size)
        return;
    if (!model->root) {
        dbgPrintf("GetBranchStats - node arg = nullptr");
        return;
    }
    for (OBJECT* b = model->root->child; b; b = b->sibling) {
        int verts = 0, meshes = 0;
        obWalkTree(b, [&](OBJECT* n) {
            if (n->flags < OBJECT_GROUPING && n->vertexCount) {
                verts += n->vertexCount;
                ++meshes;
            }
        });
        // Branches of 900, 300 and 500 vertices, starting from 0, leave 300. The mesh count and
        // size are looked at just for a branch that lowers the vertex count, and change if its
        // mesh count is lower too.
        if (*vertexCount == 0 || verts < *vertexCount) {
            *vertexCount = verts;
            if (*branchCount == 0 || meshes < *branchCount) {
                *branchCount = meshes;
                *size = std::sqrt(std::fmax(b->radiusSq, 0.0f));
            }
        }
    }
}
