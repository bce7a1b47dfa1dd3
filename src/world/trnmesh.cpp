#include "world/trnmesh.h"

// The mesh is not built yet: every step succeeds without work.
int trnldrApplyNormals(SupercellSlot*) { return 1; }
int trnldrApplyHeights(SupercellSlot*) { return 1; }
int trnldrComputeMeshFaces(SupercellSlot*) { return 1; }
int trnldrCopyCollisionTerrain(SupercellSlot*) { return 1; }
int LoadTexturesSequenced(SupercellSlot*) { return 1; }
int loadTextures(SupercellSlot*) { return 1; }
int trnldrComputeCollisionPlanes(SupercellSlot*) { return 1; }
int trnldrApplyNextEdit(SupercellSlot*) { return 1; }
int trnldrApplyEditList(SupercellSlot*) { return 1; }
int trnBuildFlatMesh(SupercellSlot*) { return 1; }
void trnResetObjectMatrix(OBJECT*) {}
