/*
 * Forwards the game's drawing, texture, material and matrix calls to the GL device, and its frame,
 * callback and screenshot calls to the display layer. Arguments mostly pass through unchecked, so
 * the rules on ranges and null pointers are those of the function called. Where a wrapper ends in
 * a plain return 1, that value only says the call was made, not that the device accepted it.
 * Material queries fetch the table from the device each time instead of keeping its pointer. The
 * only state held here is the set of interior materials, which is built on the first query.
 */
#include "app/pi.h"

#include "app/app.h"
#include "core/dbg.h"
#include "app/ddp.h"
#include "input/dimain.h"
#include "render/ogl_load.h"
#include "platform/plat_window.h"

#include <GL/gl.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// Table indices of the materials whose names matched; filled once by piIsInteriorMaterial and not
// changed afterwards.
std::set<int> g_interiorMaterials;
bool g_interiorPending = true;

// Case-sensitive prefix test; each length equals that of its literal, so whatever follows is
// ignored. "int_wall" and "interior2" match, while "integral" doesn't, because the short form
// needs its underscore.
bool isInteriorName(const char* name)
{
    return strncmp(name, "interior", 8) == 0 || strncmp(name, "int_", 4) == 0 || strncmp(name, "dark int", 8) == 0 ||
           strncmp(name, "med int", 7) == 0;
}

} // namespace

// ---------------------------------------------------------------- device life cycle and frame

int piStartDevice() { return oglStartDevice(); }

// Input goes down before the device does; keep this order when adding a step. The result is 1
// whatever the two shutdowns did.
int piKill()
{
    dimainKill();
    oglKill();
    dbgMessage(DBG_OLD, 2, "[piKill]");
    return 1;
}

// Null texts are replaced with empty ones because printing a null through %s is undefined. abort()
// runs no destructors or exit handlers, so no orderly shutdown follows this call.
void piAbort(const char* source, int id, const char* message)
{
    // The process ends here: the log is the only place the reason can still reach.
    dbgMessage(DBG_ERROR, 1, "Fatal stop %s %d: %s", source ? source : "", id, message ? message : "");
    appRunning = 0;
    platPostMessage(ddpGetWindow(), PLAT_WM_CLOSE, 0, 0);
    abort();
}

int piSwapBuffers()
{
    ddpSwapAndPump();
    return 1;
}

int piSetPreFrameCallback(PiCallback cb)
{
    ddpSetPreFrameCallback(cb);
    return 1;
}

int piSetFrameCallback(PiCallback cb)
{
    ddpSetFrameCallback(cb);
    return 1;
}

void piResetFrameStats()
{
    ddpResetFrameStats();
}

int piScreenshot(int kind, int, int)
{
    if (kind == 1)
        ddpRequestScreenshot();
    return 1;
}

int piGetFrameCount() { return ddpGetFrameCount(); }
int piClear(uint32_t flags) { return oglClear(flags); }

// The getter fills several outputs and the null ones are those not wanted here. Starting from 0
// gives a defined result even if nothing is written.
int piGetViewportWidth()
{
    int w = 0;
    oglGetViewport(nullptr, nullptr, &w, nullptr, nullptr, nullptr);
    return w;
}

int piGetViewportHeight()
{
    int h = 0;
    oglGetViewport(nullptr, nullptr, nullptr, &h, nullptr, nullptr);
    return h;
}

// The largest value a uint16_t holds, matching the index type of the indexed drawing calls.
int piGetMaxIndexCount() { return 65535; }
void piResetRenderCounters() { oglResetRenderCounters(); }
void piClearRenderBuckets() { oglClearRenderBuckets(); }
void piReportRenderBuckets() { oglReportRenderBuckets(); }
void piReportIndexedRenderBuckets() { oglReportRenderIndexBuckets(); }

// ---------------------------------------------------------------- textures

int piCreateRawTexture(int texture, int level, int width, int height, int format, uint32_t alpha, uint32_t flags)
{
    return oglCreateTexture(texture, level, width, height, format, alpha, flags);
}

int piUploadTexture(int texture, int level) { return oglUploadTexture(texture, level); }
// The device takes the stage first, so the two arguments swap places here. Both are ints, and the
// compiler won't notice a mix-up.
int piSetTexture(int texture, int stage) { return oglSelectTexture(stage, texture); }

int piDisableTexturing()
{
    oglDeselectTexture();
    return 1;
}

int piEnableTexture2D()
{
    oglEnableTextureTarget(GL_TEXTURE_2D);
    return 1;
}

bool piIsTextureValid(int texture, int level) { return oglIsTextureLevelValid(texture, level); }

// An index without a table entry counts as having no alpha, so callers needn't check it first.
bool piTextureHasAlpha(int texture)
{
    const OglTexture* t = oglGetTextureEntry(texture);
    return t && t->alpha != 0;
}

int piRefTexture(int texture) { return oglAddTextureRef(texture); }
bool piInvalidateTextureLevel(int texture, int level) { return oglInvalidateTextureLevel(texture, level) == 1; }
// Despite the name this is no usage stamp: it invalidates the level, so calling it on an unchanged
// texture costs another upload at the next bind.
bool piMarkTextureUsed(int texture, int level) { return piInvalidateTextureLevel(texture, level); }

// The record lookup comes first, and the lock isn't tried when it yields null. False therefore
// means either no such texture or a failed lock.
bool piLockTextureMemorySurface(int texture, int level, PiSurface* out)
{
    return oglGetTexture(texture) && oglLockTextureSurface(texture, level, out) == 1;
}

uint32_t piConvertColour(const PiSurface& surface, uint32_t colour) { return oglPackSurfaceColor(surface, colour); }

int piConvertRGB24ToSurface(const uint8_t* pixels, int stride, int width, int height, PiSurface* surface,
                            uint32_t colourKey)
{
    return oglBlitBGRToSurface(pixels, stride, width, height, surface, colourKey);
}

bool piGetTexelAlpha(uint8_t* alpha, int texture, int level, float u, float v)
{
    return oglGetTexelAlpha(alpha, texture, level, u, v) == 1;
}

bool piGetTextureCoordScale(int texture, int level, float* uScale, float* vScale)
{
    return oglGetTextureScale(texture, level, uScale, vScale) == 1;
}

OglTexture* piGetTextureRecord(int texture) { return oglGetTexture(texture); }
OglTexture* piGetVolumeTexture(int) { return nullptr; }
int piFindTextureUpper(const char* name) { return oglFindTexture(name); }
int piSetTextureName(int texture, const char* name) { return oglSetTextureName(texture, name); }
void piFreeMipTextures(int texture) { oglFreeMipTextures(texture); }
// The same device call as piReleaseTextureLevel; the two names don't differ in effect.
void piFreeTextureLevel(int texture, int level) { oglReleaseTextureLevel(texture, level); }
void piReleaseTextureLevel(int texture, int level) { oglReleaseTextureLevel(texture, level); }
void piSetMinTextureSize(int size) { oglSetMinTextureSize(size); }

// ---------------------------------------------------------------- materials and lights

int piCreateMaterial(const OglMaterialDesc* material) { return oglAddMaterial(material); }
int piFindMaterial(const char* name) { return oglFindMaterial(name); }
bool piIsMaterialValid(int material) { return oglIsMaterialValid(material); }
int piSetMaterial(int material) { return oglSetMaterial(material); }
int piSetDefaultMaterial() { return oglSetDefaultMaterial(); }
int piGetCurrentMaterial() { return oglGetCurrentMaterial(); }
int piGetMaterials(OglMaterial** out) { return oglGetMaterials(out); }

// The validity test must come before the indexing, since an invalid number could reach outside the
// table. -1 is the usual "no texture" index.
int piGetMaterialTexture(int material)
{
    OglMaterial* table = nullptr;
    oglGetMaterials(&table);
    return oglIsMaterialValid(material) ? table[material].textureIndex : -1;
}

// The output is emptied before the material is checked, so a caller that ignores false still reads
// a valid empty string. Only a null or zero-sized buffer is left untouched.
bool piGetMaterialTextureName(int material, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return false;
    out[0] = 0;
    OglMaterial* table = nullptr;
    oglGetMaterials(&table);
    if (!oglIsMaterialValid(material))
        return false;
    // The scan is bounded by the field's size, so a name that fills the field without a terminator
    // isn't read past its end.
    size_t n = strnlen(table[material].textureFile, sizeof table[material].textureFile);
    // Leaves room for the terminator: with outSize 8 and a 12-character name, n becomes 7, seven
    // characters are copied and out[7] gets the zero. A cut name still returns true.
    if (n >= outSize)
        n = outSize - 1;
    memcpy(out, table[material].textureFile, n);
    out[n] = 0;
    return true;
}

void piReleaseMaterial(int material) { oglReleaseMaterial(material); }

// The first call scans the whole table and later ones only look up the set. Ask only after the
// material library has loaded: a material added later isn't recognised, and a slot reused under
// another name keeps its first answer. The flag is cleared before the scan, so an empty or null
// table isn't tried again either.
bool piIsInteriorMaterial(int material)
{
    if (g_interiorPending) {
        g_interiorPending = false;
        OglMaterial* table = nullptr;
        int count = oglGetMaterials(&table);
        for (int i = 0; table && i < count; ++i)
            if (isInteriorName(table[i].name))
                g_interiorMaterials.insert(i);
    }
    return material >= 0 && g_interiorMaterials.count(material) != 0;
}

int piAddLight(const OglLightDesc* light) { return oglAddLight(light); }

int piSetLight(int light, const OglLight* record)
{
    oglSetLight(light, record);
    return 1;
}

int piEnableLight(int light, bool on) { return oglEnableLight(light, on); }
// Ambient is set as a render state but read back through the device's own getter, so changing one
// path means checking the other.
void piSetAmbient(uint32_t colour) { oglSetRenderState(oglRENDERSTATE_AMBIENT, colour); }
uint32_t piGetAmbient() { return oglGetAmbientColor(); }

// ---------------------------------------------------------------- render states

void piSetRenderState(int state, uint32_t value) { oglSetRenderState(state, value); }
uint32_t piGetRenderState(int state) { return oglGetRenderState(state); }
int piSetTextureStageState(int stage, int state, uint32_t value) { return oglSetTextureStageState(stage, state, value); }

// ---------------------------------------------------------------- matrices

int piSetProjection(float fovDegrees, float nearPlane, float farPlane)
{
    return oglSetPerspective(fovDegrees, nearPlane, farPlane);
}

void piSetViewMatrix(const float* m) { oglSetViewMatrix(m); }
void piSetWorldMatrix(const float* m) { oglSetWorldMatrix(m); }
void piSetTextureMatrix(const float* m) { oglSetTextureMatrix(m); }
const float* piGetProjectionMatrix() { return oglGetProjectionMatrix(); }
const float* piGetWorldMatrix() { return oglGetWorldMatrix(); }
const float* piGetViewMatrix() { return oglGetViewMatrix(); }

int piSetCameraMatrix(const float* m)
{
    oglSetCameraMatrix(m);
    return 1;
}

const float* piGetCameraMatrix() { return oglGetCameraMatrix(); }

int piSetCameraViewMatrix(const float* m)
{
    oglSetCameraViewMatrix(m);
    return 1;
}

const float* piGetCameraViewMatrix() { return oglGetCameraViewMatrix(); }

bool piProjectPoint(double x, double y, double z, double* winX, double* winY, double* winZ)
{
    return oglProjectPoint(x, y, z, winX, winY, winZ);
}

// ---------------------------------------------------------------- drawing

int piRenderScene(uint32_t mode, int format, const void* vertices, int vertexCount)
{
    return oglDrawPrimitive(mode, format, vertices, vertexCount);
}

int piRenderIndexScene(uint32_t mode, int format, const void* vertices, int vertexCount, const uint16_t* indices,
                       int indexCount)
{
    return oglDrawIndexedPrimitive(mode, format, vertices, vertexCount, indices, indexCount);
}

int piRenderBufferScene(uint32_t mode, int format, const OglStridedData* data, int vertexCount)
{
    return oglDrawPrimitiveStrided(mode, format, data, vertexCount);
}

int piRenderBufferIndexScene(uint32_t mode, int format, const OglStridedData* data, int vertexCount,
                             const uint16_t* indices, int indexCount)
{
    return oglDrawIndexedPrimitiveStrided(mode, format, data, vertexCount, indices, indexCount);
}

void piDrawArrays(uint32_t mode, const void* positions, const void* normals, const void* texCoords,
                  const void* colours, const uint16_t* indices, int stride, int vertexCount, int indexCount)
{
    oglDrawStridedArrays(mode, positions, normals, texCoords, colours, indices, stride, vertexCount, indexCount);
}

// ---------------------------------------------------------------- bit operations

uint32_t piBitsFromFloat(float value) { return std::bit_cast<uint32_t>(value); }
float piFloatFromBits(uint32_t bits) { return std::bit_cast<float>(bits); }
// Counts the zeros below the lowest set bit: 0x28 (binary 101000) gives 3. Check for 32 before
// shifting by the result, as a 32-bit shift by 32 is undefined.
int piLowestBitIndex(uint32_t mask) { return mask ? std::countr_zero(mask) : 32; }

// Adds the bits up in parallel within ever wider fields. For 0xFF the steps give 0xAA (2 in each
// pair), 0x44 (4 in each nibble), 0x08 (8 in the byte), and the multiplication gathers the byte
// counts into the top byte: 8.
int16_t piBitCount(uint32_t mask)
{
    mask = mask - ((mask >> 1) & 0x55555555u);
    // Both halves are masked before adding, because a sum of two pairs can reach 4 and no longer
    // fits in two bits.
    mask = (mask & 0x33333333u) + ((mask >> 2) & 0x33333333u);
    // Here one mask after the addition is enough: two nibbles sum to at most 8, which still fits
    // in four bits.
    mask = (mask + (mask >> 4)) & 0x0F0F0F0Fu;
    // The top byte receives the sum of all four bytes, at most 32, so it can't overflow.
    return int16_t((mask * 0x01010101u) >> 24);
}
