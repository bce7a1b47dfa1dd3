#pragma once
// World-frame helpers over the terrain's per-supercell data: ground height and the
// terrain-drawing flag. Main thread only.
#include "world/trn.h"

// Ground height at world (x, y), in the frame of the mesh's vertices (render z, which points
// down). With no slot, the first slot in use whose supercell holds (x, y) serves; none, no mesh
// or a vertical plane give 0. Computes the slot's planes first when they are not ready. Single
// precision throughout. While the terrain is not drawn the ground is what is drawn instead: the
// scenario's tile under the point (its render z), with or without a slot; 0 off the tile.
float trnGetHeightAt(SupercellSlot* slot, double x, double y);
// The same ground as a world height (z up): world origin z less trnGetHeightAt.
double trnGetGroundHeightAt(double x, double y);

// Terrain drawing, on from process start; while off the terrain pass draws nothing.
void trnSetDrawEnabled(int on);
int trnIsDrawEnabled();
