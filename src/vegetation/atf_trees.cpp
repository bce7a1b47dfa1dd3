// Tree types: the type list, model loading and set-up, collision geoms and the table of types.
#include "vegetation/atf_trees.h"

#include "core/dbg.h"
#include "core/euler.h"
#include "core/fs.h"
#include "core/referenced.h"
#include "core/xmlloader.h"
#include "net/hoststate.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "render/uniform.h"
#include "render/vertexbuffer.h"
#include "script/scenario.h"
#include "treekit/arbora_wind_model.h"

#include <libxml/tree.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

// The culling tables hold this many types.
constexpr int kMaxTypes = 32;
// A model file larger than this is not read.
constexpr int64_t kMaxModelBytes = 64 << 20;

// The i-th entry of the list and the i-th type belong together. Entries past kMaxTypes have no
// type, so types can be the shorter of the two.
struct TypeTables {
    std::string folder;
    std::vector<TreeTypeEntry> entries;
    // Owns the trees, one for each model name. The types list merely points at them and may hold
    // the same tree several times, or null, so trees are deleted through this map.
    std::map<std::string, CTree*> models;
    std::vector<CTree*> types;
    RefPtr<oglVertexBuffer> buffer;
    std::vector<float> billboards;
    int images = 0;
    int liveInstances = 0;
    bool odeHeld = false;
    RefPtr<oglTextureObject> instances;
    bool instancesMissingSaid = false; // once a load
};

TypeTables& tables()
{
    static TypeTables t;
    return t;
}

// A name that stays inside the tree folder: no "..", no absolute or drive form.
bool SafeModelName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return false;
    // Compares whole path parts, so "oak..old" passes while "a/../b" is refused at its second
    // part. Both separators count, whichever the name uses.
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find_first_of("/\\", start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

// Text that is no number gives 0, and trailing text is ignored, so "120m" reads as 120. Infinite
// and NaN values also become 0, which keeps them out of the distances.
float NumberOf(xmlNodePtr node)
{
    xmlChar* text = xmlNodeGetContent(node);
    const float value = text ? std::strtof(reinterpret_cast<const char*>(text), nullptr) : 0.0f;
    xmlFree(text);
    return std::isfinite(value) ? value : 0.0f;
}

// The entry being read is held by its index: a tree nested in another adds entries, and the
// list may move while the outer one's numbers are still to come.
struct ListState {
    std::vector<TreeTypeEntry>* entries;
    size_t current;
};
// Larger than any list size, so the bounds check in OnNumber drops a number that stands outside
// every tree element.
constexpr size_t kNoEntry = ~size_t(0);

bool OnTree(XMLLoader* loader, xmlNodePtr node, bool entering, void* user)
{
    if (!entering)
        return true;
    ListState& state = *static_cast<ListState*>(user);
    xmlChar* name = xmlGetProp(node, reinterpret_cast<const xmlChar*>("name"));
    if (!name)
        return false; // no model to name
    state.entries->push_back(TreeTypeEntry());
    state.entries->back().name = reinterpret_cast<const char*>(name);
    // The entry's string has its own copy by now, so the library's text can go.
    xmlFree(name);
    ListState inner{state.entries, state.entries->size() - 1};
    // The children are parsed from here so that their handlers receive this tree's index as user
    // data. A nested tree gets a state of its own, and the outer index still holds when it
    // returns.
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            loader->parseElement(child, &inner);
    return false;
}

// The field is a template argument, so each number element gets a plain function that fits the
// handler signature and one body serves all four.
template <float TreeTypeEntry::*Field>
bool OnNumber(XMLLoader*, xmlNodePtr node, bool entering, void* user)
{
    ListState& state = *static_cast<ListState*>(user);
    if (entering && state.current < state.entries->size())
        (*state.entries)[state.current].*Field = NumberOf(node);
    return true;
}

} // namespace

// Looks the instance buffer up when a tree is made, so a missing one is reported during loading.
// Once found it is cached and later trees reuse it.
CTree::CTree()
{
    if (!oglIsLegacyProfile())
        atfInstanceBuffer();
}

CTree::~CTree()
{
    for (int slot = MATERIAL_COUNT - 1; slot >= 0; --slot)
        setMaterial(slot, nullptr);
    // The geoms belong to this tree, and they have to go while ODE is still initialised.
    // atfFreeTreeTypes deletes the trees before it calls dCloseODE for that reason.
    for (dxGeom* geom : m_geoms)
        dGeomDestroy(geom);
}

void CTree::setMaterial(int slot, oglMaterial* material)
{
    oglMaterial* old = m_materials[slot];
    if (old == material)
        return;
    // The new reference is taken and stored before the old one is dropped, so the slot never
    // points at a released material.
    refTake(material);
    m_materials[slot] = material;
    if (!old)
        return;
    // The last reference goes to the deferred-delete handler when one is installed.
    if (old->referenceCount() == 1 && refGetDeleteHandler()) {
        old->unrefNoDelete();
        refGetDeleteHandler()(old);
    } else {
        old->unref();
    }
}

// Tells the kit its settings, reads the whole file into memory, lets the kit parse and compute it,
// then derives the capsule matrices and creates the materials. Textures and geometry come later,
// from atfBuildTreeTypes. Any failure returns before materials are made.
bool CTree::loadModel(const TreeTypeEntry& entry, uint32_t seed, CArboraWind* wind)
{
    m_wind = wind;
    // A cluster distance of 0 means none was given. With near 100 and clusternear 150, m_near
    // becomes 150, while SetLodLimits below still receives 100.
    m_near = entry.clusternear != 0.0f ? entry.clusternear : entry.near;
    m_far = entry.clusterfar != 0.0f ? entry.clusterfar : entry.far;
    m_christmas = entry.name.find("Christmas") != std::string::npos && clientTextureTheme() == 1;
    CArboraRT::SetNumWindMatrices(wind ? wind->GetNumWindMatrices() : 4);
    CArboraRT::SetTextureFlip(false);
    m_modelPath = tables().folder + entry.name;
    const size_t dot = m_modelPath.rfind('.');
    // Keeps the folder and cuts the extension, so "trees/oak.bin" becomes "trees/oak". This is the
    // name atfGetTreeModelName hands out.
    m_baseName = dot == std::string::npos || dot == 0 ? m_modelPath : m_modelPath.substr(0, dot);

    if (!SafeModelName(entry.name)) {
        dbgMessage(1, 1, "Tree model %s is missing (a name outside the tree folder)", entry.name.c_str());
        return false;
    }
    const int64_t size = fsFileSize(m_modelPath.c_str());
    // A missing or empty file fails without a message here; the summary in atfBuildTreeTypes then
    // lists the type as having no model. The upper bound also keeps the size within the int32_t
    // that LoadTree takes.
    if (size <= 0 || size > kMaxModelBytes) {
        if (size > kMaxModelBytes)
            dbgMessage(1, 1, "Tree model %s is too large (%lld bytes)", m_modelPath.c_str(),
                       static_cast<long long>(size));
        return false;
    }
    const int64_t handle = fsOpen(m_modelPath.c_str(), true);
    if (handle < 0)
        return false;
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    const int64_t got = fsRead(handle, bytes.data(), static_cast<uint64_t>(size));
    fsClose(handle);
    // A short read would leave zeros at the end of the buffer, and the kit would parse them as
    // model data.
    if (got != size) {
        dbgMessage(1, 1, "Tree model %s read short (%lld of %lld bytes)", m_modelPath.c_str(),
                   static_cast<long long>(got), static_cast<long long>(size));
        return false;
    }
    bool ok = LoadTree(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Swapping with an empty vector gives the memory back at once, where clear() would keep it
    // through Compute. Nothing may point into the file's bytes after LoadTree.
    std::vector<unsigned char>().swap(bytes);
    if (ok) {
        SetBranchLightingMethod(0);
        SetLeafLightingMethod(0);
        SetFrondLightingMethod(0);
        SetBranchWindMethod(0);
        SetLeafWindMethod(0);
        SetFrondWindMethod(0);
        ok = Compute(nullptr, seed, true);
    }
    if (!ok) {
        dbgMessage(1, 1, "%s", CArboraRT::GetCurrentError());
        return false;
    }
    SetLodLimits(entry.near, entry.far);
    SetLeafRockingState(true);
    CArboraRT::SetDropToBillboard(true);
    // One matrix is stored for each capsule, not for each collision object. For a sphere, a
    // capsule, a box and a capsule, matrices 0 and 1 belong to objects 1 and 3. The angles come in
    // degrees: 90 becomes about 1.5708, and the second one changes sign.
    for (int32_t i = 0; i < GetCollisionObjectCount(); ++i) {
        int32_t kind = -1;
        float angles[3] = {};
        if (!GetCollisionObject(static_cast<uint32_t>(i), kind, nullptr, nullptr, angles) || kind != 1)
            continue;
        std::array<float, 16> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        eulerToMatrix(m.data(), 0, angles[0] * 0.017453f, -angles[1] * 0.017453f, angles[2] * 0.017453f);
        m_capsuleMatrices.push_back(m);
    }
    GetLightingAttributes(m_shaderSupport);
    auto fresh = [](const char* program) {
        oglMaterial* m = new oglMaterial;
        if (program)
            m->setProgramName(program);
        return m;
    };
    if (!material(BRANCH_DEPTH))
        setMaterial(BRANCH_DEPTH, fresh("BranchDepth"));
    if (!material(FROND_DEPTH))
        setMaterial(FROND_DEPTH, fresh("FrondDepth"));
    if (!material(LEAF_DEPTH))
        setMaterial(LEAF_DEPTH, fresh("LeafDepth"));
    for (int slot : {BRANCH, LEAF, FROND, BILLBOARD, HORIZONTAL})
        setMaterial(slot, fresh(nullptr));
    // The plain materials exist on the legacy profile alone. Code that fills them has to accept
    // null, and atfSelectTreeMaterials must not pick them elsewhere.
    if (oglIsLegacyProfile())
        for (int slot : {BRANCH_PLAIN, LEAF_PLAIN, BILLBOARD_PLAIN, HORIZONTAL_PLAIN})
            setMaterial(slot, fresh(nullptr));
    return true;
}

// Chooses one list file: the Christmas one under that theme, else the active scenario's own when
// it can be opened, else the one in the folder. The old entries are cleared first, so a file that
// cannot be read leaves the list empty.
void atfLoadTreeTypes(const char* folder)
{
    TypeTables& t = tables();
    t.entries.clear();
    const std::string base = folder ? folder : "";
    std::string path = base + "trees.xml";
    if (clientTextureTheme() == 1) {
        path = base + "Christmas_Tree/trees.xml";
    } else if (ScenarioManager::GetInstance() && ScenarioManager::GetInstance()->IsActive()) {
        const std::string own = scenResolveTerrainPath(ScenarioManager::GetInstance(), "trees.xml", 0);
        // Opened just to learn whether the file is there. The loader is given the path and reads
        // it by itself.
        const int64_t handle = fsOpen(own.c_str(), true);
        if (handle >= 0) {
            fsClose(handle);
            path = own;
        }
    }
    // The loader's safe parse: no network, no DTD loading, no external entities.
    XMLLoader loader(path.c_str(), nullptr, XMLLoader::kDefaultOptions);
    loader.setElementHandler("tree", OnTree);
    loader.setElementHandler("near", OnNumber<&TreeTypeEntry::near>);
    loader.setElementHandler("far", OnNumber<&TreeTypeEntry::far>);
    loader.setElementHandler("clusternear", OnNumber<&TreeTypeEntry::clusternear>);
    loader.setElementHandler("clusterfar", OnNumber<&TreeTypeEntry::clusterfar>);
    ListState state{&t.entries, kNoEntry};
    loader.load(&state);
}

// Expects an empty type list and a live vertex buffer, as atfInitTreeTypes leaves them after
// atfFreeTreeTypes. The i-th push must land at index i, because stored tree kinds and the summary
// below both rely on that index.
void atfBuildTreeTypes(CArboraWind* wind)
{
    TypeTables& t = tables();
    const bool legacy = oglIsLegacyProfile();
    for (size_t i = 0; i < t.entries.size(); ++i) {
        const TreeTypeEntry& entry = t.entries[i];
        if (i >= static_cast<size_t>(kMaxTypes)) {
            dbgMessage(1, 1, "Tree type %zu (%s) is past the %d tree types the forest holds: not built", i,
                       entry.name.c_str(), kMaxTypes);
            continue;
        }
        auto known = t.models.find(entry.name);
        // Entries with the same model share one tree, so the distances of the first entry count
        // and those of later ones are not used. A model that failed is not in the map and is tried
        // again for the next entry naming it.
        if (known != t.models.end()) {
            t.types.push_back(known->second);
            continue;
        }
        CTree* tree = new CTree;
        if (!tree->loadModel(entry, 1, wind)) {
            delete tree;
            t.types.push_back(nullptr); // the index stays this entry's
            continue;
        }
        for (int32_t k = 0; k < tree->GetCollisionObjectCount(); ++k) {
            int32_t kind = -1;
            float position[3], d[3], angles[3];
            if (!tree->GetCollisionObject(static_cast<uint32_t>(k), kind, position, d, angles))
                continue;
            // All three dimensions are checked whatever the shape. Negative, infinite and NaN
            // values drop the object, while 0 passes.
            bool usable = true;
            for (float v : d)
                usable = usable && std::isfinite(v) && v >= 0.0f;
            if (!usable)
                continue;
            dGeomID geom = nullptr;
            // The null space leaves each geom outside any ODE space, so nothing but the tree
            // destroys it. A capsule is made half as thick again as its data says: a radius of 0.4
            // becomes 0.6.
            if (kind == 0)
                geom = dCreateSphere(nullptr, d[0]);
            else if (kind == 1)
                geom = dCreateCapsule(nullptr, 1.5f * d[0], d[1]);
            else if (kind == 2)
                geom = dCreateBox(nullptr, d[0], d[1], d[2]);
            if (!geom)
                continue;
            dGeomSetCategoryBits(geom, 8);
            tree->m_geoms.push_back(geom);
        }
        atfBuildBranchGeometry(tree, legacy);
        atfBuildFrondGeometry(tree, legacy);
        atfBuildLeafGeometry(tree, legacy);
        tree->loadBranchTextures();
        tree->loadCompositeMaps();
        tree->loadBillboardTextures();
        // The image count and the table run on from type to type, so each tree's records follow
        // those of the trees before it.
        atfBuildBillboards(tree, t.images, t.billboards);
        // Comes after the geometry, texture and billboard steps, so the kit's transient data is
        // still there while they run.
        tree->DeleteTransientData();
        t.models[entry.name] = tree;
        t.types.push_back(tree);
    }
    if (t.buffer)
        t.buffer->upload();
    for (size_t i = 0; i < t.types.size(); ++i) {
        const CTree* tree = t.types[i];
        if (!tree) {
            dbgMessage(1, 1, "Tree type %zu (%s): no model", i, t.entries[i].name.c_str());
            continue;
        }
        dbgMessage(1, 1, "Tree type %zu (%s): %d branch, %d frond, %d leaf levels, %d billboard images (%s path)", i,
                   t.entries[i].name.c_str(), tree->m_hasBranches ? tree->GetNumBranchLodLevels() : 0,
                   tree->m_hasFronds ? tree->GetNumFrondLodLevels() : 0,
                   tree->m_hasLeaves ? tree->GetNumLeafLodLevels() : 0, tree->m_billboardImages,
                   legacy ? "legacy" : "core");
    }
}

// The order matters: ODE must be up before geoms are created, the buffer must exist before the
// builders add to it, and the folder must be set before models and textures build their paths from
// it.
void atfInitTreeTypes(const char* folder, CArboraWind* wind)
{
    TypeTables& t = tables();
    // The flag pairs each dInitODE2 with one dCloseODE, even when this is called twice without a
    // free between.
    if (!t.odeHeld) {
        dInitODE2(0);
        t.odeHeld = true;
    }
    t.buffer = new oglVertexBuffer;
    t.folder = folder ? folder : "";
    atfLoadTreeTypes(t.folder.c_str());
    atfBuildTreeTypes(wind);
}

// Deletes each tree once through the model map, although the type list may name it several times.
// The vertex buffer is kept; atfReleaseTreeVertexBuffer lets that go.
void atfFreeTreeTypes()
{
    TypeTables& t = tables();
    for (auto& [name, tree] : t.models)
        delete tree;
    t.models.clear();
    t.types.clear();
    t.entries.clear();
    t.billboards.clear();
    t.images = 0;
    t.liveInstances = 0;
    t.instances = nullptr;
    t.instancesMissingSaid = false;
    if (t.odeHeld) {
        dCloseODE();
        t.odeHeld = false;
    }
}

void atfReleaseTreeVertexBuffer()
{
    tables().buffer = nullptr;
}

int atfGetTreeCount()
{
    return static_cast<int>(tables().types.size());
}

// The tree must be adopted once only, since each call adds a map entry and atfFreeTreeTypes
// deletes every entry's tree.
int atfAdoptTreeType(CTree* tree)
{
    TypeTables& t = tables();
    if (!tree)
        return -1;
    // The leading control character is not allowed in XML 1.0 text, so no model name from the list
    // can equal this key. The literal is split because "a" and "d" are hex digits and would
    // otherwise be read as part of the escape.
    t.models["\x01" "adopted " + std::to_string(t.types.size())] = tree;
    t.types.push_back(tree);
    return static_cast<int>(t.types.size()) - 1;
}

CTree* atfGetTree(int index)
{
    const std::vector<CTree*>& types = tables().types;
    return index >= 0 && static_cast<size_t>(index) < types.size() ? types[static_cast<size_t>(index)] : nullptr;
}

oglVertexBuffer* atfGetTreeVertexBuffer()
{
    return tables().buffer.get();
}

const std::vector<float>& atfGetBillboardTable()
{
    return tables().billboards;
}

int atfGetBillboardImageCount()
{
    return tables().images;
}

// The text belongs to the tree and is gone once the tree is deleted.
const char* atfGetTreeModelName(const CTree* tree)
{
    return tree ? tree->m_baseName.c_str() : "";
}

const std::vector<TreeTypeEntry>& atfGetTreeTypeEntries()
{
    return tables().entries;
}

const std::string& atfGetTreeFolder()
{
    return tables().folder;
}

oglTextureObject* atfInstanceBuffer()
{
    RefPtr<oglTextureObject>& buffer = tables().instances;
    bool& reported = tables().instancesMissingSaid;
    // A failed lookup is repeated on the next call, while the message appears once until
    // atfFreeTreeTypes resets the flag.
    if (!buffer)
        buffer = oglFindBlockBuffer("dynamicglobal");
    if (!buffer && !reported) {
        dbgMessage(1, 1, "The shader definitions have no buffer \"dynamicglobal\": trees are not drawn on the core path");
        reported = true;
    }
    return buffer.get();
}
