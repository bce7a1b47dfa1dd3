#pragma once
// Supercell terrain mesh, tile textures and edit list: the loader's mesh steps. Each returns 1
// on success (the sequenced steps: 1 done, 0 call again) and 0 on failure. Main thread only.
#include "world/trnslot.h"

int trnldrApplyNormals(SupercellSlot* slot);
int trnldrApplyHeights(SupercellSlot* slot);
int trnldrComputeMeshFaces(SupercellSlot* slot);
int trnldrCopyCollisionTerrain(SupercellSlot* slot);
int LoadTexturesSequenced(SupercellSlot* slot);
int loadTextures(SupercellSlot* slot);
int trnldrComputeCollisionPlanes(SupercellSlot* slot);
int trnldrApplyNextEdit(SupercellSlot* slot);
int trnldrApplyEditList(SupercellSlot* slot);
// Flat mesh at the slot's supercell.
int trnBuildFlatMesh(SupercellSlot* slot);
// The mesh's matrix from its world position.
void trnResetObjectMatrix(OBJECT* mesh);
