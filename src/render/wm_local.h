#pragma once
// Shared by the marker update and the marker drawing.
#include "core/vec.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <cstdint>

// Ring texture, icon sets and (core path) the icon material.
void wmLoadResources();
void wmFreeResources();

struct FontTextVertex;
struct PersIconSet;

// The vehicle type's category; VEH_TYPE_NONE without a type.
inline int wmCategory(const Vehicle* v) { return v->type ? v->type->Type : VEH_TYPE_NONE; }

// Positions (x, y at the start of each vertex of `stride` bytes) become anchor + x' right + y' up
// with x' = (x + xOffset) scale, y' = (y + yOffset) scale.
void wmBillboard(void* vertices, int count, int stride, const Vec3f& anchor, float xOffset, float yOffset,
                 float scale);
// Anchor above a vehicle, moved towards the eye, and a scale keeping markers the same size.
void wmMarkerAnchor(const Vehicle* vehicle, Vec3f* anchor, float* scale);
// One line of font-0 text, one line height spanning `scale` units at height `height`. Vertices
// drawn: 0 for an empty text or one over 127 characters.
int wmDrawText(const Vec3f& anchor, float scale, float height, const char16_t* text, uint32_t colour);
// The range ring's pie; vertices drawn (3 per quarter).
int wmDrawRing(const Vec3f& anchor, float scale, float fraction, uint32_t colour);
const FontTextVertex* wmRingVertices();
// The icon row beside a callsign; true when a right icon was drawn.
bool wmDrawTagIcons(const Vec3f& anchor, float scale, float height, int rank, const char16_t* callsign,
                    uint32_t colour, const Vehicle* vehicle);
// The same with the voice icon after it; the voice icon drawn, or -1.
int wmDrawTagIconsVoice(const Vec3f& anchor, float scale, float height, int rank, const char16_t* callsign,
                        uint32_t colour, const Vehicle* vehicle);
// One icon (entry index - 1 of the set) at a world position.
void wmDrawIcon(const Vec3d& position, uint32_t colour, const PersIconSet* set, float size, int index);
void wmDrawDeathIcons(bool legacy);
