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
// (v2 - v1) x (v0 - v1) normalised, the plane through v0, and the negated normal that the first
// separating-axis test normalises once more.
const physPosedMesh::Exact& exactTriangle(physPosedMesh& m, size_t k)
{
    physPosedMesh::Exact& e = m.exact[k];
    if (m.exactStamp[k] == m.stamp)
        return e;
    m.exactStamp[k] = m.stamp;
    for (int i = 0; i < 3; i++) {
        const float* f = m.tris->positions + (size_t)m.tris->indices[k * 3 + i] * 3;
        const dVector3 v = {f[0], f[1], f[2], 0};
        dMultiply0_331(e.v[i], m.rot, v);
        dAddVectors3(e.v[i], e.v[i], m.pos);
        e.v[i][3] = 0;
    }
    dVector3 e1, minusE0, n;
    dSubtractVectors3(e1, e.v[2], e.v[1]);
    dSubtractVectors3(minusE0, e.v[0], e.v[1]);
    dCalcVectorCross3(n, e1, minusE0);
    n[3] = 0;
    e.normalOk = dSafeNormalize3(n) != 0;
    e.axisOk = false;
    if (!e.normalOk)
        return e;
    e.plane[0] = n[0], e.plane[1] = n[1], e.plane[2] = n[2];
    e.plane[3] = -dCalcVectorDot3(e.v[0], n);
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
        dSubtractVectors3(rel, e.v[i], centre);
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
    m->tris = physMeshTrianglesOf(dGeomTriMeshGetTriMeshDataID(mesh));
    if (!m->tris || m->tris->tris.empty())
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
    if (!(defect < 1e-6) || !std::isfinite(m->pos[0] + m->pos[1] + m->pos[2]))
        return;
    const double det = r[0] * (r[5] * r[10] - r[6] * r[9]) - r[1] * (r[4] * r[10] - r[6] * r[8]) +
                       r[2] * (r[4] * r[9] - r[5] * r[8]);
    m->side = det > 0 ? 1.0 : -1.0;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m->toLocal[i * 3 + j] = r[j * 4 + i];
    const size_t n = m->tris->tris.size();
    if (m->exact.size() < n) {
        m->exact.resize(n);
        m->exactStamp.resize(n, 0);
    }
    if (++m->stamp == 0) { // wrapped: no stale triangle may look current
        std::fill(m->exactStamp.begin(), m->exactStamp.end(), 0);
        m->stamp = 1;
    }
    m->failures = 0;
    m->ok = true;
}

namespace {

// The proof itself (see physCapsuleMissesMesh).
bool capsuleMisses(dxGeom* capsule, physPosedMesh& m)
{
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
    // Covers the pose's slight skew, rounding in ODE's doubles and in OPCODE's floats.
    const double eps = 1e-6 + 2e-5 * scale;
    const double side = m.side;
    double box[3], core[3];
    bool haveBox = false, haveCore = false;
    const physMeshTriangles& mt = *m.tris;
    for (const physMeshTriangles::Plane& pl : mt.planes) {
        const uint32_t* member = mt.members.data() + pl.first;
        if (!pl.usable) { // a sliver: only the collider's arithmetic judges it
            if (!colliderDropsTriangle(m, member[0], p, axis, radius, length))
                return false;
            continue;
        }
        const double s = side * (pl.n[0] * c[0] + pl.n[1] * c[1] + pl.n[2] * c[2] + pl.d);
        if (s < -eps)
            continue; // centre behind
        const double reach = std::fabs(pl.n[0] * a[0] + pl.n[1] * a[1] + pl.n[2] * a[2]) * half + radius;
        if (s > reach + eps)
            continue; // clear in front
        const bool nearEdge = std::fabs(s) <= eps || std::fabs(s - reach) <= eps;
        if (!haveCore) {
            for (int k = 0; k < 3; k++)
                core[k] = std::max((double)radius, std::fabs(a[k]) * (half + radius));
            haveCore = true;
        }
        for (uint32_t i = 0; i < pl.count; i++) {
            const physMeshTriangles::Tri& t = mt.tris[member[i]];
            // The box holds the ball of the radius and the axis: a triangle reaching into those
            // bounds cannot be clear of it, and the box's own bounds need not be worked out.
            bool reachesCore = true;
            for (int k = 0; k < 3 && reachesCore; k++)
                reachesCore = t.lo[k] <= c[k] + core[k] + eps && t.hi[k] >= c[k] - core[k] - eps;
            if (!reachesCore) {
                if (!haveBox) {
                    // Bounds of the capsule's box (radius across, half length plus radius along):
                    // bounded in the physics frame, then that bound in the mesh frame.
                    double world[3];
                    for (int k = 0; k < 3; k++)
                        world[k] = (std::fabs(r[k * 4]) + std::fabs(r[k * 4 + 1])) * radius +
                                   std::fabs(r[k * 4 + 2]) * (half + radius);
                    for (int k = 0; k < 3; k++) {
                        const double* tl = m.toLocal + k * 3;
                        box[k] = std::fabs(tl[0]) * world[0] + std::fabs(tl[1]) * world[1] + std::fabs(tl[2]) * world[2];
                    }
                    haveBox = true;
                }
                if (t.lo[0] > c[0] + box[0] + eps || t.hi[0] < c[0] - box[0] - eps || t.lo[1] > c[1] + box[1] + eps ||
                    t.hi[1] < c[1] - box[1] - eps || t.lo[2] > c[2] + box[2] + eps || t.hi[2] < c[2] - box[2] - eps)
                    continue; // the tree query never reports it
            }
            // Overlapping beyond doubt: the collider's arithmetic could not say otherwise.
            if (!nearEdge || !colliderDropsTriangle(m, member[i], p, axis, radius, length))
                return false;
        }
    }
    return true;
}

} // namespace

bool physCapsuleMissesMesh(dxGeom* capsule, physPosedMesh& m)
{
    if (!m.ok || m.failures >= 2)
        return false;
    if (capsuleMisses(capsule, m))
        return true;
    m.failures++;
    return false;
}
