#pragma once
// Proof, before asking ODE, that its capsule-trimesh collider finds nothing for a pair, so the
// query's broad phase can skip the pair. Inside the physics module only.
//
// The collider drops a triangle when the capsule's centre is behind it, when the triangle's
// normal separates the two, and never sees a triangle its tree query leaves out (one clear of
// the capsule's box). A pair is skipped only when every triangle is dropped one of these ways:
// clearly (with margins, in the mesh's frame), or, near the edge of a rule, by the collider's
// own arithmetic on the triangle placed as the collider places it.
#include <cstddef>
#include <cstdint>
#include <vector>

struct dxGeom;
struct physMeshTriangles;

// A mesh geom (a trimesh, or a transform around one) posed as ODE poses it for the collider.
struct physPosedMesh {
    dxGeom* geom = nullptr; // what this was made for
    bool ok = false;        // false: pairs with this geom go to ODE
    const physMeshTriangles* tris = nullptr; // the mesh's own-frame table
    double rot[12];    // ODE's 3x4 layout, physics frame
    double pos[4];
    double toLocal[9]; // row-major, physics frame to mesh frame
    double side;       // -1 when the pose mirrors (windings turn)
    // Capsules this pose failed to clear; past a couple (a ground tile under resting bodies)
    // the rest of the step goes straight to ODE, which is always exact, only not skipped.
    int failures = 0;
    // A triangle as the collider sees it, made on demand: corners placed as it places them, its
    // plane and the normal axis of its first separating-axis test.
    struct Exact {
        double v[3][4];
        double plane[4];
        double axis[4];
        bool normalOk; // false: the collider drops the triangle
        bool axisOk;   // false: the normal axis cannot separate
    };
    std::vector<Exact> exact;
    std::vector<uint32_t> exactStamp;
    uint32_t stamp = 0;
};

// Poses the mesh of g for the pairs that follow; ok stays false for geoms this cannot judge
// (other classes, large meshes, meshes with callbacks or temporal coherence, skewed poses).
void physPoseMesh(dxGeom* g, physPosedMesh* mesh);
// True when ODE's collider is sure to find no contact between the capsule and the posed mesh.
bool physCapsuleMissesMesh(dxGeom* capsule, physPosedMesh& mesh);
