// Emission: particle definitions turned into particles.
#include "core/mat.h"
#include "core/mtrand.h"
#include "core/rand.h"
#include "fx/fx_local.h"
#include "fx/fxeffect.h"
#include "fx/particlemgr.h"
#include "render/water.h"

#include <cmath>

using namespace fxv;

namespace {

constexpr float kRandMax = 32767.0f;

// Dividing by the full 32767 rather than 32768 lets the draw reach 1 itself as well as 0, so
// ranges built on it include both ends.
float draw01() { return float(randNext()) / kRandMax; }

// How many particles one emission makes: number[0], or a draw between number[0] and number[1].
// A range given upside down counts number[0].
int emitCount(const ParticleDef* def)
{
    // The list must hold at least one entry; emitCommon and emitBeam return on an empty one before
    // calling.
    if (def->number.size() == 1 || def->number[1] < def->number[0])
        return def->number[0];
    // The span is 64-bit because the difference of two ints can overflow an int. The added 1
    // includes the upper end: for 2 and 5 the span is 4, and a draw of 7 gives 2 + 3 = 5.
    const int64_t span = int64_t(def->number[1]) - def->number[0] + 1;
    return int(def->number[0] + randNext() % span);
}

// Alpha, colour and size keys of a definition; the random size only when asked.
void fillKeys(Particle2* p, const ParticleDef* def, float alphaScale, bool randomSize)
{
    // The flags decide how many entries are read, so the definition's lists must be as long as its
    // flags claim: four with the matching key flag, otherwise two. Keys not written, and all
    // colours when the definition has none, keep what newParticle left in them.
    const uint32_t f = def->particleFlags;
    const int alphas = (f & PDEF_ALPHAKEYS) ? 4 : 2;
    for (int i = 0; i < alphas; ++i)
        p->alphaKeys[i] = def->alpha[size_t(i)] * alphaScale;
    if (!def->colour.empty()) {
        const int colours = (f & PDEF_COLOURKEYS) ? 4 : 2;
        for (int i = 0; i < colours; ++i) {
            const FxColour3& c = def->colour[size_t(i)];
            p->colourKeys[i] = {float(c.r), float(c.g), float(c.b)};
        }
    }
    if (randomSize && (f & PDEF_RANDOMSIZE)) {
        // One draw fills both keys, so the particle gets a random size but doesn't change it
        // between those keys. Sizes 2 and 6 with u = 0.25 give 3 for both. This branch takes
        // precedence over PDEF_SIZEKEYS.
        const float u = mtRandomFloat();
        p->sizeKeys[0] = p->sizeKeys[1] = def->size[0] + u * (def->size[1] - def->size[0]);
    } else {
        const int sizes = (f & PDEF_SIZEKEYS) ? 4 : 2;
        for (int i = 0; i < sizes; ++i)
            p->sizeKeys[i] = def->size[size_t(i)];
    }
}

// Sets the clock times at which the keys apply. With time keys each entry is a duration added to
// the time before it: start 1000, delaystart 100, time 0, 200, 300, 500 and delaySum 50 give 1150,
// 1350, 1650 and 2150. Without them only t0 and t3 are set, and a lifetime of -1 sets nothing, so
// the delays have no effect either.
void fillTimes(Particle2* p, const ParticleDef* def, int32_t start, int32_t delaySum)
{
    if (def->particleFlags & PDEF_TIMEKEYS) {
        p->t0 = fxMsAdd(fxMsAdd(fxMsAdd(start, def->delaystart), def->time[0]), delaySum);
        p->t1 = fxMsAdd(p->t0, def->time[1]);
        p->t2 = fxMsAdd(p->t1, def->time[2]);
        p->t3 = fxMsAdd(p->t2, def->time[3]);
    } else if (def->lifetime != -1) {
        p->t0 = fxMsAdd(fxMsAdd(start, delaySum), def->delaystart);
        p->t3 = fxMsAdd(p->t0, def->lifetime);
    }
}

// Drag, gravity, stretch, glow, stopstretch and the rotation rate of a definition.
void fillMotion(Particle2* p, const ParticleDef* def, float (*range)(float, float))
{
    // The range function is passed in because the callers use two formulas, emitRange and
    // fxRandRange, whose order of operations differs and may round differently. A rotate of 0
    // takes no random draw.
    p->drag = def->drag;
    p->gravity = def->gravity;
    p->stretch = def->stretch;
    p->glow = def->glow;
    p->stopstretch = int16_t(def->stopstretch);
    if (def->rotate != 0)
        p->rotationRate = range(-def->rotate, def->rotate);
}

// All three positions start equal, so the particle has no apparent movement yet. Call it before
// fillOffset, whose shift it would otherwise overwrite.
void placeAt(Particle2* p, const Vec3d& position)
{
    p->position = p->previousPosition = p->spawnPosition = position;
}

// Random acceleration and start offset (the previous and spawn positions keep the emission point).
void fillVariances(Particle2* p, const ParticleDef* def, float (*range)(float, float))
{
    // The six values are x, y, z of one end followed by x, y, z of the other. Despite the field's
    // name the draw goes into the acceleration; the velocity is left alone.
    if (def->emitterFlags & PEMIT_VELVARIANCE) {
        const float* v = def->velvariance;
        p->acceleration = {range(v[0], v[3]), range(v[1], v[4]), range(v[2], v[5])};
    }
}
void fillOffset(Particle2* p, const ParticleDef* def, float (*range)(float, float))
{
    if (def->emitterFlags & PEMIT_POSVARIANCE) {
        const float* v = def->posvariance;
        p->position.x += range(v[0], v[3]);
        p->position.y += range(v[1], v[4]);
        p->position.z += range(v[2], v[5]);
    }
}

// rand()/32767 x (b - a) + a, the emitter's own order of terms.
float emitRange(float a, float b) { return draw01() * (b - a) + a; }

} // namespace

// Same interpolation as emitRange, but multiplied before the division. emitAnimation passes this
// one to the fill helpers.
float fxRandRange(float a, float b) { return a + (b - a) * float(randNext()) / kRandMax; }

// Picks a unit direction: within a cone around d when randomdirection is at least 1, within a
// flattened cone when only randomxydirection is, and otherwise anywhere, ignoring d.
Vec3f fxRandomDirection(const ParticleDef* def, const Vec3f& d)
{
    // All three numbers are drawn before the branch, so each call advances the random sequence by
    // the same amount whichever case applies.
    const float r1 = draw01(), r2 = draw01(), r3 = draw01();
    Vec3f result;
    const int32_t cone = def->randomdirection >= 1 ? def->randomdirection : def->randomxydirection;
    if (cone >= 1) {
        const float s = r1;
        const float phi = r2 * 2.0f * 6.2831855f;
        // Half the cone angle in radians, scaled by r3: 90 degrees gives at most about 0.785. It
        // is used as a sideways length relative to d, not as an angle. The factor s is common to
        // all terms and cancels when the result is normalized.
        const float w = r3 * (float(cone) * 0.017453f * 0.5f);
        // The helper axis must not be parallel to d, or nothing would remain once its part along d
        // is removed. The y axis takes over when d lies almost along x.
        const Vec3f a = std::fabs(d.x) > 0.999f ? Vec3f{0, 1, 0} : Vec3f{1, 0, 0};
        const Vec3f p = unitFast(sub(a, mul(d, dot(a, d))));
        const Vec3f side = mul(p, std::cos(phi) * w * s);
        const Vec3f up = mul(cross(d, p), std::sin(phi) * w * s);
        result = add(add(mul(d, s), side), up);
        if (def->randomdirection < 1)
            result.z = up.z; // the flat cone keeps only the cross term's height
    } else {
        result = {2.0f * r1 - 1.0f, 2.0f * r2 - 1.0f, 2.0f * r3 - 1.0f};
    }
    return unitFast(result);
}

void ParticleMgr::emit(const ParticleDef* def, const Vec3f& direction, const Vec3d& position, int32_t startTime,
                       float alphaScale)
{
    emitCommon(def, direction, position, startTime, alphaScale, false);
}

// With the water shaders off nothing is emitted and no random number is drawn.
void ParticleMgr::emitWaterSurface(const ParticleDef* def, const Vec3f& direction, const Vec3d& position,
                                   int32_t startTime, float alphaScale)
{
    if (waterShadersEnabled)
        emitCommon(def, direction, position, startTime, alphaScale, true);
}

// Shared body of emit and emitWaterSurface. Each particle is filled from the definition while k,
// dir, v and delaySum carry over from one to the next, so the order inside the loop matters. The
// water variant starts no attached effects, skips random size, adds PDEF_FLAT and applies the
// speed reduction at a different point.
void ParticleMgr::emitCommon(const ParticleDef* def, const Vec3f& direction, const Vec3d& position,
                             int32_t startTime, float alphaScale, bool water)
{
    if (!def || def->number.empty())
        return;
    const int count = emitCount(def);
    float k = def->speed;
    Vec3f dir = direction;
    Vec3f v = mul(dir, k);
    int32_t delaySum = 0;
    const uint32_t ef = def->emitterFlags;
    for (int i = 0; i < count; ++i) {
        Particle2* p = newParticle();
        if (!water) {
            for (const std::string& name : def->transformEffects) {
                // Every particle starts its own set of groups. They receive dir as it stood before
                // this particle's random draw, and no object to follow; lifetime 0 keeps the
                // emitters' own.
                TransformEffect* g = fxSpawnEffect(name.c_str(), dir, 0, nullptr);
                if (!g)
                    continue;
                fxSetEffectState(g, 1);
                // The emission point is a world position: placed as a render-frame matrix the
                // group stood mirrored in height and shifted by the origin.
                double m[16];
                matTranslation4x4d(m, position.x, position.y, position.z);
                fxSetEffectPosition(g, m);
                fxSetEffectFlags(g, 1);
                // The particle goes with the group it started: freeing the group ends it.
                g->ownedParticles.emplace_back(p);
            }
        }
        p->material = int16_t(def->material);
        p->lifetime = def->lifetime;
        if (ef & PEMIT_RANDOMDIRECTION) {
            // The result replaces dir, so the next particle's cone is centred on this one's
            // direction and a batch wanders away from the original.
            dir = fxRandomDirection(def, dir);
            v = mul(dir, k);
        }
        p->flags = def->particleFlags | (water ? uint32_t(PDEF_FLAT) : 0u);
        const size_t n = def->texture.size();
        // Two or more textures are a list to pick from here, unlike in emitAnimation, where the
        // first two are the bounds of a range.
        p->atlasIndex = int16_t(n >= 2 ? def->texture[size_t(randNext()) % n] : def->texture[0]);
        fillKeys(p, def, alphaScale, !water);
        fillTimes(p, def, startTime, delaySum);
        fillMotion(p, def, emitRange);
        p->size = p->sizeKeys[0];
        p->alpha = p->alphaKeys[0];
        p->velocity = v;
        placeAt(p, position);
        fillVariances(p, def, emitRange);
        if ((ef & PEMIT_VELREDUCTION) && !water) {
            // Reduced before use, so the first particle is already slowed: speed 10 and factor 0.5
            // give 5, 2.5, 1.25.
            k *= def->velreduction;
            p->velocity = mul(unitFast(p->velocity), k);
        }
        fillOffset(p, def, emitRange);
        if ((ef & PEMIT_RANDOMGLOW) && (randNext() & 1))
            p->flags |= PDEF_GLOW;
        // Measured on v, before any reduction of this particle's own velocity. Below 1 the
        // particle counts as too slow to stretch and loses the flags.
        const float q = mathFastSqrt(lengthSq(v));
        if ((p->flags & PDEF_STRETCH) && q < 1.0f) {
            p->flags &= ~(PDEF_STRETCH | PDEF_FIXSTRETCH);
        } else if (!water && (p->flags & PDEF_LEGACYSTRETCH) && q < 1.0f) {
            p->flags &= ~PDEF_LEGACYSTRETCH;
        } else if (p->flags & (PDEF_STRETCH | PDEF_FIXSTRETCH | (water ? 0u : uint32_t(PDEF_LEGACYSTRETCH)))) {
            // The stretch uses the unnormalized length, then the velocity is brought back to the
            // definition's speed. A direction of length 4 with speed 3 and stretch 0.5 gives q =
            // 12 and a stretch of 6, yet the particle flies at 3. PDEF_FIXSTRETCH ignores q and
            // takes 0.5.
            p->stretchLength = (p->flags & PDEF_FIXSTRETCH) ? p->stretch : q * p->stretch;
            if (water)
                p->velocity = mul(unitFast(p->velocity), def->speed);
            else if (!(ef & PEMIT_VELREDUCTION))
                p->velocity = mul(unitFast(p->velocity), k);
        }
        if (water) {
            if (ef & PEMIT_ROTATETODIR) {
                float m[16];
                // Turns the corners from +y towards the direction given to the call, not towards
                // the randomized dir, so the whole batch is aligned alike.
                matRotationBetween(m, Vec3f{0, 1, 0}, unitFast(direction));
                for (Vec3f& o : p->cornerOffsets) {
                    const float x = o.x * m[0] + o.y * m[4] + o.z * m[8] + m[12];
                    const float y = o.x * m[1] + o.y * m[5] + o.z * m[9] + m[13];
                    const float z = o.x * m[2] + o.y * m[6] + o.z * m[10] + m[14];
                    const float w = o.x * m[3] + o.y * m[7] + o.z * m[11] + m[15];
                    o = w != 0 ? Vec3f{x / w, y / w, z / w} : Vec3f{x, y, z};
                }
            }
            // The reduction reaches the following particles only.
            if (ef & PEMIT_VELREDUCTION) {
                k *= def->velreduction;
                v = mul(unitFast(v), k);
            }
        } else {
            p->name = def->name;
        }
        // Added after the particle is filled, so the first one isn't delayed: a step of 40 ms
        // gives 0, 40, 80.
        delaySum = fxMsAdd(delaySum, def->delayeachparticle);
    }
}

// Keeps one particle alive in the caller's slot and moves it through a range of atlas images. The
// first call, or one after the particle is gone, creates and fills it; later calls change only its
// atlasIndex, so a new position or direction has no effect on it.
void ParticleMgr::emitAnimation(const ParticleDef* def, const Vec3f& direction, const Vec3d& position,
                                int32_t startTime, int32_t* frame, ParticleRef* slot)
{
    if (!def || !frame || !slot || def->texture.size() < 2)
        return;
    const int32_t first = def->texture[0], last = def->texture[1];
    Particle2* p = slot->get();
    if (*frame == -1 || !p) {
        p = newParticle();
        *slot = ParticleRef(p);
        *frame = last >= first ? first + int32_t(randNext() % (int64_t(last) - first + 1)) : first;
        p->material = int16_t(def->material);
        p->lifetime = def->lifetime;
        Vec3f dir = direction;
        if (def->emitterFlags & PEMIT_RANDOMDIRECTION)
            dir = fxRandomDirection(def, dir);
        p->flags = def->particleFlags;
        fillKeys(p, def, 1.0f, false);
        fillTimes(p, def, startTime, 0);
        fillMotion(p, def, fxRandRange);
        p->size = p->sizeKeys[0];
        p->alpha = p->alphaKeys[0];
        // The direction is used as the velocity directly; the definition's speed isn't applied.
        p->velocity = dir;
        placeAt(p, position);
        fillVariances(p, def, fxRandRange);
        fillOffset(p, def, fxRandRange);
        if ((def->emitterFlags & PEMIT_RANDOMGLOW) && (randNext() & 1))
            p->flags |= PDEF_GLOW;
        if ((p->flags & PDEF_STRETCH) && mathFastSqrt(lengthSq(dir)) < 1.0f)
            p->flags &= ~(PDEF_STRETCH | PDEF_FIXSTRETCH);
    }
    // Wrapping happens before the index is used, so last marks the wrap and isn't shown: textures
    // 10 and 13 play 10, 11, 12, 10.
    if (*frame >= last)
        *frame = first;
    // An index the atlas can't hold draws nothing (the passes check it against the atlas).
    p->atlasIndex = *frame >= 0 && *frame <= INT16_MAX ? int16_t(*frame) : int16_t(-1);
    ++*frame;
}

void ParticleMgr::emitBeam(const ParticleDef* def, const Vec3f& direction, const Vec3d& nearEnd, const Vec3d& farEnd,
                           int32_t startTime, float alphaScale)
{
    if (!def || def->number.empty())
        return;
    const int count = emitCount(def);
    float k = def->speed;
    Vec3f v = mul(direction, k);
    int32_t delaySum = 0;
    for (int i = 0; i < count; ++i) {
        Particle2* p = newParticle();
        p->lifetime = def->lifetime;
        p->flags = def->particleFlags | PDEF_BEAM;
        const size_t n = def->texture.size();
        p->atlasIndex = int16_t(n >= 2 ? def->texture[size_t(randNext()) % n] : def->texture[0]);
        fillKeys(p, def, alphaScale, false);
        // An endless beam gets no times at all, even when the definition has time keys, which
        // fillTimes alone would honour.
        if (def->lifetime != -1)
            fillTimes(p, def, startTime, delaySum);
        fillMotion(p, def, emitRange);
        p->size = p->sizeKeys[0];
        p->alpha = p->alphaKeys[0];
        p->velocity = v;
        // The particle spans the segment through its positions: the current one is the far end,
        // the previous and spawn ones the near end. fillOffset therefore moves only the far end.
        p->position = farEnd;
        p->previousPosition = p->spawnPosition = nearEnd;
        fillVariances(p, def, emitRange);
        fillOffset(p, def, emitRange);
        if ((def->emitterFlags & PEMIT_RANDOMGLOW) && (randNext() & 1))
            p->flags |= PDEF_GLOW;
        if (def->emitterFlags & PEMIT_VELREDUCTION) {
            // Applied after the particle is filled, so the first beam keeps the full speed and
            // each later one is slower.
            k *= def->velreduction;
            v = mul(unitFast(v), k);
        }
        delaySum = fxMsAdd(delaySum, def->delayeachparticle);
    }
}

// Makes one particle without a definition, from explicit keys and durations. An unknown atlas
// name, or no loaded data, makes nothing.
void ParticleMgr::spawn(const Vec3d& position, const Vec3f& velocity, const float sizeKeys[4],
                        const float alphaKeys[4], const int32_t durations[4], const char* atlasName, float rotationRate,
                        uint32_t flags)
{
    const DataFx* data = fxGetDataFx();
    const int32_t index = data ? data->findAtlasIndex(atlasName) : -1;
    if (index < 0)
        return;
    Particle2* p = newParticle();
    p->atlasIndex = int16_t(index);
    // Both flags are forced on because four alpha keys and four times are filled in below.
    p->flags = flags | PDEF_TIMEKEYS | PDEF_ALPHAKEYS;
    for (int i = 0; i < 4; ++i) {
        p->alphaKeys[i] = alphaKeys[i];
        p->sizeKeys[i] = sizeKeys[i];
    }
    const int32_t now = fxNow();
    // The first duration is a delay before t0; each of the others runs from the time before it.
    p->t0 = fxMsAdd(now, durations[0]);
    p->t1 = fxMsAdd(p->t0, durations[1]);
    p->t2 = fxMsAdd(p->t1, durations[2]);
    p->t3 = fxMsAdd(p->t2, durations[3]);
    p->rotationRate = rotationRate;
    p->size = p->sizeKeys[0];
    p->alpha = p->alphaKeys[0];
    p->velocity = velocity;
    placeAt(p, position);
}
