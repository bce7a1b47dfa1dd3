/*
 * Loads eight water textures, keeps their table indices in a set, and sets up a two-unit blended
 * layer over a mesh. trnwtrInit fills the set that trnwtrIsWaterTexture queries and trnwtrKill
 * releases. trnwtrUpdate resets the layer's matrices and moves the step counter that picks the
 * layer texture. trnwtrSetLayer marks the layer as on and passes the mesh's texture and
 * coordinates to trnwtrSetupStages; after the draw, trnwtrRestoreStates must follow, since it
 * undoes the blending, combiner and matrix state.
 */
#include "world/trnwtr.h"
#include "render/scn_multitex.h"
#include "app/gmlp.h"
#include "app/pi.h"
#include "core/dbg.h"
#include "render/ogl.h"
#include "world/ob.h"
#include "world/trnldr.h"

#include <GL/glew.h>

#include <cstring>
#include <set>
#include <string>

namespace {

const char* const kWaterFiles[8] = {"water1.bmp",      "to\\water1.bmp",  "to\\rivers1.bmp",      "to\\rivers2.bmp",
                                    "to\\rivers3.bmp", "to\\rivers4.bmp", "to\\rivermouth1r.bmp", "to\\coast1-4r3w.bmp"};

std::set<int> g_water;
float g_matrix1[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float g_matrix2[16] = {6, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
int g_step = 0;
// The layer's texture per animation step: every entry is the table's entry 0.
const int kLayerTextures[32] = {};
bool g_layerOn = false;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

int trnwtrInit(const char*)
{
    g_water.clear();
    g_step = 0;
    for (const char* file : kWaterFiles) {
        const std::string path = std::string("Terrain\\") + file;
        const int index = trnldrLoadTexture(path.c_str(), 0xFF00FF, 1);
        if (index < 0) {
            // On this early return the indices loaded so far stay in g_water, so trnwtrKill can
            // still release them.
            dbgPrintf("Water texture %s could not be loaded", path.c_str());
            return 0;
        }
        g_water.insert(index);
    }
    return 1;
}

void trnwtrKill()
{
    for (int t : g_water)
        piFreeMipTextures(t);
    g_water.clear();
    dbgPrintf("[trnwtrKill]");
}

// The range test gives 0 for an untextured mesh's index of -1 without searching the set.
int trnwtrIsWaterTexture(int texture) { return texture >= 0 && g_water.count(texture) ? 1 : 0; }

void trnwtrUpdate()
{
    memcpy(g_matrix1, kIdentity, sizeof g_matrix1);
    g_matrix2[0] = g_matrix2[5] = 6.0f;
    // A long frame takes several steps at once and wraps: step 30 with a delta of 3 gives 33 % 32
    // = 1.
    g_step = int((uint32_t(g_step) + gmlpTickDelta[GMLP_50MS]) % 32);
}

int trnwtrGetAnimationStep() { return g_step; }
int trnwtrLayerTexture() { return kLayerTextures[g_step & 31]; }

int trnwtrSetupStages(OBJECT* mesh, const float textureMatrix1[16], int texture1, int texture0,
                      const float* texCoords1)
{
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    scnEncodeSunVector(mesh); // the primary colour carries the light vector
    oglSelectTextureUnit(0);
    oglSelectTexture(0, texture0);
    oglSetTextureMatrix(g_matrix2);
    // The layer's own colour acts as its opacity: black leaves the background, white replaces it,
    // and 0.25 over 0.8 gives 0.0625 + 0.6 = 0.6625.
    oglSetRenderState(oglRENDERSTATE_SRCBLEND, GL_SRC_COLOR);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ONE_MINUS_SRC_COLOR);
    oglSetTextureStageState(0, oglTEXSTAGE_ENVMODE, GL_COMBINE);
    oglSetTextureStageState(0, oglTEXSTAGE_MINFILTER, GL_LINEAR_MIPMAP_LINEAR);
    // DOT3 maps both inputs from 0..1 to -1..1 before the dot product and writes the one result to
    // red, green and blue.
    oglSetTextureStageState(0, oglTEXSTAGE_COMBINERGB, GL_DOT3_RGB);
    oglSetTextureStageState(0, oglTEXSTAGE_SOURCE0RGB, GL_TEXTURE);
    oglSetTextureStageState(0, oglTEXSTAGE_SOURCE1RGB, GL_PRIMARY_COLOR);
    oglSetTextureStageState(0, oglTEXSTAGE_OPERAND0RGB, GL_SRC_COLOR);
    oglSetTextureStageState(0, oglTEXSTAGE_OPERAND1RGB, GL_SRC_COLOR);
    // With null coordinates unit 1 keeps whatever pointer was set before.
    if (texCoords1)
        oglSetTexCoordPointer(1, 2, GL_FLOAT, OB_VERTEX_STRIDE, texCoords1);
    oglSelectTextureUnit(1);
    oglSelectTexture(1, texture1);
    oglSetTextureMatrix(textureMatrix1);
    oglSetTextureStageState(1, oglTEXSTAGE_MINFILTER, GL_LINEAR_MIPMAP_LINEAR);
    oglSetTextureStageState(1, oglTEXSTAGE_ENVMODE, GL_COMBINE);
    oglSetTextureStageState(1, oglTEXSTAGE_COMBINERGB, GL_MODULATE);
    oglSetTextureStageState(1, oglTEXSTAGE_SOURCE0RGB, GL_TEXTURE);
    // GL_PREVIOUS is unit 0's lighting result, so this unit multiplies its texture by it.
    oglSetTextureStageState(1, oglTEXSTAGE_SOURCE1RGB, GL_PREVIOUS);
    oglSetTextureStageState(1, oglTEXSTAGE_OPERAND0RGB, GL_SRC_COLOR);
    oglSetTextureStageState(1, oglTEXSTAGE_OPERAND1RGB, GL_SRC_COLOR);
    oglSelectTextureUnit(0);
    return 1;
}

void trnwtrSetLayer(OBJECT* mesh, const void* drawList)
{
    g_layerOn = true;
    // A node drawn from its own list takes its coordinates from there.
    if (!drawList && mesh && (mesh->flags & OBJECT_TERRAIN))
        drawList = mesh->ownVertices;
    // The order is the given list, a terrain mesh's own vertices, then its general vertex data;
    // with neither list nor mesh, v is null.
    const OB_VERTEX* v = drawList ? static_cast<const OB_VERTEX*>(drawList) : (mesh ? obGetVertexData(mesh) : nullptr);
    trnwtrSetupStages(mesh, g_matrix1, mesh ? mesh->textureIndex : -1, trnwtrLayerTexture(), v ? v->uv : nullptr);
}

void trnwtrRestoreStates()
{
    if (g_layerOn) {
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
        oglSetRenderState(oglRENDERSTATE_SRCBLEND, GL_SRC_ALPHA);
        oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ONE_MINUS_SRC_ALPHA);
        oglSetTextureStageState(0, oglTEXSTAGE_ENVMODE, GL_MODULATE);
        // Under plain GL_MODULATE the combiner sources and operands set for the layer are no
        // longer read, so they need no reset.
        oglSetTextureStageState(1, oglTEXSTAGE_ENVMODE, GL_MODULATE);
        for (int unit = 1; unit >= 0; --unit) {
            oglSelectTextureUnit(unit);
            oglSetTextureMatrix(kIdentity);
            oglDeselectTexture();
        }
    }
    g_layerOn = false;
    oglSelectTextureUnit(0);
    oglSetTextureMatrix(kIdentity);
}
