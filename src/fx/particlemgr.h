#pragma once
// The particle manager: every particle of the client, handed out from a recycling free list,
// updated once a frame, lit by the sun or moon, and sorted into the frame's render lists that the
// four particle passes draw. One global instance (fxGetParticleMgr). Main thread only.
#include "fx/particle.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <vector>

class glslProgram;
class oglMaterial;

// The live set's nodes come from blocks of a thousand, reused through a free list: the frame's
// walks over 50,000 particles then step through packed nodes instead of heap blocks scattered
// between the particles. One pool for every set of this kind (main thread only).
struct LiveNodePool {
    static void* take(size_t bytes);
    static void give(void* node, size_t bytes);
};

template <typename T> struct LiveNodeAllocator {
    using value_type = T;
    LiveNodeAllocator() = default;
    template <typename U> LiveNodeAllocator(const LiveNodeAllocator<U>&) {}
    T* allocate(size_t n)
    {
        return n == 1 ? static_cast<T*>(LiveNodePool::take(sizeof(T))) : std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n)
    {
        if (n == 1)
            LiveNodePool::give(p, sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <typename U> bool operator==(const LiveNodeAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const LiveNodeAllocator<U>&) const { return false; }
};

using ParticleSet = std::set<Particle2*, std::less<Particle2*>, LiveNodeAllocator<Particle2*>>;

class ParticleMgr {
public:
    ParticleMgr() = default;
    virtual ~ParticleMgr();
    ParticleMgr(const ParticleMgr&) = delete;
    ParticleMgr& operator=(const ParticleMgr&) = delete;

    // Rain atlas index; on the core path the "particle" program and a material holding the atlas.
    void init();
    // Every particle deleted (when initialised); logs "[ParticleMgr::kill]".
    void kill();

    // A reset particle with the next serial, in the live set; never null (the free list grows).
    Particle2* newParticle();
    // A new particle showing the named atlas image; null when the atlas lacks it.
    Particle2* newParticleByTexture(const char* atlasName);
    // Light colour, camera movement, then every live particle: waiting, retired or updated.
    void update();
    // The main list (sorted far to near) and the flat list of the visible, updated particles.
    void buildRenderLists();

    // Emission (the definition's counts, delays, keys, directions and variances).
    void emit(const ParticleDef* def, const Vec3f& direction, const Vec3d& position, int32_t startTime, float alphaScale);
    void emitWaterSurface(const ParticleDef* def, const Vec3f& direction, const Vec3d& position, int32_t startTime,
                          float alphaScale);
    // At most one particle, kept in the caller's slot; frame counts from texture[0] to texture[1].
    void emitAnimation(const ParticleDef* def, const Vec3f& direction, const Vec3d& position, int32_t startTime,
                       int32_t* frame, ParticleRef* slot);
    void emitBeam(const ParticleDef* def, const Vec3f& direction, const Vec3d& nearEnd, const Vec3d& farEnd,
                  int32_t startTime, float alphaScale);
    // One textured particle from explicit values; nothing when the atlas lacks the name.
    void spawn(const Vec3d& position, const Vec3f& velocity, const float sizeKeys[4], const float alphaKeys[4],
               const int32_t durations[4], const char* atlasName, float rotationRate, uint32_t flags);

    // The four passes (fx entry points below choose between them).
    void drawOffscreenCore();
    void drawOffscreenLegacy();
    // Draw from the resume index while particles are at least x away (x < 0: to the end).
    // Return whether anything was drawn.
    bool drawInterleavedLegacy(float x);
    bool drawInterleavedCore(float x);

    std::vector<Particle2*> mainList;
    std::vector<Particle2*> flatList;
    ParticleSet live; // ordered by address
    float lightColour[3] = {0, 0, 0};
    Vec3f previousCamera = {0, 0, 0};
    uint32_t resumeIndex = 0;
    glslProgram* particleProgram = nullptr;
    oglMaterial* particleMaterial = nullptr;
    std::deque<Particle2*> freeList;
    uint8_t initialised = 0;
    int32_t rainAtlasIndex = -1;

private:
    void updateLightColour();
    struct SortKey {
        float distance;
        Particle2* particle;
    };
    std::vector<SortKey> sortKeys; // the main list's sort, kept for its storage

    // The fill shared by emit and its water-surface form; false when it stopped.
    void emitCommon(const ParticleDef* def, const Vec3f& direction, const Vec3d& position, int32_t startTime,
                    float alphaScale, bool water);
};

// The global manager (null before fxInitParticleMgr and after fxKillParticleMgr).
ParticleMgr* fxGetParticleMgr();
void fxInitParticleMgr();
void fxKillParticleMgr();

// The scene's per-frame list step: resume index 0, both lists rebuilt.
void fxBuildParticleLists();
// Off-screen particle pass: the core and legacy forms, each drawing in the normal pass.
void fxDrawParticlesCore();
void fxDrawParticlesLegacy();
// Translucent-object passes, called with each object's camera distance and -1 after the last;
// false outside the normal pass. The legacy form is true whenever the main list holds particles,
// the core form only when it drew.
bool fxDrawParticlesInterleavedLegacy(float x);
bool fxDrawParticlesInterleavedCore(float x);

// a + (b - a) x rand() / 32767 with the process generator.
float fxRandRange(float a, float b);
// The unit random direction of a definition around d (cone, flat cone or any direction), from
// three draws of the process generator.
Vec3f fxRandomDirection(const ParticleDef* def, const Vec3f& d);

// Module state of the manager, reset with it: the first-update mark, the sun and moon found, and
// the particle serial counter.
uint32_t fxParticleSerialCounter();
// Forgets the sun and moon found so far and marks the next update as the first.
void fxResetParticleMgrState();
