#pragma once
// Records and steps shared by the device's files only.
#include "render/ogl.h"

#include "app/ddp.h"

#include <GL/glew.h>


// Device state uniforms: colour and switches of the current program, core-path matrix blocks.
void oglApplyLightingEnabled();
// The current program's lighting switch for one draw, whatever the (possibly locked) device state
// says; oglApplyLightingEnabled puts the state's value back.
void oglApplyLightingEnabledAs(bool on);
void oglApplyPolyColor();
void oglUploadMatrixBlock(const float* modelView);
void oglUploadProjectionBlock(const float* projection);
void oglUploadTextureMatrix(int unit, const float* m);

// The loader's side of entries whose GL texture belongs to a texture object.
void loadTextureReleaseEntry(OglTexture* entry);
void loadTextureKill();

// Frame time in milliseconds, stamped on texture entries.
int32_t oglFrameTime();
// Client size of the window, falling back to the device's stored viewport.
int oglClientWidth();
int oglClientHeight();
int oglFramesPresented();

// Vertex array object bound by the vertex-buffer primitives; 0 for none.
extern GLuint oglBoundVertexArray;

// Start-up and shutdown steps of each table.
// Back to the start state of a fresh context, without GL calls.
void oglClientArraysForget();
bool oglTextureTableCreate();
void oglTextureTableDestroy();
bool oglTextureTableExists();
void oglTextureSetMaxSize(int size);
void oglTextureSetCompression(bool dxt1Rgb, bool dxt1Rgba, bool dxt3, bool dxt5);
void oglBindCacheReset();
// Forgets a deleted GL texture name in every unit of the bind cache.
void oglBindCacheForget(GLuint name);
void oglRenderStatesInit();
void oglSetBlendDefaults(uint32_t src, uint32_t dst);
void oglSetAlphaDefaults(uint32_t func, float ref);
void oglMatricesReset();
int oglViewportWidth();
int oglViewportHeight();
void oglSetModelViewIdentity();
bool oglMaterialTableCreate();
void oglMaterialTableDestroy();
bool oglLightTableCreate(int capacity);
void oglLightTableDestroy();
void oglRenderBucketsReset();
// Logs one bucket table as a breakdown per frame; nothing when it is empty or no frame was shown.
void oglReportBucketTable(const uint32_t* buckets, const char* title, int frames);
// Current colour and lighting and fog switches that the render states write for the programs.
struct OglStateUniforms {
    float colour[4];
    float lightingOn;
    float fogOn;
};
extern OglStateUniforms oglStateUniforms;
