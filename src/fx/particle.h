#pragma once
// One particle: a textured quad with its own position, velocity, size, alpha and colour over its
// life. The particle manager hands particles out and recycles them; emitters fill them; the
// render passes read the quad. Times are game-clock milliseconds; positions are world doubles,
// and the quad's corners are in the render frame (world.h). Main thread only.
//
// Particles are recycled: an owner keeps a ParticleRef (particle and serial), never a bare
// pointer, and acts only while the serial still matches.
#include "core/vec.h"
#include "fx/datafx.h"

#include <cstdint>
#include <string>

class Particle2;
using ParticleEndCallback = void (*)(Particle2* particle, int32_t startTime);
using ParticleUpdateCallback = void (*)(Particle2* particle, const Vec3f& cameraMove);

class Particle2 {
public:
    Particle2() = default;
    virtual ~Particle2() = default;
    Particle2(const Particle2&) = delete;
    Particle2& operator=(const Particle2&) = delete;

    // Keys, motion and colour for now (game clock), given the camera's movement since the last
    // frame (render frame). The manager calls it only once now >= t0.
    virtual void update(const Vec3f& cameraMove);
    virtual void unused() {}
    virtual int32_t getAtlasIndex() const { return atlasIndex; }
    // Corners and camera distance for the current camera; false when the particle is not drawn.
    virtual bool buildQuad();

    // The state of a particle just handed out (positions, corners, colour output and surface
    // values are left for the filler to write).
    void reset();
    // Stretching now: legacy stretch, or stretch / fixed stretch with a length above 1.
    bool isStretching() const;

    uint32_t flags = 0;
    int16_t stopstretch = 0;
    int16_t material = -1;
    int16_t atlasIndex = 0;
    int32_t glow = 0;
    int32_t lifetime = 0;
    int32_t t0 = 0, t1 = 0, t2 = 0, t3 = 0;
    int32_t lastUpdateTime = 0;
    int32_t lastDrawnTime = 0;
    float cameraDistance = 0;
    float alphaKeys[4] = {};
    float sizeKeys[4] = {};
    float stretch = 0;
    float alpha = 0;
    float size = 0;
    float drag = 0;
    float rotationRate = 0; // degrees per second
    float gravity = 0;
    float stretchLength = 0;
    ParticleEndCallback endCallback = nullptr;
    ParticleUpdateCallback updateCallback = nullptr;
    Vec3d spawnPosition = {};
    Vec3d position = {};
    Vec3d previousPosition = {};
    Vec3f colourKeys[4] = {};
    Vec3f corners[4] = {};
    Vec3f velocity = {};
    Vec3f acceleration = {};
    Vec3f cornerOffsets[4] = {};
    float surfacePoint[2] = {};
    float surfaceLevel = 0;
    float colour[4] = {};
    uint8_t dead = 0;
    uint8_t surfaceTest = 0;
    uint8_t updated = 0;
    uint8_t visible = 1;
    std::string name;
    uint32_t serial = 0; // 0 while in the free list

private:
    // Stretches a camera-facing quad along the velocity's screen direction; false rejects it.
    bool legacyStretch(const Vec3f& P, const Vec3f& E, const Vec3f& X, const Vec3f& Y, const Vec3f& V, const Vec3f& vel);
};

// An owner's hold on a recycled particle.
struct ParticleRef {
    Particle2* particle = nullptr;
    uint32_t serial = 0;

    ParticleRef() = default;
    explicit ParticleRef(Particle2* p) : particle(p), serial(p ? p->serial : 0) {}
    // The particle while it is still the one taken, else null.
    Particle2* get() const { return particle && particle->serial == serial ? particle : nullptr; }
    void clear() { *this = ParticleRef(); }
};

// The drift of free particles (world units per second squared), kept by the definitions.
const float* fxDriftAcceleration();
