// Compiled without floating-point contraction (see physprune.cmake): the exact checks must round
// as ODE's own build does.
#include "phys/physprune.h"
#include "phys/phys_local.h"
#include "phys/physcollider.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The collider's plane and normal axis of a placed triangle: the normal (v2 - v1) x (v0 - v1)
// normalised, the plane through v0, and the negated normal that the first separating-axis test
// normalises once more.
const physPosedMesh::Exact& exactTriangle(physPosedMesh& m, size_t k)
{
    physPosedMesh::Exact& e = m.exact[k];
    if (m.exactStamp[k] == m.stamp)
        return e;
    m.exactStamp[k] = m.stamp;
    const auto& v = m.tris[k].v;
    dVector3 e1, minusE0, n;
    dSubtractVectors3(e1, v[2], v[1]);
    dSubtractVectors3(minusE0, v[0], v[1]);
    dCalcVectorCross3(n, e1, minusE0);
    n[3] = 0;
    e.normalOk = dSafeNormalize3(n) != 0;
    e.axisOk = false;
    if (!e.normalOk)
        return e;
    e.plane[0] = n[0], e.plane[1] = n[1], e.plane[2] = n[2];
    e.plane[3] = -dCalcVectorDot3(v[0], n);
    e.axis[0] = -n[0], e.axis[1] = -n[1], e.axis[2] = -n[2], e.axis[3] = 0;
    if (!(dCalcVectorLength3(e.axis) < REAL(1e-5))) {
        dNormalize3(e.axis);
        e.axisOk = true;
    }
    return e;
}

// The collider's own verdict on one triangle where it needs no tree query: centre behind the
// plane, or separated along the normal.
bool colliderDropsTriangle(physPosedMesh& m, size_t k, const dReal* centre, const dReal* axis, dReal radius,
                           dReal length)
{
    const physPosedMesh::Exact& e = exactTriangle(m, k);
    if (!e.normalOk)
        return true;
    const dReal distance = e.plane[0] * centre[0] + e.plane[1] * centre[1] + e.plane[2] * centre[2] + e.plane[3];
    if (distance < 0)
        return true;
    if (!e.axisOk)
        return false;
    dReal size = length;
    size += 2 * radius;
    const dReal frc = std::fabs(dCalcVectorDot3(axis, e.axis)) * (size * REAL(0.5) - radius) + radius;
    dReal lo = DBL_MAX, hi = -DBL_MAX;
    for (int i = 0; i < 3; i++) {
        dVector3 rel;
        dSubtractVectors3(rel, m.tris[k].v[i], centre);
        const dReal f = dCalcVectorDot3(rel, e.axis);
        if (f < lo)
            lo = f;
        if (f > hi)
            hi = f;
    }
    const dReal mid = (lo + hi) * REAL(0.5);
    const dReal halfSpan = (hi - lo) * REAL(0.5);
    return std::fabs(mid) > frc + halfSpan;
}

} // namespace

void physPoseMesh(dxGeom* g, physPosedMesh* m)
{
    m->geom = g;
    m->ok = false;
    dGeomID mesh = g;
    const int cls = dGeomGetClass(g);
    if (cls == dGeomTransformClass) {
        mesh = physTransformGeom(g);
        if (!mesh || dGeomGetClass(mesh) != dTriMeshClass)
            return;
    } else if (cls != dTriMeshClass) {
        return;
    }
    // Callbacks must see every pair; temporal coherence reports the triangles of a grown box
    // (the capsule collider follows the box class's switch).
    if (dGeomTriMeshGetCallback(mesh) || dGeomTriMeshGetArrayCallback(mesh) ||
        dGeomTriMeshIsTCEnabled(mesh, dBoxClass) || dGeomTriMeshIsTCEnabled(mesh, dCapsuleClass))
        return;
    const physMeshTriangles* local = physMeshTrianglesOf(dGeomTriMeshGetTriMeshDataID(mesh));
    if (!local || local->tris.empty())
        return;
    // A transform poses its geom as outer * inner, the way ODE composes it for the collider.
    const dReal* mp = dGeomGetPosition(mesh);
    const dReal* mr = dGeomGetRotation(mesh);
    if (mesh == g) {
        std::copy(mp, mp + 3, m->pos);
        std::copy(mr, mr + 12, m->rot);
    } else {
        const dReal* gp = dGeomGetPosition(g);
        const dReal* gr = dGeomGetRotation(g);
        dMultiply0_331(m->pos, gr, mp);
        m->pos[0] += gp[0];
        m->pos[1] += gp[1];
        m->pos[2] += gp[2];
        dMultiply0_333(m->rot, gr, mr);
    }
    m->pos[3] = 0;
    const double* r = m->rot;
    // Rotations, possibly with the render frame's mirror, which turns every winding.
    double defect = 0;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            const double dot = r[i] * r[j] + r[4 + i] * r[4 + j] + r[8 + i] * r[8 + j];
            defect = std::max(defect, std::fabs(dot - (i == j ? 1.0 : 0.0)));
        }
    if (!(defect < 1e-6) || !std::isfinite(m->pos[0] + m->pos[1] + m->pos[2]))
        return;
    const double det = r[0] * (r[5] * r[10] - r[6] * r[9]) - r[1] * (r[4] * r[10] - r[6] * r[8]) +
                       r[2] * (r[4] * r[9] - r[5] * r[8]);
    const double side = det > 0 ? 1.0 : -1.0;
    const size_t n = local->tris.size();
    if (m->tris.size() < n) {
        m->tris.resize(n);
        m->exact.resize(n);
        m->exactStamp.resize(n, 0);
    }
    for (size_t k = 0; k < n; k++) {
        physPosedMesh::Tri& t = m->tris[k];
        for (int i = 0; i < 3; i++) {
            const float* f = local->positions + (size_t)local->indices[k * 3 + i] * 3;
            const dVector3 v = {f[0], f[1], f[2], 0};
            dMultiply0_331(t.v[i], r, v);
            dAddVectors3(t.v[i], t.v[i], m->pos);
            t.v[i][3] = 0;
        }
        for (int i = 0; i < 3; i++) {
            t.lo[i] = std::min({t.v[0][i], t.v[1][i], t.v[2][i]});
            t.hi[i] = std::max({t.v[0][i], t.v[1][i], t.v[2][i]});
        }
        const physMeshTriangles::Tri& lt = local->tris[k];
        t.usable = lt.usable;
        for (int i = 0; i < 3; i++)
            t.n[i] = side * (r[i * 4] * lt.n[0] + r[i * 4 + 1] * lt.n[1] + r[i * 4 + 2] * lt.n[2]);
        t.d = -(t.n[0] * t.v[0][0] + t.n[1] * t.v[0][1] + t.n[2] * t.v[0][2]);
    }
    m->scale = local->extent;
    m->count = n;
    if (++m->stamp == 0) { // wrapped: no stale triangle may look current
        std::fill(m->exactStamp.begin(), m->exactStamp.end(), 0);
        m->stamp = 1;
    }
    m->ok = true;
}

bool physCapsuleMissesMesh(dxGeom* capsule, physPosedMesh& m)
{
    if (!m.ok)
        return false;
    const dReal* p = dGeomGetPosition(capsule);
    const dReal* r = dGeomGetRotation(capsule);
    dReal radius, length;
    dGeomCapsuleGetParams(capsule, &radius, &length);
    const dReal axis[4] = {r[2], r[6], r[10], 0};
    const double half = length * 0.5;
    const double scale = m.scale + half + radius + std::fabs(p[0] - m.pos[0]) + std::fabs(p[1] - m.pos[1]) +
                         std::fabs(p[2] - m.pos[2]);
    if (!std::isfinite(scale))
        return false;
    // Covers the pose's slight skew, rounding in ODE's doubles and in OPCODE's floats.
    const double eps = 1e-6 + 2e-5 * scale;
    double box[3];
    bool haveBox = false;
    for (size_t k = 0; k < m.count; k++) {
        const physPosedMesh::Tri& t = m.tris[k];
        if (t.usable) {
            const double s = t.n[0] * p[0] + t.n[1] * p[1] + t.n[2] * p[2] + t.d;
            if (s < -eps)
                continue; // centre behind
            const double reach = std::fabs(t.n[0] * axis[0] + t.n[1] * axis[1] + t.n[2] * axis[2]) * half + radius;
            if (s > reach + eps)
                continue; // clear in front
            if (!haveBox) {
                // The capsule's box (radius across, half length plus radius along), bounded.
                for (int i = 0; i < 3; i++)
                    box[i] = (std::fabs(r[i * 4]) + std::fabs(r[i * 4 + 1])) * radius +
                             std::fabs(r[i * 4 + 2]) * (half + radius);
                haveBox = true;
            }
            bool clear = false;
            for (int i = 0; i < 3 && !clear; i++)
                clear = t.lo[i] > p[i] + box[i] + eps || t.hi[i] < p[i] - box[i] - eps;
            if (clear)
                continue; // the tree query never reports it
            // Overlapping beyond doubt: the collider's arithmetic could not say otherwise.
            if (std::fabs(s) > eps && std::fabs(s - reach) > eps)
                return false;
        }
        if (!colliderDropsTriangle(m, k, p, axis, radius, length))
            return false;
    }
    return true;
}
