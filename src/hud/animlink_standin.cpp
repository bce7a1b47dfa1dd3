// stand-in: the player view's animation value table drives the linked parts from these values
#include "hud/animlink.h"

namespace {
struct LinkValue {
    float a, b;
    int set;
};
LinkValue g_links[16][16];
} // namespace

void animSetLinkValue(int group, int item, float a, float b)
{
    if (group < 1 || group > 16 || item < 1 || item > 16)
        return;
    g_links[group - 1][item - 1] = LinkValue{a, b, 1};
}

int animGetLinkValue(int group, int item, float* a, float* b)
{
    if (group < 1 || group > 16 || item < 1 || item > 16) {
        if (a)
            *a = 0;
        if (b)
            *b = 0;
        return 0;
    }
    const LinkValue& v = g_links[group - 1][item - 1];
    if (a)
        *a = v.a;
    if (b)
        *b = v.b;
    return v.set;
}
