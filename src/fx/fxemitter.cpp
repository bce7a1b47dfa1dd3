// Effect emitters: the pool and the per-frame step that turns a group's motion into releases.
#include "core/mathutil.h"
#include "fx/datafx.h"
#include "fx/fx_local.h"
#include "fx/fxeffect.h"
#include "fx/particlemgr.h"

#include <cmath>
#include <deque>
#include <memory>

namespace {

// Owns every emitter: the start-up block in array and later additions in extra. The free list only
// points into them. Growing extra moves the unique_ptrs, not the emitters, so handed-out pointers
// stay valid.
struct EmitterPool {
    std::unique_ptr<EffectEmitter[]> array;
    std::vector<std::unique_ptr<EffectEmitter>> extra;
    std::deque<EffectEmitter*> free; // first in, first out
};
EmitterPool* g_emitters = nullptr;

// Made on first use, so emitters can be taken before fxCreateEmitterPool; they then come from
// extra.
EmitterPool& pool()
{
    if (!g_emitters)
        g_emitters = new EmitterPool;
    return *g_emitters;
}

Vec3f narrow(const Vec3d& v) { return {float(v.x), float(v.y), float(v.z)}; }
// Subtract in double and narrow afterwards: near 100000 a float resolves only about 0.008, so
// small movements would be lost.
Vec3d sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

void killAnimParticle(EffectEmitter* e)
{
    if (Particle2* p = e->animParticle.get())
        p->dead = 1;
    e->animParticle.clear();
}

// How many particles a release count in floating point allows: 0 to 128, never NaN.
int clampCount(double n)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0. The upper
    // limit is tested before the cast because converting an oversized double to int is undefined.
    if (!(n > 0))
        return 0;
    return n >= FX_MAX_RELEASES ? FX_MAX_RELEASES : int(n);
}

} // namespace

// Times, flags and vectors stay as they were; initFromDef and bind set them for the next use. Only
// the reference to the animation particle is dropped, so kill the particle first.
void EffectEmitter::clear()
{
    restart = true;
    on = false;
    animFrame = -1;
    separation = 0.1f;
    particleMgr = nullptr;
    definition = nullptr;
    particleName.clear();
    animParticle.clear();
}

void EffectEmitter::initFromDef(const EmitterDef* def)
{
    // Must come before animFrame becomes -1: emitAnimation would then overwrite the reference and
    // the old particle would live on without its emitter.
    killAnimParticle(this);
    if (def) {
        emitterFlags = def->flags;
        fountainRate = def->fountain;
        lifetime = def->lifetime;
    }
    particleMgr = nullptr;
    definition = nullptr;
    animFrame = -1;
    restart = true;
    on = false;
}

// Leaves the emitter off and without a particleMgr; step does nothing until the caller sets both.
// A life of 0 replaces the lifetime stored by initFromDef with the particle definition's.
bool EffectEmitter::bind(ParticleDef* def, const Vec3d& vector, int32_t life)
{
    definition = def;
    if (!def)
        return false;
    particleName = def->name;
    particleFlags = def->particleFlags;
    particleFlags2 = def->emitterFlags;
    gravityCopy = def->gravity;
    dragCopy = def->drag;
    lifetime = life != 0 ? life : def->lifetime;
    const int32_t now = fxNow();
    startTime = lastStepTime = lastEmitTime = now;
    position = previousPosition = {0, 0, 0};
    emissionVector = narrow(vector);
    separation = def->separation;
    return true;
}

// Keeps emissionVector, particleName, on and restart. The old definition pointer is overwritten,
// not given back here.
void EffectEmitter::rebind(ParticleDef* def)
{
    definition = def;
    if (!def)
        return;
    particleFlags = def->particleFlags;
    particleFlags2 = def->emitterFlags;
    gravityCopy = def->gravity;
    dragCopy = def->drag;
    if (lifetime == 0)
        lifetime = def->lifetime;
    const int32_t now = fxNow();
    startTime = lastStepTime = lastEmitTime = now;
    position = previousPosition = {0, 0, 0};
    separation = def->separation;
}

void EffectEmitter::step(const double m[16])
{
    if (!particleMgr)
        return;
    const int32_t now = fxNow();
    if (lifetime != -1 && fxMsSince(now, startTime) > lifetime)
        on = false;
    if (!on || !definition)
        return;
    const Vec3d t{m[12], m[13], m[14]};
    // Backdating the last emission by 50 ms gives a fountain something to release at once: 40 per
    // second yields 2. A trail starts with L = 0 and releases nothing yet.
    if (restart) {
        previousPosition = lastEmitPosition = t;
        startTime = fxMsAdd(now, 1);
        lastEmitTime = fxMsAdd(now, -50);
        restart = false;
    }
    previousPosition = position;
    position = t;
    const Vec3f D = narrow(sub(position, lastEmitPosition));
    const float L = mathFastSqrt(fxv::lengthSq(D));
    const bool burst = emitterFlags & EMITTER_PARTICLEONLY;
    const bool fountain = emitterFlags & EMITTER_FOUNTAIN;
    const bool animation = emitterFlags & EMITTER_ANIMATION;
    // Trails and animations derive their vector from the last frame's movement: 0.5 units in 20 ms
    // is 25 per second.
    if (!burst && !fountain && L > 0.0001f) {
        Vec3f d = narrow(sub(position, previousPosition));
        const float seconds = float(fxMsSince(now, lastStepTime)) * 0.001f;
        const float speed = seconds > 0.0001f ? mathFastSqrt(fxv::lengthSq(d)) / seconds : 1.0f;
        fxNormalizeFast(&d);
        emissionVector = fxv::mul(d, speed);
    }
    int n = 0;
    if (burst || animation) {
        n = 0;
    } else if (fountain) {
        // Counted in floating point: a long pause gives many, never an overflowed int.
        const double want = std::nearbyint(double(fxMsSince(now, lastEmitTime)) * 0.001 * double(fountainRate));
        // Returning leaves lastEmitTime alone, so short frames add up: at 10 per second, 16 ms
        // steps give 0.16, 0.32, 0.48 and then 0.64, which rounds to 1.
        if (!(want > 0))
            return;
        n = clampCount(want);
    } else {
        // No spacing, no trail (and no division by it).
        if (!(separation > 0))
            return;
        // A movement of 1.7 with separation 0.5 gives 3. At zero lastEmitPosition stays put, so
        // slow movement accumulates until it spans one separation.
        n = clampCount(std::trunc(double(L) / double(separation)));
        if (n == 0)
            return;
    }
    if (animation && fxMsSince(now, lastEmitTime) < definition->delayeachparticle)
        return;
    if (particleFlags2 & PEMIT_CLAMPEMITTER)
        n = std::min(n, std::max(0, definition->clampemitter));
    // When moving, V is the whole displacement since the last emission, serving both as the
    // particles' direction and as the line they are spread along.
    Vec3f V = (!burst && L > 0.0001f) ? D : emissionVector;
    if (particleFlags2 & PEMIT_OUTOFDIRECTION) {
        const Vec3f a{float(m[4]), float(m[5]), float(m[6])};
        V = fxv::mul(a, std::max(1.0f, mathFastSqrt(fxv::lengthSq(V))));
    }
    // The fade is linear: 500 ms into a lifetime of 2000 gives 0.75.
    float alpha = 1.0f;
    // An emitter without a positive lifetime never fades (and never divides by it).
    if ((emitterFlags & EMITTER_ALPHADEGRADATION) && lifetime > 0)
        alpha = 1.0f - float(fxMsSince(now, startTime)) / float(lifetime);
    const bool water = emitterFlags & EMITTER_WATERSURFACE;
    // One call per step while the emitter is on; the definition's number sets the count. Only the
    // water variant fades.
    if (burst) {
        if (water)
            particleMgr->emitWaterSurface(definition, V, position, now, alpha);
        else
            particleMgr->emit(definition, V, position, now, 1.0f);
    } else if (emitterFlags & EMITTER_BEAM) {
        if (n > 0) {
            Vec3d end = lastEmitPosition;
            if (particleFlags2 & PEMIT_CLAMPBEAM) {
                Vec3f u = V;
                fxNormalizeFast(&u);
                const double len = definition->clampbeam;
                end = {position.x + u.x * len, position.y + u.y * len, position.z + u.z * len};
            }
            // Splits the line into n joined segments, each starting where the previous ended: from
            // 9 to 0 with n = 3 they run 9 to 6, 6 to 3, 3 to 0.
            const Vec3d s = sub(position, end);
            const Vec3d stepv{s.x / n, s.y / n, s.z / n};
            Vec3d p = position;
            for (int i = 1; i <= n; ++i) {
                const Vec3d q = sub(p, stepv);
                particleMgr->emitBeam(definition, V, p, q, now, alpha);
                p = q;
            }
        }
    } else if (animation) {
        particleMgr->emitAnimation(definition, V, position, now, &animFrame, &animParticle);
    } else {
        for (int i = 0; i < n; ++i) {
            // Runs backwards from the current position and stops one interval short of the last
            // emission point, already covered: from 10 with V = 4 and n = 4 it emits at 10, 9, 8,
            // 7.
            const double f = double(i) / double(n);
            const Vec3d p{position.x - V.x * f, position.y - V.y * f, position.z - V.z * f};
            if (water)
                particleMgr->emitWaterSurface(definition, V, p, now, alpha);
            else
                particleMgr->emit(definition, V, p, now, alpha);
        }
    }
    // Reached only past the early returns, which is what lets time and distance accumulate.
    lastEmitPosition = position;
    lastEmitTime = now;
}

EffectEmitter* fxTakeEmitter()
{
    EmitterPool& p = pool();
    if (p.free.empty()) {
        p.extra.push_back(std::make_unique<EffectEmitter>());
        return p.extra.back().get();
    }
    EffectEmitter* e = p.free.front();
    p.free.pop_front();
    return e;
}

// Give back the private definition and kill the particle before clear, which forgets both
// pointers. Release an emitter once per take, or the list would hand it out twice.
void fxReleaseEmitter(EffectEmitter* e)
{
    if (!e)
        return;
    if (e->definition && e->definition->copyMark)
        if (DataFx* data = fxGetDataFx())
            data->freeParticleDef(e->definition);
    killAnimParticle(e);
    e->clear();
    pool().free.push_back(e);
}

void fxCreateEmitterPool()
{
    fxDestroyEmitterPool();
    EmitterPool& p = pool();
    p.array = std::make_unique<EffectEmitter[]>(FX_EMITTER_POOL);
    for (int i = 0; i < FX_EMITTER_POOL; ++i)
        p.free.push_back(&p.array[size_t(i)]);
}

// Frees emitters still in use too, so no group may hold one afterwards.
void fxDestroyEmitterPool()
{
    delete g_emitters;
    g_emitters = nullptr;
}

// Reads the pointer directly, so that counting doesn't create a pool.
size_t fxFreeEmitterCount() { return g_emitters ? g_emitters->free.size() : 0; }
