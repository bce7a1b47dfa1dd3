#pragma once
// Backdrop boxes and whole-tree transforms of world objects. Matrices are 16 floats row by row,
// applied to row vectors (p' = p.M, translation in elements 12-14). Main thread only.
struct OBJECT;

// Six inward-facing textured squares of half size `size` (times the world scale) around the
// origin, chained behind the first; the textures are name + "s", "e", "n", "w", "u", "d", the
// faces all carry the plain name. 1 when all six were made; 0 otherwise (faces made stay).
int obCreateBackdrop(const char* name, float size);
// M = Rz(c).Ry(b).Rx(a) (column-vector rotations stored row by row) with the translation
// `position`, handed to obApplyMatrixToChain.
int obSetRotationTranslation(OBJECT* object, const float position[3], float a, float b, float c);
// Objects with OBJECT_USEMATRIX only take M as their matrix (the whole chain). Others get it
// baked into base vertices, normals, face normals and face records of every chain member, so a
// second call composes with the first. 1; 0 for a null argument or a member without vertices.
int obApplyMatrixToChain(OBJECT* object, const float matrix[16]);
// Every matrix m of the node's later siblings (with their subtrees), its chain members, itself and
// its subtree becomes M.m; vertices untouched. Returns 1.
int obtreePremultiply(OBJECT* node, const float matrix[16]);
// The same, adding the offset to each resulting translation.
int obtreePremultiplyOffset(OBJECT* node, const float matrix[16], const float offset[3]);
// Moves used by world commands that have nothing to move: change nothing, return 0.
int obOffsetObject(OBJECT* object, const float offset[3]);
int obPlaceObjectAt(OBJECT* object, const float position[3], float angle);
