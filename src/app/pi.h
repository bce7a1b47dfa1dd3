#pragma once
// Program-interface layer: the device-neutral calls through which game code reaches the
// rendering device and a few display-layer services.
//
// Almost every call forwards to one device operation (render/ogl.h) with the same arguments;
// results are 1 for success and 0 for failure unless noted. A texture is a texture-table
// index (-1 none), a stage a texture unit 0-6, a render state an identifier 0-255 whose value
// carries floats as their bits. Main thread only, with the GL context current.
#include <cstddef>
#include <cstdint>

#include "render/ogl.h"

using PiSurface = OglSurface;
using PiCallback = int (*)();

// ---------------------------------------------------------------- device life cycle and frame

// Device start-up callback of the window; 0 when the device didn't start.
int piStartDevice();
// Kill callback of the window: input shutdown, then the device.
int piKill();
// Fatal stop of game code: logs the message, clears the running flag, closes the window, aborts.
[[noreturn]] void piAbort(const char* source, int id, const char* message);
int piSwapBuffers();
int piSetPreFrameCallback(PiCallback cb);
int piSetFrameCallback(PiCallback cb);
void piResetFrameStats();
// Kind 1 asks the display layer for a screenshot; other kinds do nothing. Returns 1.
int piScreenshot(int kind, int, int);
int piGetFrameCount();
int piClear(uint32_t flags);
int piGetViewportWidth();
int piGetViewportHeight();
int piGetMaxIndexCount();
void piResetRenderCounters();
void piClearRenderBuckets();
void piReportRenderBuckets();
void piReportIndexedRenderBuckets();

// ---------------------------------------------------------------- textures

int piCreateRawTexture(int texture, int level, int width, int height, int format, uint32_t alpha, uint32_t flags);
int piUploadTexture(int texture, int level);
// Binds the texture on the stage (note the order).
int piSetTexture(int texture, int stage);
int piDisableTexturing();
int piEnableTexture2D();
bool piIsTextureValid(int texture, int level);
bool piTextureHasAlpha(int texture);
int piRefTexture(int texture);
// After game code rewrote a level: the next bind uploads it again.
bool piInvalidateTextureLevel(int texture, int level);
bool piMarkTextureUsed(int texture, int level);
bool piLockTextureMemorySurface(int texture, int level, PiSurface* out);
uint32_t piConvertColour(const PiSurface& surface, uint32_t colour);
// Rows of blue, green, red bytes (stride 0 = width x 3) into the surface's layout; pixels equal
// to the key (0xRRGGBB) become 0, the others get the alpha bits. 1, or 0 for missing arguments.
int piConvertRGB24ToSurface(const uint8_t* pixels, int stride, int width, int height, PiSurface* surface,
                            uint32_t colourKey);
bool piGetTexelAlpha(uint8_t* alpha, int texture, int level, float u, float v);
bool piGetTextureCoordScale(int texture, int level, float* uScale, float* vScale);
// The same as 1 or 0 (0 for an invalid slot), as the model readers call it.
inline int piGetTextureSize(int texture, int level, float* uScale, float* vScale)
{
    return piGetTextureCoordScale(texture, level, uScale, vScale) ? 1 : 0;
}
OglTexture* piGetTextureRecord(int texture);
// The device keeps no 3-D textures: always null.
OglTexture* piGetVolumeTexture(int index);
int piFindTextureUpper(const char* name);
int piSetTextureName(int texture, const char* name);
void piFreeMipTextures(int texture);
void piFreeTextureLevel(int texture, int level);
void piReleaseTextureLevel(int texture, int level);
void piSetMinTextureSize(int size);

// ---------------------------------------------------------------- materials and lights

int piCreateMaterial(const OglMaterialDesc* material);
int piFindMaterial(const char* name);
// The same lookup as the model readers name it: -1 when there is none.
inline int piFindMaterialByName(const char* name) { return piFindMaterial(name); }
inline int piFindTextureByName(const char* name) { return piFindMaterial(name); }
bool piIsMaterialValid(int material);
int piSetMaterial(int material);
int piSetDefaultMaterial();
int piGetCurrentMaterial();
int piGetMaterials(OglMaterial** out);
int piGetMaterialTexture(int material);
// Copies the texture file name (cut to outSize); empty text and false for a material not in use.
bool piGetMaterialTextureName(int material, char* out, size_t outSize);
void piReleaseMaterial(int material);
// Interior materials by name prefix, taken once from the table at the first call.
bool piIsInteriorMaterial(int material);
int piAddLight(const OglLightDesc* light);
int piSetLight(int light, const OglLight* record);
int piEnableLight(int light, bool on);
void piSetAmbient(uint32_t colour);
uint32_t piGetAmbient();

// ---------------------------------------------------------------- render states

void piSetRenderState(int state, uint32_t value);
// The cached value; 0 outside 0-255.
uint32_t piGetRenderState(int state);
int piSetTextureStageState(int stage, int state, uint32_t value);

// ---------------------------------------------------------------- matrices

int piSetProjection(float fovDegrees, float nearPlane, float farPlane);
void piSetViewMatrix(const float* m);
void piSetWorldMatrix(const float* m);
void piSetTextureMatrix(const float* m);
const float* piGetProjectionMatrix();
const float* piGetWorldMatrix();
const float* piGetViewMatrix();
int piSetCameraMatrix(const float* m);
const float* piGetCameraMatrix();
int piSetCameraViewMatrix(const float* m);
const float* piGetCameraViewMatrix();
bool piProjectPoint(double x, double y, double z, double* winX, double* winY, double* winZ);

// ---------------------------------------------------------------- drawing

int piRenderScene(uint32_t mode, int format, const void* vertices, int vertexCount);
int piRenderIndexScene(uint32_t mode, int format, const void* vertices, int vertexCount, const uint16_t* indices,
                       int indexCount);
int piRenderBufferScene(uint32_t mode, int format, const OglStridedData* data, int vertexCount);
int piRenderBufferIndexScene(uint32_t mode, int format, const OglStridedData* data, int vertexCount,
                             const uint16_t* indices, int indexCount);
void piDrawArrays(uint32_t mode, const void* positions, const void* normals, const void* texCoords,
                  const void* colours, const uint16_t* indices, int stride, int vertexCount, int indexCount);

// ---------------------------------------------------------------- bit operations

uint32_t piBitsFromFloat(float value);
float piFloatFromBits(uint32_t bits);
// 0 for bit 0; 32 for an empty mask.
int piLowestBitIndex(uint32_t mask);
int16_t piBitCount(uint32_t mask);
