#pragma once
// Colliders of world objects and model nodes: triangle meshes made from OBJECT triangles, shared
// per model node and wrapped per placed instance, and the walks that give whole object trees
// their colliders. Main thread only; nothing is built while the world does not exist.
//
// Geoms are placed from render-frame matrices: position (m12, m13, -m14) shifted by the render
// origin minus the physics origin, rotation rows (m0, m4, m8), (m1, m5, m9), (-m2, -m6, -m10).
// That mirror turns the faces' sides about, so a mesh placed by a matrix that does not mirror
// itself (and a node's mesh, placed by its instances' matrices) is copied with each triangle's
// winding reversed: faces wound as the model files wind them, counter-clockwise seen from
// outside in the render frame, face outward to the physics world.
// Each collider owns float copies of its positions and 32-bit copies of its triangle indices;
// triangles that index past the vertices or use a non-finite vertex are dropped with a log line.
#include <cstddef>
#include <cstdint>
#include <vector>

struct OBJECT;
struct POOL_OBJECT;
struct dxGeom;
struct dxSpace;
struct dxBody;
struct dxTriMeshData;

// The triangles of a small collider mesh in the mesh's own frame: unit normal as ODE's capsule
// collider winds it, plane offset, bounds. Queries use them to prove a pair empty without
// running the collider.
struct physMeshTriangles {
    struct Tri {
        double n[3];
        double d; // plane: n . p + d = 0
        double lo[3], hi[3];
        bool usable; // false for slivers whose normal is not trustworthy
    };
    std::vector<Tri> tris;
    // Triangles sharing a plane (within rounding), so the clear cases are judged once a plane;
    // members lists the triangle indices plane by plane. Slivers stand alone, unusable.
    struct Plane {
        double n[3];
        double d;
        uint32_t first, count; // into members
        bool usable;
    };
    std::vector<Plane> planes;
    std::vector<uint32_t> members;
    double extent = 0; // largest coordinate magnitude
    // The collider's own copies, as ODE reads them: positions xyz, indices by threes.
    const float* positions = nullptr;
    const uint32_t* indices = nullptr;
};
// Meshes with more triangles get no table (a scan would cost more than it saves).
constexpr size_t PHYS_MESH_TRIANGLES_MAX = 64;
// The table of a mesh built by a collider, made on first use; null for other or larger meshes.
const physMeshTriangles* physMeshTrianglesOf(const dxTriMeshData* data);

struct physicsCollider {
    struct Entry {
        dxGeom* geom;
        dxTriMeshData* data; // null for geoms without triangle data
        std::vector<float>* positions;
        std::vector<uint32_t>* indices;
    };

    physicsCollider(dxSpace* space, uint32_t category, uint32_t collide);
    virtual ~physicsCollider();
    virtual void setTransform(const float m[16]);
    virtual void setPosition(float x, float y, float z);
    // Kinds only; -1 here.
    virtual int build(OBJECT* source, const float* matrix);

    // Index count 0 (or no valid triangle): -1, nothing made. With a matrix the mesh sits in a
    // geom transform in the collider's space; without, the mesh itself is in the space.
    // triStride is in bytes between triangles of three 16-bit indices. The new pair's index.
    int addTriMesh(const void* vertices, int vertexStride, int vertexCount, const uint16_t* indices, int triStride,
                   int indexCount, void* user, const float* matrix);
    // Appends a geom the caller made (the collider owns it from now on).
    int addGeom(dxGeom* geom);
    void attachToBody(dxBody* body);
    void setCategoryBits(uint32_t bits);
    void setCollideBits(uint32_t bits);
    void setEnabled(bool on);
    // Destroys the ODE parts now (the world is going); the record stays usable and empty.
    void releaseGeoms();

    dxSpace* space;
    std::vector<Entry> geoms;
    uint32_t category;
    uint32_t collide;
    bool placedByInstances = false; // meshes built without a matrix are placed by render-frame ones
    // Meshes built without a matrix are carried by a body in its own (physics) frame: their
    // render-frame vertices get z negated, their faces rewound to keep facing out.
    bool bodyFrame = false;

    physicsCollider(const physicsCollider&) = delete;
    physicsCollider& operator=(const physicsCollider&) = delete;
};

// The shared collider of one model node; its geoms are in no space and are reached only through
// transform colliders. It outlives every transform collider that wraps it: destroyed while
// wrapped, it goes when the last wrapper does.
struct physicsNodeCollider : physicsCollider {
    physicsNodeCollider();
    int build(OBJECT* node, const float* matrix) override;
    int wrappers = 0;
    bool orphaned = false;
};

// A private triangle mesh of one object.
struct physicsObjectCollider : physicsCollider {
    physicsObjectCollider(dxSpace* space, uint32_t category, uint32_t collide);
    int build(OBJECT* object, const float* matrix) override;
};

// An instance's geom transforms around its model node's shared geoms.
struct physicsTransformCollider : physicsObjectCollider {
    physicsTransformCollider(dxSpace* space, uint32_t category, uint32_t collide);
    ~physicsTransformCollider() override;
    int build(OBJECT* object, const float* matrix) override;
    bool matchesCategory(uint32_t mask) const;
    physicsNodeCollider* node = nullptr;
};

// Destroys a collider of any kind (a wrapped node collider is only marked and goes later).
void physColliderDestroy(physicsCollider* collider);
// Shutdown of the world: every live collider lets go of its ODE parts.
void physColliderShutdown();
size_t physColliderCount();

// ---------------------------------------------------------------- tree operations

// 1 when a node collider was made for the node, 0 when it had one or has no triangles.
int physBuildNodeCollider(POOL_OBJECT* model, OBJECT* node);
// Node, chain, children with siblings, and the node's own siblings when asked. With respectFlags
// a node that is a grouping node or hidden (bit 0 clear) loses its node collider. The count built.
int physBuildNodeColliders(POOL_OBJECT* model, OBJECT* node, bool withSiblings, bool respectFlags);
// Instance colliders over the same walk; ownSpace makes a new simple space inside space (user data
// `user`) for the walk. The space used.
dxSpace* physAttachTreeColliders(OBJECT* object, dxSpace* space, uint32_t category, uint32_t collide,
                                 bool withSiblings, bool respectFlags, bool ownSpace, void* user);
void physBuildObjectCollider(OBJECT* object, dxSpace* space, uint32_t category, uint32_t collide);
void physDestroyTreeColliders(OBJECT* object, bool withSiblings);
void physEnableTreeColliders(OBJECT* object, bool enable, bool withSiblings);
uint32_t physCategoryForObjectRecord(uint32_t base, const OBJECT* object);
