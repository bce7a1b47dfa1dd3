// stand-in: the soldier model's body test replaces this file.
#include "character/tslweapon.h"
#include "character/tslanim_local.h"

#include "core/dbg.h"

#include "net/netjournal.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>

// stand-in: a root that is no soldier's model (the weapons range's bare soldiers) gets this box
// of 0.5 x 0.5 x 1.8 m standing on the root's position (world frame), part 1; it goes once the
// range builds real troopers.
int tslAnimSegmentBoxStandIn(OBJECT* root, const double start[3], const double end[3], int* part, double point[3])
{
    if (!root)
        return 0;
    DBG_STAND_IN("the body test of a soldier root that is no trooper");
    const double c[3] = {root->matrix[12], root->matrix[13], -double(root->matrix[14])};
    const double lo[3] = {c[0] - 0.25, c[1] - 0.25, c[2]};
    const double hi[3] = {c[0] + 0.25, c[1] + 0.25, c[2] + 1.8};
    double t0 = 0, t1 = 1;
    for (int k = 0; k < 3; ++k) {
        const double d = end[k] - start[k];
        if (std::fabs(d) < 1e-12) {
            if (start[k] < lo[k] || start[k] > hi[k])
                return 0;
            continue;
        }
        double a = (lo[k] - start[k]) / d, b = (hi[k] - start[k]) / d;
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return 0;
    }
    netJournal("tslAnimSegmentHitTest %s", root->name);
    if (part)
        *part = 1;
    if (point)
        for (int k = 0; k < 3; ++k)
            point[k] = start[k] + (end[k] - start[k]) * t0;
    return 1;
}


