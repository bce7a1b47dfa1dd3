#pragma once
// What the material and water draws use of the scene: the entity draws, the pass mask and the
// pass targets (all in scn.h), the scene copy, texture-level fills and a draw hook for tests.
// Main thread only, GL context current.
#include "render/scn.h"

#include <cstdint>

struct OBJECT;
class Texture2D;

// The post-render filter's copy of the frame (null until the filter makes one).
Texture2D* scnGetSceneCopyTexture();
// Fills a level of a memory-backed texture entry with a colour (0xAARRGGBB) and uploads it.
void scnFillTextureLevel(int textureIndex, int level, uint32_t colour);

// Test seam: told of each entity draw (scnDrawEntityGeometry, scnRenderEntity,
// scnDrawEntityInstanced) and each shadow-receiving step just before it happens. value: the
// instance count, or the shadow slot / unit.
enum ScnDrawKind : int {
    SCN_DRAW_GEOMETRY, SCN_DRAW_RENDER, SCN_DRAW_INSTANCED, SCN_DRAW_SHADOW_APPLY, SCN_DRAW_SHADOW_END,
    SCN_DRAW_VERTICES // each geometry draw of the legacy immediate path, just after it
};
using ScnDrawHook = void (*)(ScnDrawKind kind, OBJECT* object, int value);
void scnSetDrawHook(ScnDrawHook hook);
void scnNotifyDraw(ScnDrawKind kind, OBJECT* object, int value);
