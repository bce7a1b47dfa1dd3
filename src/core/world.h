#pragma once
// World frame, world origin and render frame.
//
// World positions are doubles: x and y horizontal, z up, one unit one metre. The world origin is
// one process-wide triple (z always 0) that the terrain moves onto the eye when the eye is more
// than WORLD_SHIFT_LIMIT from it on x or y. A render-frame position is (p - origin) formed in
// double precision, narrowed to float, with z negated. Main thread only; no allocation.
#include "core/vec.h"

#include <cstdint>

constexpr double WORLD_SUPERCELL_SIZE = 12800.0;
constexpr double WORLD_CELL_SIZE = 800.0;
constexpr int WORLD_CELLS_PER_SUPERCELL = 16;
constexpr int WORLD_TRIANGLES_PER_SUPERCELL = 2048;
// The eye may drift this far from the origin on one axis before the origin follows it.
constexpr float WORLD_SHIFT_LIMIT = 2000.0f;

// Origin access. worldGetOrigin returns 1.
int worldGetOrigin(Vec3d* out);
void worldSetOrigin(const Vec3d& origin);

// In place: p += origin (the float form narrows each origin component first).
void worldAddOrigin(Vec3d* p);
void worldAddOriginf(Vec3f* p);
void worldSubOriginf(Vec3f* p);
// Copying, without an axis flip.
void worldMinusOrigin(Vec3f* out, const Vec3d& p);
void worldMinusOriginD(Vec3d* out, const Vec3d& p);
void worldPlusOrigin(Vec3d* out, const Vec3d& p);
void worldPlusOriginf(Vec3d* out, const Vec3f& p);

// World position to render frame and back.
void worldToRender(Vec3f* out, const Vec3d& p);
void worldToRenderD(Vec3d* out, const Vec3d& p);
void renderToWorld(Vec3d* out, const Vec3f& r);
void renderToWorldD(Vec3d* out, const Vec3d& r);
// Render-frame 4 x 4 float matrix (row vectors, translation in row 3) to a world-frame double
// matrix: z column of the rotation negated, translation moved by the origin. May not overlap.
void matRenderToWorld(double* out, const float* m);

// Axis helpers without the origin; source and destination may be the same.
void vecFlipZf(Vec3f* out, const Vec3f& v);          // (x, y, -z)
void vecFlipZd(Vec3d* out, const Vec3d& v);          // (x, y, -z)
void worldFlipZ(Vec3f* out, const Vec3d& v);         // (x, y, -z) narrowed
void worldToRenderXYNeg(Vec3f* out, const Vec3d& v); // (-x, -y, z) narrowed
void vecNegateXYd(Vec3d* out, const Vec3f& v);       // (-x, -y, z) widened
void vecSwapNegateXYf(Vec3f* out, const Vec3d& v);   // (-y, -x, z) narrowed

// Supercell index on one axis: floor(coordinate / 12800).
int32_t worldSupercellIndex(double coordinate);
// Supercell and cell indexes of a world position. The cell indexes are always 0..15. Note the
// order: the cell's y index is written before its x index.
void worldCellIndex(const Vec3d& p, int32_t* supercellX, int32_t* supercellY, int32_t* cellY,
                    int32_t* cellX);
// Which of a cell's eight ground triangles holds the offset (dx, dy) from the cell centre: 0..7.
int worldCellTriangle(float dx, float dy);
