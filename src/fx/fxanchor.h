#pragma once
// Effect anchors: a point of a model node where effects ride (a gun's muzzle on its connection
// point). Main thread only.

// A fire point of a model node: direction and point in the object's frame.
struct FxFirePointNode {
    float direction[3];
    float point[3];
};

// The world position of an object's effect anchor, its point carried through the object's render
// matrix; out untouched without anchor or matrix.
void fxAnchorPosition(const FxFirePointNode* anchor, const float* objectMatrix, double out[3]);
