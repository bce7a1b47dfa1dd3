/*
 * Moves and ages one particle, then turns it into the four corners that the draw passes read.
 * Handing one out runs reset, the manager then calls update once per frame from t0 on, and
 * buildQuad runs for particles its sphere test keeps. The two steps share the flags, velocity,
 * size and stretch length, and either can drop stretch flags, which changes the motion as well as
 * the shape. buildQuad also leaves the camera distance by which the manager sorts.
 */
#include "fx/particle.h"

#include "app/cam.h"
#include "fx/fx_local.h"

#include <algorithm>
#include <cmath>

using namespace fxv;

namespace {
const float kNoDrift[3] = {0, 0, 0};
constexpr float kDegToRad = 0.017453f;
} // namespace

const float* fxDriftAcceleration()
{
    const DataFx* d = fxGetDataFx();
    return d ? d->drift : kNoDrift;
}

// Wipes what the previous life left, callbacks included. The serial is not touched, since
// newParticle has already set it. Stamping both times with now keeps the first time step from
// reaching back into the earlier life.
void Particle2::reset()
{
    lastUpdateTime = lastDrawnTime = fxNow();
    name.clear();
    flags = 0;
    dead = surfaceTest = updated = 0;
    visible = 1;
    velocity = acceleration = {0, 0, 0};
    endCallback = nullptr;
    updateCallback = nullptr;
    cameraDistance = 0;
    stretch = alpha = size = drag = rotationRate = gravity = stretchLength = 0;
    glow = lifetime = 0;
    material = atlasIndex = stopstretch = 0;
    t0 = t1 = t2 = t3 = 0;
    for (int i = 0; i < 4; ++i) {
        alphaKeys[i] = sizeKeys[i] = 0;
        colourKeys[i] = {1, 1, 1};
    }
    // Order matters: the draw passes give corners 1 and 2 the u1 side and 0 and 3 the u2 side, and
    // build triangles 0-1-2 and 0-2-3. Offsets are multiples of size, so a plain quad is 2 * size
    // wide.
    cornerOffsets[0] = {1, -1, 0};
    cornerOffsets[1] = {-1, -1, 0};
    cornerOffsets[2] = {-1, 1, 0};
    cornerOffsets[3] = {1, 1, 0};
}

bool Particle2::isStretching() const
{
    return (flags & PDEF_LEGACYSTRETCH) || ((flags & (PDEF_STRETCH | PDEF_FIXSTRETCH)) && stretchLength > 1.0f);
}

void Particle2::update(const Vec3f& cameraMove)
{
    const int32_t now = fxNow();
    // Runs before anything else, so keys, flags or velocity the callback changes already count in
    // this frame.
    if (updateCallback)
        updateCallback(this, cameraMove);

    // Segment 0 runs t0..t3; with key times segments 1 to 3 run between successive keys. Keyed
    // lists without key times use keys 0 and 1 in segment 0.
    int segment = 0;
    int32_t from = t0, to = t3;
    if (flags & PDEF_TIMEKEYS) {
        if (now < t1) {
            segment = 1;
            to = t1;
        } else if (now < t2) {
            segment = 2;
            from = t1;
            to = t2;
        } else {
            segment = 3;
            from = t2;
        }
    }
    // A segment of no length is over.
    float f = to != from ? float(fxMsSince(now, from)) / float(fxMsSince(to, from)) : 1.0f;
    // The clamp holds the last key. The manager still updates a particle in the frame it outlives
    // t3, and one with lifetime -1 carries on beyond it.
    f = std::clamp(f, 0.0f, 1.0f);
    // With t0 to t3 at 0, 100, 300 and 1000 and now at 200, segment 2 is half done: f is 0.5 and
    // keyed is 1, so size lies midway between keys 1 and 2.
    const int keyed = segment == 0 ? 0 : segment - 1;

    const int s0 = (flags & PDEF_SIZEKEYS) ? keyed : 0;
    size = std::max(0.0f, sizeKeys[s0] + (sizeKeys[s0 + 1] - sizeKeys[s0]) * f);

    // With all four keys at zero, alpha keeps the value it was given elsewhere, such as by the
    // update callback.
    if (alphaKeys[0] != 0 || alphaKeys[1] != 0 || alphaKeys[2] != 0 || alphaKeys[3] != 0) {
        const int a0 = (flags & PDEF_ALPHAKEYS) ? keyed : 0;
        alpha = std::clamp(alphaKeys[a0] + (alphaKeys[a0 + 1] - alphaKeys[a0]) * f, 0.0f, 1.0f);
    }

    const int c0 = (flags & PDEF_COLOURKEYS) ? keyed : 0;
    const Vec3f& ca = colourKeys[c0];
    const Vec3f& cb = colourKeys[c0 + 1];
    colour[0] = ca.x + (cb.x - ca.x) * f;
    colour[1] = ca.y + (cb.y - ca.y) * f;
    colour[2] = ca.z + (cb.z - ca.z) * f;
    colour[3] = alpha;

    if (flags & PDEF_CAMERA) {
        // The camera moves in the render frame, whose z is the world's negated.
        position.x += cameraMove.x;
        position.y += cameraMove.y;
        position.z -= cameraMove.z;
    }

    // The manager moves lastUpdateTime along while a particle waits for t0, so the first step does
    // not cover the wait.
    const float dt = float(fxMsSince(now, lastUpdateTime)) * 0.001f;
    if (flags & PDEF_GRAVITY)
        velocity.z += gravity * dt;
    if (flags & PDEF_DRAG) {
        const float s = mathFastSqrt(lengthSq(velocity));
        // Exponential decay makes the slowdown independent of frame rate: two 10 ms steps equal
        // one of 20 ms. The speed s cancels out below and serves only to detect a stop.
        const float e = std::exp(-drag * dt);
        if (s > 0.00001f) {
            velocity = mul(mul(velocity, 1.0f / s), e * s);
            if (flags & PDEF_ACCELERATION)
                acceleration = mul(mul(acceleration, 1.0f / s), e * s);
            if (flags & PDEF_FIXSTRETCH)
                stretchLength = std::sqrt(lengthSq(velocity));
        } else {
            velocity = {0, 0, 0};
            // Stopped for good: a stretch needs a velocity to point along.
            if (stretchLength > 1.0f && (flags & (PDEF_STRETCH | PDEF_FIXSTRETCH)))
                flags &= ~(PDEF_STRETCH | PDEF_FIXSTRETCH);
        }
    }
    if (isStretching()) {
        // stopstretch counts milliseconds from t0, and 0 means no limit. Legacy stretch is
        // unaffected, as its flag stays set.
        if (stopstretch != 0 && fxMsSince(now, t0) > stopstretch)
            flags &= ~(PDEF_STRETCH | PDEF_FIXSTRETCH);
    } else {
        if (rotationRate != 0) {
            const float a = rotationRate * kDegToRad * dt;
            const float c = std::cos(a), sn = std::sin(a);
            // The turn is applied to the stored offsets and so adds up over frames.
            for (Vec3f& o : cornerOffsets)
                o = {o.x * c + o.y * sn, o.y * c - o.x * sn, o.z};
        }
        if (flags & PDEF_ACCELERATION)
            velocity = add(velocity, mul(acceleration, dt));
    }
    // Tested afresh because the steps above may have dropped the flags or shortened the stretch.
    // Drift acts on neither stretched particles nor beams.
    const bool stretched = (flags & (PDEF_STRETCH | PDEF_FIXSTRETCH)) && stretchLength > 1.0f;
    if (!(flags & (PDEF_LEGACYSTRETCH | PDEF_BEAM)) && !stretched) {
        const float* d = fxDriftAcceleration();
        velocity = add(velocity, {d[0] * dt, d[1] * dt, d[2] * dt});
    }

    if (!(flags & PDEF_NOMOVE)) {
        previousPosition = position;
        position.x += double(velocity.x * dt);
        position.y += double(velocity.y * dt);
        position.z += double(velocity.z * dt);
    }
    // Render z grows as world z falls, so this catches a particle sinking to the level. The
    // manager recycles it on its next update.
    if (surfaceTest && fxRenderPosition(position).z >= surfaceLevel)
        dead = 1;
}

namespace {

// The stretch is worth drawing: its head and tail are apart on screen by more than the quad's
// width.
bool stretchVisible(const Particle2& p, const Vec3f& P, const Vec3f& E, const Vec3f& V, const Vec3f& vel)
{
    if (p.flags & PDEF_STRETCHALWAYS)
        return true;
    const float s = p.size;
    if (s <= 0.0001f)
        return false;
    const Vec3f w = mul(vel, p.stretchLength / s);
    // Speed times stretch length must exceed the size: speed 2, length 1.5 and size 0.5 give 6,
    // which passes.
    if (lengthSq(w) <= 1.0f)
        return false;
    const Vec3f toP = sub(P, E);
    const float D = std::sqrt(lengthSq(toP));
    const Vec3f H = dot(V, vel) >= 0 ? add(P, w) : sub(P, w);
    const Vec3f toH = sub(H, E);
    const float lp = std::sqrt(lengthSq(toP)), lh = std::sqrt(lengthSq(toH));
    if (lp <= 0 || lh <= 0)
        return false;
    // Rounding can push the ratio just past 1, where acos has no result.
    const float c = std::clamp(dot(toP, toH) / (lp * lh), -1.0f, 1.0f);
    return std::acos(c) > std::atan(2.0f * s / D);
}

} // namespace

bool Particle2::buildQuad()
{
    const Vec3f P = fxRenderPosition(position);
    const Vec3f E = camEyePosition();
    const Vec3f R = camRight(), U = camUp(), V = camViewAxis();
    const Vec3f vel = fxRenderDirection(velocity);
    const float s = size;

    // The flags are cleared on the particle itself, so it stays a plain quad in later frames too,
    // and update begins to apply its rotation, acceleration and drift.
    if (isStretching() && !stretchVisible(*this, P, E, V, vel))
        flags &= ~(PDEF_STRETCH | PDEF_FIXSTRETCH | PDEF_LEGACYSTRETCH);

    bool drawn = true;
    const bool stretched = (flags & (PDEF_STRETCH | PDEF_FIXSTRETCH)) && stretchLength > 1.0f;
    if (stretched && !(flags & PDEF_LEGACYSTRETCH)) {
        if (flags & PDEF_FIXSTRETCH) {
            Vec3f S = mul(unitFast(vel), stretchLength * s);
            if ((flags & PDEF_NOFLIP) && S.z > 0)
                S.z = -S.z;
            const Vec3f W = mul(unitFast(cross(S, sub(E, P))), s);
            // The half length is (stretchLength + 1) * size: size 0.5 and length 3 give a quad 4
            // long and 1 wide, centred on the position.
            const Vec3f T = add(S, mul(unitFast(S), s));
            corners[0] = sub(sub(P, T), W);
            corners[1] = add(sub(P, T), W);
            corners[2] = add(add(P, T), W);
            corners[3] = sub(add(P, T), W);
        } else {
            const Vec3f S = mul(vel, stretchLength);
            Vec3f S2 = S;
            if ((flags & PDEF_NOFLIP) && S2.z < 0)
                S2.z = -S2.z;
            const Vec3f W = mul(unitFast(cross(S2, sub(E, P))), s);
            const Vec3f N = mul(unitFast(S2), s);
            const Vec3f head = add(P, sub(S2, S));
            const Vec3f tail = sub(P, S2);
            corners[0] = add(sub(head, N), W);
            corners[1] = sub(sub(head, N), W);
            corners[2] = sub(sub(tail, N), W);
            corners[3] = add(sub(tail, N), W);
        }
    } else if (flags & PDEF_BEAM) {
        const Vec3f B = fxRenderPosition(spawnPosition);
        // Perpendicular to both the beam and the line to the eye, so the strip from spawn point to
        // current position turns its width to the viewer.
        const Vec3f X = cross(sub(E, B), sub(B, P));
        const Vec3f W = mul(X, s / mathFastSqrt(lengthSq(X)));
        corners[0] = add(P, W);
        corners[1] = sub(P, W);
        corners[2] = sub(B, W);
        corners[3] = add(B, W);
    } else {
        for (int i = 0; i < 4; ++i) {
            const Vec3f& o = cornerOffsets[i];
            corners[i] = (flags & PDEF_FLAT) ? add(P, mul(o, s)) : add(P, mul(add(mul(R, o.x), mul(U, o.y)), s));
        }
        if (!(flags & PDEF_FLAT) && (flags & PDEF_LEGACYSTRETCH))
            drawn = legacyStretch(P, E, R, U, V, vel);
    }
    cameraDistance = mathFastSqrt(lengthSq(sub(P, E)));
    return drawn;
}

bool Particle2::legacyStretch(const Vec3f& P, const Vec3f& E, const Vec3f& X, const Vec3f& Y, const Vec3f& V,
                              const Vec3f& vel)
{
    const float s = size;
    const float L = stretchLength;
    // Rejects the particle when either end of the stretch lies level with or behind the eye, where
    // the screen projection below would not hold.
    if (s < 0.0001f || dot(V, sub(add(P, mul(vel, L)), E)) <= 0 || dot(V, sub(sub(P, mul(vel, L)), E)) <= 0)
        return false;
    Vec3f w = mul(vel, L / s);
    // Into the screen plane through the end nearer the eye.
    const float vw = dot(V, w);
    const Vec3f other = vw >= 0 ? add(P, w) : sub(P, w);
    const Vec3f n = lengthSq(sub(P, E)) <= lengthSq(sub(other, E)) ? sub(P, E) : sub(other, E);
    const float vn = dot(V, n);
    // Sliding w along the sight line n removes its depth part. A nearly zero vn would blow up the
    // division.
    if (std::fabs(vn) > 0.001f)
        w = sub(w, mul(n, vw / vn));
    const float r = dot(w, X), o = dot(w, Y);
    const float t = std::sqrt(r * r + o * o);
    if (t <= 1.0f)
        return true;
    const Vec3f d = mul(add(mul(X, r), mul(Y, o)), 1.0f / t);
    // Scales only the part of each corner offset along d by t: with t at 3, a reach of 0.5 becomes
    // 0.5 + 2 * 0.5 = 1.5, while the width across d stays.
    for (Vec3f& c : corners)
        c = add(c, mul(d, (t - 1.0f) * dot(sub(c, P), d)));
    return true;
}
