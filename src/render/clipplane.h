#pragma once
// Clipping planes for box culling: a growable list of planes (a x + b y + c z + d = 0, inside
// where positive) with an enabled-plane mask and a working copy of it. Transforming prepares for
// each plane the corner codes a box test picks its nearest and farthest corners by (bit 0 x,
// bit 1 y, bit 2 z set where the normal's component is not negative). Any thread, one set each.
#include <cstdint>
#include <vector>

struct ClipPlane {
    double a, b, c, d;
    uint8_t positiveCorner, negativeCorner;
};

struct ClipPlaneSet {
    std::vector<ClipPlane> planes;
    uint32_t enabled = 0; // bit i for plane i; planes from the 33rd on are never enabled
    uint32_t working = 0;
    void add(double a, double b, double c, double d) { planes.push_back({a, b, c, d, 0, 0}); }
};

// Both masks become (1 << n) - 1 for n planes (all 32 bits from 32 planes on; 0 for none).
void clipPlaneSetEnableAll(ClipPlaneSet* set);
// Transforms and normalises every enabled plane by m (row-vector 4 x 4: the new plane is
// (row 0 . p, row 1 . p, row 2 . p, row 3 . p)); a plane whose normal becomes zero is disabled.
// The enabled mask; 0 (and nothing done) when no plane is enabled.
uint32_t clipPlaneSetTransform(ClipPlaneSet* set, const float m[16]);
// One plane (a, b, c, d) in place; false, with the plane unchanged, when its transformed normal
// is zero. The corner codes are written when asked.
bool clipPlaneTransform(double p[4], const float m[16], uint8_t* positiveCorner, uint8_t* negativeCorner);
