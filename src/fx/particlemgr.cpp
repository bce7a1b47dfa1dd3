#include "fx/particlemgr.h"

#include "app/cam.h"
#include "core/dbg.h"
#include "fx/fx_local.h"
#include "render/frustum.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "world/light.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace fxv;

namespace {

ParticleMgr* g_mgr = nullptr;
bool g_firstUpdate = true;
LIGHT_SOURCE* g_sun = nullptr;
LIGHT_SOURCE* g_moon = nullptr;
uint32_t g_serial = 0;

// A light found once is kept, unless its slot has since been given to another light.
LIGHT_SOURCE* findLight(LIGHT_SOURCE** held, const char* name)
{
    if (!*held || std::strcmp((*held)->name, name) != 0 || !(*held)->used)
        *held = lightFind(name);
    return *held;
}

} // namespace

ParticleMgr* fxGetParticleMgr() { return g_mgr; }

void fxInitParticleMgr()
{
    fxKillParticleMgr();
    fxResetParticleMgrState();
    g_mgr = new ParticleMgr;
    g_mgr->init();
}

void fxKillParticleMgr()
{
    delete g_mgr;
    g_mgr = nullptr;
}

uint32_t fxParticleSerialCounter() { return g_serial; }

void fxResetParticleMgrState()
{
    g_firstUpdate = true;
    g_sun = g_moon = nullptr;
}

namespace {
// Free nodes of one size, linked through their first bytes; the blocks live as long as the
// program (a node can be given back by a set destroyed at exit).
struct NodeStore {
    size_t bytes = 0;
    void* free = nullptr;
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
};

NodeStore& nodeStore(size_t bytes)
{
    static NodeStore* stores = new NodeStore[4];
    for (int i = 0; i < 4; ++i) {
        if (stores[i].bytes == bytes)
            return stores[i];
        if (stores[i].bytes == 0) {
            stores[i].bytes = bytes;
            return stores[i];
        }
    }
    std::abort(); // one node type per set kind; never more than a few
}
} // namespace

void* LiveNodePool::take(size_t bytes)
{
    constexpr size_t kPerBlock = 1024;
    const size_t size = (std::max(bytes, sizeof(void*)) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    NodeStore& store = nodeStore(size);
    if (!store.free) {
        store.blocks.emplace_back(new unsigned char[size * kPerBlock]);
        unsigned char* block = store.blocks.back().get();
        // Linked from the last so the block's nodes are handed out in address order.
        for (size_t i = kPerBlock; i-- > 0;) {
            void* node = block + i * size;
            std::memcpy(node, &store.free, sizeof(void*));
            store.free = node;
        }
    }
    void* node = store.free;
    std::memcpy(&store.free, node, sizeof(void*));
    return node;
}

void LiveNodePool::give(void* node, size_t bytes)
{
    const size_t size = (std::max(bytes, sizeof(void*)) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    NodeStore& store = nodeStore(size);
    std::memcpy(node, &store.free, sizeof(void*));
    store.free = node;
}

ParticleMgr::~ParticleMgr()
{
    if (initialised)
        kill();
    refDrop(particleMaterial);
    particleMaterial = nullptr;
}

void ParticleMgr::init()
{
    const DataFx* data = fxGetDataFx();
    rainAtlasIndex = data ? data->findAtlasIndex("rain") : -1;
    if (!oglIsLegacyProfile()) {
        particleProgram = OpenGLShader::instance().findProgram("particle");
        refDrop(particleMaterial);
        particleMaterial = new oglMaterial;
        refTake(particleMaterial);
        particleMaterial->setProgramName("particle");
        if (data)
            particleMaterial->setTexture(0, data->atlasTexture);
    }
    initialised = 1;
}

void ParticleMgr::kill()
{
    if (initialised) {
        for (Particle2* p : live)
            freeList.push_back(p);
        for (Particle2* p : freeList)
            delete p;
        live.clear();
        freeList.clear();
        mainList.clear();
        flatList.clear();
    }
    dbgPrintf("[ParticleMgr::kill]");
}

Particle2* ParticleMgr::newParticle()
{
    Particle2* p;
    if (freeList.empty()) {
        p = new Particle2;
    } else {
        p = freeList.front();
        freeList.pop_front();
    }
    // 0 marks a particle in the free list, so the counter skips it when it wraps.
    if (++g_serial == 0)
        ++g_serial;
    p->serial = g_serial;
    p->reset();
    live.insert(p);
    return p;
}

Particle2* ParticleMgr::newParticleByTexture(const char* atlasName)
{
    const DataFx* data = fxGetDataFx();
    const int32_t index = data ? data->findAtlasIndex(atlasName) : -1;
    if (index < 0)
        return nullptr;
    Particle2* p = newParticle();
    p->atlasIndex = int16_t(index);
    return p;
}

void ParticleMgr::updateLightColour()
{
    LIGHT_SOURCE* sun = findLight(&g_sun, "sun");
    LIGHT_SOURCE* moon = findLight(&g_moon, "moon");
    if (!sun || !moon) {
        dbgPrintf("ERROR: Cannot find sun/moon object");
        return;
    }
    const LIGHT_SOURCE* l = (sun->flags & LIGHT_ON) ? sun : moon;
    const float e = std::max(0.0f, l->direction[2]);
    for (int i = 0; i < 3; ++i)
        lightColour[i] = std::clamp(e * l->diffuse[i] + l->ambient[i], 0.0f, 1.0f);
}

void ParticleMgr::update()
{
    const Vec3f eye = camEyePosition();
    if (g_firstUpdate) {
        previousCamera = eye;
        g_firstUpdate = false;
    }
    // The previous position follows the camera in every frame, with or without particles, so a
    // particle made after a quiet spell sees one frame's movement.
    const Vec3f move = sub(eye, previousCamera);
    previousCamera = eye;
    if (live.empty())
        return;
    if (!particleProgram)
        updateLightColour();

    const int32_t now = fxNow();
    for (auto it = live.begin(); it != live.end();) {
        Particle2* p = *it;
        if (now < p->t0) {
            p->lastUpdateTime = now;
            ++it;
            continue;
        }
        if (p->dead) {
            if (p->endCallback)
                p->endCallback(p, p->t0);
            p->serial = 0;
            freeList.push_back(p);
            it = live.erase(it);
            continue;
        }
        if (p->lifetime != -1 && p->updated && fxMsSince(now, p->t0) > fxMsSince(p->t3, p->t0))
            p->dead = 1;
        p->updated = 1;
        p->update(move);
        p->lastUpdateTime = now;
        ++it;
    }
}

void ParticleMgr::buildRenderLists()
{
    mainList.clear();
    if (live.empty())
        return;
    const int32_t now = fxNow();
    for (Particle2* p : live) {
        if (p->dead || !p->updated || !p->visible || now < p->t0)
            continue;
        const Vec3f r = fxRenderPosition(p->position);
        const float centre[3] = {r.x, r.y, r.z};
        // Each particle is culled by its own size: a small first particle must not cull large ones.
        if (!frustumTestSphere(centre, 2.0f * p->size) || !p->buildQuad())
            continue;
        if (p->flags & PDEF_FLAT)
            flatList.push_back(p);
        else
            mainList.push_back(p);
    }
    // Sorted as (distance, particle) pairs so no comparison reaches into a particle; the sort sees
    // the same comparisons in the same order as on the particles, so the order is the same.
    sortKeys.resize(mainList.size());
    for (size_t i = 0; i < mainList.size(); ++i)
        sortKeys[i] = {mainList[i]->cameraDistance, mainList[i]};
    std::sort(sortKeys.begin(), sortKeys.end(),
              [](const SortKey& a, const SortKey& b) { return a.distance > b.distance; });
    for (size_t i = 0; i < sortKeys.size(); ++i)
        mainList[i] = sortKeys[i].particle;
}

void fxBuildParticleLists()
{
    if (!g_mgr)
        return;
    g_mgr->resumeIndex = 0;
    g_mgr->mainList.clear();
    g_mgr->flatList.clear();
    g_mgr->buildRenderLists();
}
