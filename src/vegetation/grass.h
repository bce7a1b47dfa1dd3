#pragma once
// Grass and small ground clutter: textured cards cut from one 4 x 4 atlas. Types (a named set of
// cards round an origin) are built once at load; patches put a type down at a place, with the
// ground height under each card, or carry cards of their own (scenario terrain grass). Placement
// requests are queued by key and placed at most six a frame; the patches near the camera are
// culled and drawn by the one renderer. Main thread only.
#include "core/referenced.h"
#include "phys/physspace.h"
#include "render/oglmaterial.h"
#include "render/vertexbuffer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct OBJECT;
struct OglSurface;
struct trnObjectEntry;

enum GrassKind : int { GRASS_KIND_CLUTTER = 0, GRASS_KIND_FIELD = 2, GRASS_KIND_OBJECT = 4, GRASS_KIND_SCENARIO = 6 };

constexpr int GRASS_REQUESTS_PER_FRAME = 6;
constexpr float GRASS_NO_HEIGHT = 10000.0f;
// 16-bit indices: a type's mesh and a patch's own cards stop here.
constexpr int GRASS_MAX_VERTICES = 65536;
constexpr int GRASS_MAX_PATCH_CARDS = 16384;

struct GrassType {
    std::string name;
    uint32_t nameHash = 0;
    int kind = 0;
    int cardCount = 0;
    int width = 0, height = 0;
    float radius = 0;
    int meshPart = -1;
    int meshPrimitive = -1;
    std::vector<float> vertices; // x, y, z, atlas corner, shade
    std::vector<uint16_t> indices;
    int vertexCount = 0;
    std::vector<float> positions; // x, y per card
    bool full = false;            // stopped at the vertex limit (logged once)
    std::unique_ptr<colliderQuery> query;
    std::map<dxGeom*, int> rayHeight; // ray -> first height index of its card
    ~GrassType();
};

struct GrassPatch {
    double position[3] = {0, 0, 0};
    float rotation[4] = {1, 0, 0, 0};
    uint32_t firstDraw = 0;
    int kind = 0;
    uint32_t key = 0;
    bool active = false;
    bool rotated = false;
    float radius = 0;
    float maxDistance = 0;
    float viewDistance = 0;
    float alphaTest = 1;
    float fadeRate = 1;
    int texture = -1;
    GrassType* type = nullptr;
    std::vector<float> cards; // own cards: x, y, z, corner, shade, 0 per vertex
    std::vector<float> heights;
    std::vector<uint16_t> indices;
    bool full = false; // stopped at the card limit (logged once)
    // The core path's cards: 8 floats (32 bytes) a card, streamed as instances.
    std::vector<float> instances;
};

struct GrassRequest {
    double position[3] = {0, 0, 0};
    std::string typeName;
    uint64_t key = 0;
    trnObjectEntry* ready = nullptr; // its collision space must exist first
    OBJECT* carrier = nullptr;
    uint32_t queued = 0;
    float maxDistance = 0;
    uint8_t onObject = 1;
    bool done = false;
};

// The legacy renderer (fixed-function arrays, one mesh per type). The core renderer below
// shares everything but its draws.
class ArboraGrassDeprecated {
public:
    virtual ~ArboraGrassDeprecated();
    virtual void update();
    virtual void cull();
    virtual void drawPlain();
    virtual void drawScenario();
    virtual void drawShadowed();
    virtual void drawScenarioShadowed();
    virtual void grassLoad();
    virtual bool addCard(const double point[3], GrassPatch* patch, float size, int cell, float shade);
    virtual bool placeOnTerrain(GrassRequest* request);
    virtual bool placeByRays(GrassRequest* request);
    virtual bool placeOnObject(GrassRequest* request, GrassType* type);
    virtual void addBitmapType(const char* path, const char* name, int kind, float heightBase, float spacing,
                               float heightLow, float heightHigh, const std::vector<int>& cells);
    virtual void addClumpType(const char* name, int kind, float spreadX, float spreadY, float heightBias,
                              int cardCount);

    // The patch under the key, made (inactive, empty) when there is none.
    GrassPatch* findOrCreatePatch(uint32_t key, bool* created);
    void removePatch(uint32_t key);
    GrassPatch* findPatch(uint32_t key);
    void clearPatches() { m_patches.clear(); }
    const std::map<uint32_t, std::unique_ptr<GrassPatch>>& patches() const { return m_patches; }

    RefPtr<oglMaterial> plainMaterial;
    RefPtr<oglMaterial> shadowMaterial;
    RefPtr<oglVertexBuffer> vertexBuffer;
    int lastScenarioTexture = -1;
    int lastScenarioShadowTexture = -1;

protected:
    // The shared set-up of the four draws; false when there is nothing to draw.
    bool beginDraw(oglMaterial* material, bool applyMaterial);
    void endDraw();
    void drawTypeMeshes(bool shadowed);
    void drawOwnCards(bool shadowed);
    void buildScenarioProgram(oglMaterial* material, const char* name, const char* vertexShader);

    std::map<uint32_t, std::unique_ptr<GrassPatch>> m_patches;
};

constexpr uint32_t GRASS_INSTANCE_BYTES = 32;
constexpr uint32_t GRASS_INSTANCE_BUFFER_BYTES = 0x100000; // 32768 cards

// The core-path renderer: one unit card mesh (two crossed quads) drawn once per batch with one
// instance per card record; the visible patches' records are packed into a staging buffer and
// written to the "arboragrass" buffer texture a batch at a time. Patches without records (those
// placed on the terrain or an object by type) are not drawn on this path.
class ArboraGrass : public ArboraGrassDeprecated {
public:
    ~ArboraGrass() override;
    void cull() override;
    void drawPlain() override;
    // The core path's other draws are the same instanced draw.
    void drawScenario() override { drawPlain(); }
    void drawShadowed() override { drawPlain(); }
    void drawScenarioShadowed() override { drawPlain(); }
    void grassLoad() override;
    bool addCard(const double point[3], GrassPatch* patch, float size, int cell, float shade) override;
    bool placeByRays(GrassRequest* request) override;

    // The card mesh into the vertex buffer: its part and primitive.
    void buildCoreCardMesh(float halfWidth, float top);
    // Packs the patches' records into batches of at most the capacity (whole records) and draws
    // each; the number of draws.
    int streamInstances(const std::vector<GrassPatch*>& patches);
    // Tests: the capacity the batches are cut to (rounded down to whole records).
    void setInstanceCapacity(uint32_t bytes);
    uint32_t instanceCapacity() const { return m_capacity; }
    int cardPart() const { return m_cardPart; }

protected:
    // One batch: the bytes into the instance buffer at offset 0, then the card mesh drawn once
    // per record.
    virtual void drawInstances(const uint8_t* bytes, uint32_t count);

private:
    class oglTextureObject* m_instances = nullptr; // held by the shader registry
    uint32_t m_capacity = 0;
    std::vector<uint8_t> m_staging;
    int m_cardPart = -1, m_cardPrimitive = -1;
};

// ---------------------------------------------------------------- module entries

// Creates the renderer for the current GL path (after freeing any earlier one), loads it and
// builds the types' ray queries.
void grassCreate();
// Frees the renderer, its patches, the types, the textures and the pending requests.
void grassKill();
void grassRecreate();
void grassUpdate();
void grassCull();
void grassDraw();
void grassSetEnabled(bool on);
// An offline scenario is running.
bool grassScenarioMode();
bool grassEnabled();
void grassClearRequests();
void grassClearPatches();
// The patch and any request under the key; true.
bool grassRemovePatch(uint32_t key);
// The patch and the request keyed by the name's hash; true.
bool grassRemoveCell(const char* name);
// Requests naming a terrain object that goes are dropped with it.
void grassForgetReadinessObject(const trnObjectEntry* entry);
bool grassQueueRequest(const double position[3], const char* typeName, uint64_t key, float maxDistance,
                       trnObjectEntry* ready, OBJECT* carrier);
bool grassQueueNamedRequest(const double position[3], const char* typeName, const char* keyName, float maxDistance,
                            trnObjectEntry* ready, OBJECT* carrier);
// A field (kind 2) name for the position, a clutter (kind 0) name from the process generator;
// null when none is registered.
const char* grassPickFieldTypeName(const double position[2]);
const char* grassPickClutterTypeName();
bool grassAddGeneratedCard(const double point[3], int kind, float size, int cell, float shade, int texture);

// ---------------------------------------------------------------- types and cards

// Bit-level square root: halves the exponent; up to about 6 percent off.
float approxSqrt(float v);
// (size, angle or 0, clock or 0, first atlas corner index) of a card at the point.
void chooseCardNormal(float out[4], int kind, const double point[3], float factor);
void chooseCardScenario(float out[4], int kind, const double point[3], float factor, int cell);
// One card onto a type's mesh or a patch's own cards; false when the 16-bit limit is reached.
bool buildTypeCard(GrassType* type, const double point[3], float factor, int cell, float shade);
bool buildPatchCard(GrassPatch* patch, const double point[3], float factor, int cell, float shade);
void grassBuildTypeQueries();
// The 64 atlas corners (u, v) of the "uv" uniform.
void grassAtlasUv(float out[128]);

// The card positions of a bitmap surface (24 bits a pixel, bytes within the given size),
// onto the type; the largest card extent. False (nothing added) for a surface it can't read.
bool grassWalkBitmap(const OglSurface& surface, size_t bytes, GrassType* type, float heightBase, float spacing,
                     float heightLow, float heightHigh, const std::vector<int>& cells, float* maxExtent);

// ---------------------------------------------------------------- state (read by tests)

ArboraGrassDeprecated* grassGetRenderer();
// Makes the object the module's renderer without loading it (tests of the placement and the
// update); grassKill frees it as any other.
void grassInstallRenderer(std::unique_ptr<ArboraGrassDeprecated> renderer);
GrassType* grassFindType(const char* name);
const std::vector<std::string>& grassTypeNames(int kind);
const std::map<uint64_t, std::unique_ptr<GrassRequest>>& grassRequests();
const std::vector<GrassPatch*>& grassVisible();
int grassCardMode();
// Supercell coordinate of a world coordinate (floor of x / 12800).
int grassSupercellOf(double v);
// Whether a world object may carry grass; accepted surface numbers are remembered.
bool acceptsGrass(OBJECT* object);
void grassForgetAcceptedSurfaces();
// The card rays' contacts nearest first. The terrain's ground lies under each of its water tiles
// at the same depth: at a tie the water comes first, so it is the water that a card stands on.
void grassSortContacts(std::vector<colliderContact>& contacts);

