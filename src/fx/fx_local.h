#pragma once
// Small vector helpers and the game clock shared by the particle files only.
#include "app/gmlp.h"
#include "core/mathutil.h"
#include "core/vec.h"
#include "core/world.h"

#include <cstdint>

namespace fxv {

inline Vec3f add(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3f sub(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3f mul(const Vec3f& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3f cross(const Vec3f& a, const Vec3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float lengthSq(const Vec3f& a) { return dot(a, a); }
// a scaled to unit length with the fast inverse square root.
inline Vec3f unitFast(const Vec3f& a) { return mul(a, fastInvSqrt(lengthSq(a))); }

} // namespace fxv

// The game clock every particle time is measured on.
inline int32_t fxNow() { return int32_t(gmlpFrameTime); }
// Clock arithmetic wraps like the clock itself (times from a file may be anything).
inline int32_t fxMsAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t fxMsSince(int32_t now, int32_t then) { return int32_t(uint32_t(now) - uint32_t(then)); }

// A world position in the render frame, and a world direction turned into it (z negated).
inline Vec3f fxRenderPosition(const Vec3d& p)
{
    Vec3f r;
    worldToRender(&r, p);
    return r;
}
inline Vec3f fxRenderDirection(const Vec3f& v) { return {v.x, v.y, -v.z}; }
