#include "world/obpool.h"
#include "world/obdshad.h"
#include "world/ob.h"
#include "core/dbg.h"
#include "ml/fxprox.h"
#include "world/ob_local.h"
#include "phys/cloth.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "render/oglobject.h"
#include "render/scn.h"
#include "render/vertexbuffer.h"
#include "render/water.h"

#include <GL/glew.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

std::map<std::string, POOL_OBJECT*>& models()
{
    static std::map<std::string, POOL_OBJECT*> m;
    return m;
}

std::vector<OBJECT*>& queue()
{
    static std::vector<OBJECT*> q;
    return q;
}

// Paths compare with "\" and "/" alike and case ignored.
std::string fold(const char* text)
{
    std::string s(text ? text : "");
    for (char& c : s)
        c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string baseName(const char* path)
{
    std::string s(path ? path : "");
    size_t slash = s.find_last_of("/\\");
    if (slash != std::string::npos)
        s.erase(0, slash + 1);
    size_t dot = s.rfind('.');
    if (dot != std::string::npos && dot > 0)
        s.erase(dot);
    return s;
}

// "wall.dds" + "_normal" -> "wall_normal.dds".
int findSuffixedTexture(const char* name, const char* suffix)
{
    if (!name || !*name)
        return -1;
    std::string s(name);
    size_t dot = s.rfind('.');
    size_t slash = s.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = s.size();
    s.insert(dot, suffix);
    return oglFindTexture(s.c_str());
}

// The material of a normal- or specular-mapped instance: its own copy with the program and the
// extra texture slot filled, so instances never write into the model's material.
void fillKindMaterial(OBJECT* o, const char* program, const char* suffix)
{
    oglMaterial* m = o->material ? new (std::nothrow) oglMaterial(*o->material) : new (std::nothrow) oglMaterial();
    if (!m)
        return;
    m->setProgramName(program);
    m->setTexture(0, o->textureIndex);
    m->setTexture(1, findSuffixedTexture(o->textureName, suffix));
    refTake(m);
    refDrop(o->material);
    o->material = m;
}

void runKindHooks(OBJECT* o)
{
    if (o->flags2 & OBJECT2_NORMALMAP) {
        fillKindMaterial(o, "normalmap", "_normal");
        oglSetupNormalMapObject(o);
    } else if (o->flags3 & OBJECT3_SPECULARMAP) {
        fillKindMaterial(o, "specularmap", "_spec");
        oglSetupSpecularMapObject(o);
    } else if (o->flags2 & OBJECT2_CLOTH) {
        clothRegisterObject(o);
    }
    if (o->vertexCount) {
        if (o->flags3 & OBJECT3_WATER)
            waterSetObjectHook(o);
        if (o->flags3 & OBJECT3_WATERTRACK)
            waterSetTrackHook(o);
    }
}

struct InstanceBuild {
    POOL_OBJECT* model;
    const float* matrix;
    OBJECT* root;
    uint32_t mark; // on model nodes: a node met twice is a loop in the model
    std::vector<OBJECT*> made;
    bool ok = true;
};

OBJECT* copyNode(InstanceBuild& b, const OBJECT* src)
{
    OBJECT* o = obAllocRecord();
    if (!o) {
        b.ok = false;
        return nullptr;
    }
    b.made.push_back(o);
    constexpr size_t from = offsetof(OBJECT, flags), to = offsetof(OBJECT, owned_);
    std::memcpy(reinterpret_cast<char*>(o) + from, reinterpret_cast<const char*>(src) + from, to - from);
    refTake(o->material);
    // Vertex, index, face and comment arrays stay the model's; the rest is the instance's own.
    // An instance is a world object: with the pool bit of its model's root, the render-list
    // walk would file it into the pool list, where no pass meets it again.
    o->flags2 = (o->flags2 | OBJECT2_SHAREDVERTS) & ~OBJECT2_POOL;
    o->vertices = nullptr;
    o->collider = o->transformCollider = nullptr;
    o->tree = nullptr;
    o->dof = nullptr;
    if (src->dof || (src->flags & OBJECT_DOF)) {
        o->dof = src->dof ? new (std::nothrow) DOF_NODE(*src->dof) : new (std::nothrow) DOF_NODE();
        if (!o->dof) {
            b.ok = false;
            return o;
        }
        o->dof->flags |= DOF_COPY;
    }
    o->model = b.model;
    o->modelClass = b.model->modelClass;
    o->modelType = b.model->type;
    o->modelRoot = b.root ? b.root : o;
    o->modelNode = const_cast<OBJECT*>(src);
    if (b.matrix) {
        std::memcpy(o->matrix, b.matrix, sizeof o->matrix);
        std::memcpy(o->position, b.matrix + 12, sizeof o->position);
    }
    o->owned_ |= OB_REGISTERED;
    obListAppend(o, OB_LIST_WORLD);
    runKindHooks(o);
    return o;
}

// Copies src with its chain and subtree; parent is the new parent (null for the root).
OBJECT* copyTree(InstanceBuild& b, const OBJECT* src, OBJECT* parent)
{
    if (const_cast<OBJECT*>(src)->walkMark_ == b.mark) {
        b.ok = false;
        return nullptr;
    }
    const_cast<OBJECT*>(src)->walkMark_ = b.mark;
    OBJECT* o = copyNode(b, src);
    if (!b.ok)
        return o;
    if (!b.root)
        b.root = o;
    o->parent = parent;
    OBJECT* tail = o;
    for (const OBJECT* m = src->chain; m && b.ok; m = m->chain) {
        if (const_cast<OBJECT*>(m)->walkMark_ == b.mark) {
            b.ok = false;
            break;
        }
        const_cast<OBJECT*>(m)->walkMark_ = b.mark;
        OBJECT* c = copyNode(b, m);
        if (!c)
            break;
        c->parent = parent;
        tail->chain = c;
        tail = c;
    }
    OBJECT** link = &o->child;
    for (const OBJECT* k = src->child; k && b.ok; k = k->sibling) {
        OBJECT* c = copyTree(b, k, o);
        if (!c)
            break;
        *link = c;
        link = &c->sibling;
    }
    return o;
}

// A node with geometry and no material of its own gets one made from its table indices: the
// passes draw only objects with a material, and instances share their model node's.
void giveNodeMaterials(OBJECT* root)
{
    obWalkTree(root, [](OBJECT* n) {
        if (n->material || n->flags >= OBJECT_GROUPING || n->vertexCount == 0)
            return;
        auto* m = new (std::nothrow) oglMaterial();
        if (!m)
            return;
        m->legacyMaterial = n->materialIndex;
        if (n->textureIndex >= 0)
            m->setTexture(0, n->textureIndex);
        refTake(m);
        n->material = m;
    });
}

// Models with a "shadow" node cast a drop shadow: each instance gets its own shadow object and
// becomes a caster. A vehicle model without one is logged.
void setUpDropShadow(const POOL_OBJECT* model, OBJECT* root)
{
    OBJECT* node = obFindInTree(root, "shadow");
    if (!node) {
        if (model->modelClass == POOL_CLASS_VEHICLE)
            dbgMessage(DBG_OLD, 2, "Shadow object not found in model");
        return;
    }
    if (obdshadCreate(root, node) && node->linked)
        root->flags2 |= OBJECT2_VEHICLE;
}

// Nodes whose draws read something besides their base vertices, or whose vertices the scene
// changes, keep drawing from their own arrays.
bool drawsFromModelBuffer(const OBJECT* n)
{
    return n->flags < OBJECT_GROUPING && n->vertexCount && n->baseVertices && !n->mesh &&
           !n->arrayMesh && !(n->flags & OBJECT_TERRAIN) && !(n->flags2 & (OBJECT2_NORMALMAP | OBJECT2_CLOTH)) &&
           !(n->flags3 & OBJECT3_SPECULARMAP);
}

// One part of 36-byte vertices with the node's one primitive, drawn as its own arrays would be:
// the legacy path takes the index array only with OBJECT_INDEXED (a fan draws the vertex list),
// the core path whenever there is one. -1 when an index points past the vertices.
int addNodePart(oglVertexBuffer* vb, const OBJECT* n)
{
    const bool indexed = n->indices && (!oglIsLegacyProfile() || (n->flags & OBJECT_INDEXED));
    const int indexCount = n->triangleCount * 3;
    if (indexed)
        for (int i = 0; i < indexCount; ++i)
            if (n->indices[i] >= n->vertexCount)
                return -1;
    const int part = vb->addPart(n->baseVertices, size_t(n->vertexCount) * OB_VERTEX_STRIDE);
    vb->setAttribute(0, 3, GL_FLOAT, OB_VERTEX_STRIDE, offsetof(OB_VERTEX, pos), part);
    vb->setAttribute(1, 3, GL_FLOAT, OB_VERTEX_STRIDE, offsetof(OB_VERTEX, normal), part);
    vb->setAttribute(8, 4, GL_UNSIGNED_BYTE, OB_VERTEX_STRIDE, offsetof(OB_VERTEX, colour), part);
    vb->setAttribute(2, 2, GL_FLOAT, OB_VERTEX_STRIDE, offsetof(OB_VERTEX, uv), part);
    // The core path's multi-textured draws read the base coordinates on two more sets.
    if (!oglIsLegacyProfile()) {
        vb->setAttribute(3, 2, GL_FLOAT, OB_VERTEX_STRIDE, offsetof(OB_VERTEX, uv), part);
        vb->setAttribute(4, 2, GL_FLOAT, OB_VERTEX_STRIDE, offsetof(OB_VERTEX, uv), part);
    }
    const uint32_t primitive = scnPrimitiveOf(n);
    if (indexed)
        vb->addDrawElements16(primitive, indexCount, n->indices, part);
    else
        vb->addDrawArrays(primitive, 0, n->vertexCount, part);
    return part;
}

} // namespace

oglVertexBuffer* obpoolGetVertexBuffer(POOL_OBJECT* model)
{
    if (!model || model->vertexBuffer || model->vertexBufferTried)
        return model ? model->vertexBuffer : nullptr;
    if (!oglIsDeviceUp() || !glGenBuffers || !glBufferData)
        return nullptr;
    model->vertexBufferTried = true;
    RefPtr<oglVertexBuffer> vb(new (std::nothrow) oglVertexBuffer());
    if (!vb)
        return nullptr;
    // The legacy path's multi-texture and detail passes add client arrays of their own on other
    // units to a draw: the parts bind through the context's arrays there.
    vb->setContextArrays(oglIsLegacyProfile());
    std::vector<std::pair<OBJECT*, int>> held;
    obWalkTree(model->root, [&](OBJECT* n) {
        if (!drawsFromModelBuffer(n))
            return;
        const int part = addNodePart(vb.get(), n);
        if (part >= 0)
            held.emplace_back(n, part);
    });
    if (held.empty())
        return nullptr;
    for (auto& [n, part] : held) {
        auto* mesh = new (std::nothrow) ObMeshRecord{0, nullptr, part};
        if (!mesh)
            continue; // that node draws its own arrays
        n->mesh = mesh;
        n->owned_ |= OB_OWN_MESH;
    }
    vb->upload();
    refTake(vb.get());
    model->vertexBuffer = vb.get();
    return model->vertexBuffer;
}

POOL_OBJECT* obpoolRegisterModel(const char* path, OBJECT* root)
{
    if (!path || !root)
        return nullptr;
    std::string name = baseName(path);
    std::string key = fold(name.c_str());
    if (key.empty() || models().count(key))
        return nullptr;
    auto* model = new (std::nothrow) POOL_OBJECT();
    if (!model)
        return nullptr;
    std::snprintf(model->path, sizeof model->path, "%s", path);
    std::snprintf(model->name, sizeof model->name, "%s", name.c_str());
    model->placeMode = 16;
    model->root = root;
    obUnlinkTree(root);
    obWalkTree(root, [](OBJECT* n) { n->owned_ |= OB_MODEL_NODE; });
    root->flags2 |= OBJECT2_POOL;
    obLinkObject(root);
    models()[key] = model;
    obpoolApplyModelRules(model);
    giveNodeMaterials(root);
    return model;
}

POOL_OBJECT* obpoolFindModel(const char* name)
{
    if (!name)
        return nullptr;
    auto it = models().find(fold(baseName(name).c_str()));
    return it == models().end() ? nullptr : it->second;
}

POOL_OBJECT* obpoolGetModel(const char* name)
{
    if (!name || !*name)
        return nullptr;
    if (POOL_OBJECT* m = obpoolFindModel(name))
        return m;
    return obpoolLoadModel(name);
}

const std::map<std::string, POOL_OBJECT*>& obpoolGetModelList() { return models(); }
const char* obpoolModelName(const POOL_OBJECT* model) { return model ? model->name : nullptr; }
const char* obpoolGetModelPath(const POOL_OBJECT* model) { return model ? model->path : nullptr; }

OBJECT* obpoolCreateInstanceAt(POOL_OBJECT* model, const float matrix[16])
{
    if (!model || !model->root)
        return nullptr;
    InstanceBuild b{model, matrix, nullptr, obNewWalkMark(), {}};
    OBJECT* root = copyTree(b, model->root, nullptr);
    if (!b.ok || !root) {
        for (OBJECT* o : b.made)
            obDeleteObject(o);
        return nullptr;
    }
    std::snprintf(root->name, sizeof root->name, "%s", model->name);
    setUpDropShadow(model, root);
    // Proximity particle objects: the particle update knows them for as long as they exist.
    if (model->modelClass == POOL_CLASS_CLOUD) {
        fxRegisterProximityObject(root);
        if (!root->releaseCallback)
            root->releaseCallback = [](OBJECT* o) {
                fxUnregisterProximityObject(o);
                return true;
            };
    }
    return root;
}

OBJECT* obpoolCreateInstance(const char* name, const float matrix[16], int)
{
    return obpoolCreateInstanceAt(obpoolGetModel(name), matrix);
}

OBJECT* obpoolGetInstance(const char* name) { return obpoolCreateInstanceAt(obpoolGetModel(name), nullptr); }

void obpoolQueueRelease(OBJECT* object)
{
    // Model nodes live as long as the pool: their instances read their arrays.
    if (!obIsRegistered(object) || (object->owned_ & OB_MODEL_NODE))
        return;
    for (OBJECT* q : queue())
        if (q == object)
            return;
    queue().push_back(object);
}

void obpoolRunReleases()
{
    std::vector<OBJECT*> due;
    due.swap(queue());
    // A tree queued inside another queued tree is gone by its turn: records stay readable until
    // the age step below, and a deleted record is no longer registered.
    for (OBJECT* o : due)
        if (obIsRegistered(o))
            obDeleteTree(o);
    obAgeRetiredRecords();
}

void obpoolDropQueue() { queue().clear(); }

void obpoolKill()
{
    queue().clear();
    for (auto& [key, model] : models()) {
        if (obIsRegistered(model->root))
            obDeleteTree(model->root);
        refDrop(model->vertexBuffer);
        delete[] model->instances;
        delete[] model->dofParams;
        std::free(model->fileImage);
        delete model;
    }
    models().clear();
}
