#pragma once
// Shadow maps: four top-down tree-shadow tiles of the 800-unit cells around the own vehicle and
// an object map of 40 x 40 units around it (legacy device profile), and in scenario mode one
// map along the sun. Depth maps use the lit-is-1 convention: comparison on, border 1; a 4 x 4
// blank map at the far depth stands for no shadow. Receivers bind the maps with the matrices
// that carry an eye-space position into a map. Main thread only, GL context current for the
// passes and the binds.
#include "core/referenced.h"
#include "render/rlist.h"

#include <cstdint>

class oglMaterial;
class Texture2D;
class FrameBufferObject;
class glslProgram;
struct OBJECT;

// Bound to "app.shadowreceivers": 0 no shadows; bit 6 (0x40) lets aircraft have them.
extern int shadowReceivers;

struct ShadowTile {
    int32_t cellY = -1, cellX = -1; // 800-unit cell in its supercell; -1 none
    int32_t superX = -1, superY = -1;
    float textureMatrix[16];  // view x projection x bias
    float view[16];
    float projection[16];
    float receiverMatrix[16]; // inverse camera view x textureMatrix
    float centre[3] = {};     // world x, y, ground height
    uint8_t ready = 0;        // the last render drew a tree
    RefPtr<Texture2D> map;
    RefPtr<FrameBufferObject> target;
    ShadowTile();
};

class ShadowMap : public Referenced {
public:
    // The single object, created on first use (holding one reference); recreated after release.
    static ShadowMap* instance();
    // release() of the object when one exists (the object world's shutdown).
    static void releaseInstance();

    // Builds every depth target (replacing earlier ones); the tiles and the object map only on
    // the legacy profile. Clears singleValid.
    virtual void createTargets();
    void setPolygonOffset(float factor, float units);

    // The passes of the frame (legacy profile).
    void renderTreeTiles();
    void renderObjects();
    void renderSingle();
    // End of frame: forceTiles while the player is outside the game world.
    void updateForceFlag();
    // Scenario mode: singleValid; else any tile ready or the object map active.
    bool isActive() const;

    // Scenario light-volume test of the render lists.
    void buildLightVolume();
    bool isOutsideLightVolume(float x, float y, float z, float radius);

    // Shutdown: drops this object's references to every target and the singleton reference;
    // targets other holders still count stay alive for them.
    void release();

    // ---- receiving (fixed-function path: begin, bind per object or position, end)
    void beginReceive();
    // False: skip the object in the receiver pass. Null outside scenario mode is false.
    bool bindObjectReceiver(OBJECT* object);
    // Position relative to the world origin; flag 0x80 keeps the object map off.
    bool bindPositionReceiver(float x, float y, float z, uint32_t flags);
    void endReceive(int unit);
    // ---- material receivers
    // Single map (or the blank map) into the material's slot; true.
    bool applyMaterial(oglMaterial* material, int unit);
    // Tile and object maps for a world position into two slots; false when the position lies on
    // a tile that is not ready while the object map is idle.
    bool bindMaterialAt(oglMaterial* material, double x, double y, double z, int unit);

    // ---- pieces of the passes (public for tests)
    // Picks tile i's cell around the own vehicle; true when it must be rendered.
    bool updateTile(int index);
    bool findShadowCentre();
    // Tile i's index whose cell holds the world position, -1 when none; *fail set when the
    // matching tile is neither ready nor covered by the object map.
    int lookupTile(double x, double y, bool* fail) const;

    uint8_t forceTiles = 0;
    uint8_t enabled = 0;
    float objectDepthRange = 40.0f;
    float tileDepthRange = 800.0f;
    float singleCentre[3] = {};
    uint8_t singleValid = 0;
    RefPtr<Texture2D> singleMap;
    RefPtr<FrameBufferObject> singleTarget;
    ShadowTile tiles[4];
    float lightView[16];
    float lightProjection[16];
    float singleTextureMatrix[16];
    float savedCameraView[16];
    float objectTextureMatrix[16];
    float objectView[16];
    float objectProjection[16];
    float objectReceiverMatrix[16];
    float objectCentre[3] = {};
    uint8_t objectActive = 0;
    RefPtr<Texture2D> objectMap;
    RefPtr<FrameBufferObject> objectTarget;
    glslProgram* shadowProgram = nullptr; // the shader registry owns it
    RefPtr<Texture2D> blankMap;
    float inverseCameraView[16];
    ScnPlaneSet lightVolume;
    int receiverUnit = 0;
    float polygonOffsetFactor = 1.0f, polygonOffsetUnits = 1.0f;
    int objectMapWidth = 1024, objectMapHeight = 1024;
    int mapWidth = 2048, mapHeight = 2048;
    int boundTile = -1;
    int lastSingleRender = 0;

    // Counts tile renders (tests and diagnostics).
    int tileRenders = 0;

protected:
    ShadowMap();
    ~ShadowMap() override;

private:
    bool setupTilePass(int index);
    bool setupObjectPass();
    bool setupSinglePass();
    void beginPass(FrameBufferObject* target, int width, int height, bool positiveOffset, bool cull);
    void endPass(FrameBufferObject* target, bool cull, bool single);
    void bindUnit(int unit, Texture2D* map, const float* matrix);
};

// Normalises v in place when its length is above 0; the length it had.
float vec3Normalize(float v[3]);

// The tree draws of the passes: atfDrawShadowBillboards (tiles) and atfDrawTrees (single map) unless
// replaced (tests); null restores them.
using ShadowTreeDraw = bool (*)();
void shadowSetTreeDraw(ShadowTreeDraw tiles, ShadowTreeDraw single);
