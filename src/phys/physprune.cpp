// Compiled without floating-point contraction (see physprune.cmake): the exact checks must round
// as ODE's own build does.
#include "phys/physprune.h"
#include "phys/phys_local.h"
#include "phys/physcollider.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The triangle as the collider sees it: corners placed with the mesh's pose, the normal
// (v2 - v1) x (v0 - v1) normalised, the plane through v0, and the negated normal the first
// separating-axis test normalises once more.
const physPosedMesh::Placed& placeTriangle(physPosedMesh& m, size_t k)
{
    physPosedMesh::Placed& p = m.placed[k];
    if (m.placedStamp[k] == m.stamp)
        return p;
    m.placedStamp[k] = m.stamp;
    for (int i = 0; i < 3; i++) {
        const float* f = m.tris->positions + (size_t)m.tris->indices[k * 3 + i] * 3;
        const dVector3 v = {f[0], f[1], f[2], 0};
        dMultiply0_331(p.v[i], m.rot, v);
        dAddVectors3(p.v[i], p.v[i], m.pos);
        p.v[i][3] = 0;
    }
    dVector3 e1, minusE0, n;
    dSubtractVectors3(e1, p.v[2], p.v[1]);
    dSubtractVectors3(minusE0, p.v[0], p.v[1]);
    dCalcVectorCross3(n, e1, minusE0);
    n[3] = 0;
    p.normalOk = dSafeNormalize3(n) != 0;
    p.axisOk = false;
    if (!p.normalOk)
        return p;
    p.plane[0] = n[0], p.plane[1] = n[1], p.plane[2] = n[2];
    p.plane[3] = -dCalcVectorDot3(p.v[0], n);
    p.axis[0] = -n[0], p.axis[1] = -n[1], p.axis[2] = -n[2], p.axis[3] = 0;
    if (!(dCalcVectorLength3(p.axis) < REAL(1e-5))) {
        dNormalize3(p.axis);
        p.axisOk = true;
    }
    return p;
}

// The collider's own verdict on one triangle, where it can be had without the tree query:
// centre behind the plane, or separated along the normal.
bool colliderDropsTriangle(physPosedMesh& m, size_t k, const dReal* centre, const dReal* axis, dReal radius,
                           dReal length)
{
    const physPosedMesh::Placed& p = placeTriangle(m, k);
    if (!p.normalOk)
        return true;
    const dReal distance = p.plane[0] * centre[0] + p.plane[1] * centre[1] + p.plane[2] * centre[2] + p.plane[3];
    if (distance < 0)
        return true;
    if (!p.axisOk)
        return false;
    dReal size = length;
    size += 2 * radius;
    const dReal frc = std::fabs(dCalcVectorDot3(axis, p.axis)) * (size * REAL(0.5) - radius) + radius;
    dReal lo = DBL_MAX, hi = -DBL_MAX;
    for (int i = 0; i < 3; i++) {
        dVector3 rel;
        dSubtractVectors3(rel, p.v[i], centre);
        const dReal f = dCalcVectorDot3(rel, p.axis);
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
    const physMeshTriangles* tris = physMeshTrianglesOf(dGeomTriMeshGetTriMeshDataID(mesh));
    if (!tris || tris->tris.empty())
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
    // Rotations, possibly with the render frame's mirror: the transpose inverts them.
    double defect = 0;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            const double dot = r[i] * r[j] + r[4 + i] * r[4 + j] + r[8 + i] * r[8 + j];
            defect = std::max(defect, std::fabs(dot - (i == j ? 1.0 : 0.0)));
        }
    if (!(defect < 1e-6))
        return;
    const double det = r[0] * (r[5] * r[10] - r[6] * r[9]) - r[1] * (r[4] * r[10] - r[6] * r[8]) +
                       r[2] * (r[4] * r[9] - r[5] * r[8]);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m->toLocal[i * 3 + j] = r[j * 4 + i];
    m->side = det > 0 ? 1.0 : -1.0;
    m->tris = tris;
    const size_t n = tris->tris.size();
    if (m->placed.size() < n) {
        m->placed.resize(n);
        m->placedStamp.resize(n, 0);
    }
    if (++m->stamp == 0) { // wrapped: no stale triangle may look current
        std::fill(m->placedStamp.begin(), m->placedStamp.end(), 0);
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
    const double rel[3] = {p[0] - m.pos[0], p[1] - m.pos[1], p[2] - m.pos[2]};
    double c[3], a[3]; // centre and axis in the mesh frame
    for (int i = 0; i < 3; i++) {
        const double* t = m.toLocal + i * 3;
        c[i] = t[0] * rel[0] + t[1] * rel[1] + t[2] * rel[2];
        a[i] = t[0] * axis[0] + t[1] * axis[1] + t[2] * axis[2];
    }
    const double half = length * 0.5;
    const double scale = m.tris->extent + half + radius + std::fabs(c[0]) + std::fabs(c[1]) + std::fabs(c[2]);
    if (!std::isfinite(scale))
        return false;
    // Covers the pose's slight skew, rounding in ODE's physics-frame doubles and OPCODE's floats.
    const double eps = 1e-6 + 2e-5 * scale;
    double box[3];
    bool haveBox = false;
    const auto& tris = m.tris->tris;
    for (size_t k = 0; k < tris.size(); k++) {
        const physMeshTriangles::Tri& t = tris[k];
        if (t.usable) {
            const double s = m.side * (t.n[0] * c[0] + t.n[1] * c[1] + t.n[2] * c[2] + t.d);
            if (s < -eps)
                continue; // centre behind
            const double reach = std::fabs(t.n[0] * a[0] + t.n[1] * a[1] + t.n[2] * a[2]) * half + radius;
            if (s > reach + eps)
                continue; // clear in front
            if (!haveBox) {
                // The capsule's box (radius across, half length plus radius along) in the mesh frame.
                for (int i = 0; i < 3; i++) {
                    const double* tl = m.toLocal + i * 3;
                    double e = 0;
                    for (int j = 0; j < 3; j++) {
                        const double col = std::fabs(tl[0] * r[j] + tl[1] * r[4 + j] + tl[2] * r[8 + j]);
                        e += col * (j == 2 ? half + radius : radius);
                    }
                    box[i] = e;
                }
                haveBox = true;
            }
            bool clear = false;
            for (int i = 0; i < 3 && !clear; i++)
                clear = t.lo[i] > c[i] + box[i] + eps || t.hi[i] < c[i] - box[i] - eps;
            if (clear)
                continue; // the tree query never reports it
            // Overlapping beyond doubt: the collider's verdict would be no different.
            if (std::fabs(s) > eps && std::fabs(s - reach) > eps)
                return false;
        }
        if (!colliderDropsTriangle(m, k, p, axis, radius, length))
            return false;
    }
    return true;
}
