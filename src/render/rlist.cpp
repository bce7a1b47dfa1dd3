#include "render/rlist.h"

#include "world/ob.h"

namespace {

std::vector<OBJECT*> g_lists[RLIST_KINDS];
bool g_pool;

bool drawable(const OBJECT* o)
{
    return o->flags < OBJECT_GROUPING && (o->flags & OBJECT_VISIBLE) && !(o->flags & OBJECT_SKIPDRAWING) &&
           !(o->flags2 & OBJECT2_HIDDEN);
}

} // namespace

bool rlistInitPool()
{
    g_pool = true;
    return true;
}

void rlistFreePool()
{
    g_pool = false;
    rlistClear();
}

bool rlistPoolExists() { return g_pool; }
void rlistResetQueue1() {}
void rlistResetQueue2() {}
void rlistResetQueue3() {}
void rlistResetQueue4() {}
void rlistResetQueue5() {}

void rlistRebuild(int, OBJECT* root)
{
    rlistClear();
    int guard = 0;
    for (OBJECT* o = root; o && guard < (1 << 24); o = o->listNext, ++guard) {
        if (!drawable(o))
            continue;
        const bool translucent = (o->flags2 & OBJECT2_BLENDED) && !(o->flags & OBJECT_NOFILTER);
        RlistKind kind;
        if (o->flags2 & OBJECT2_NEAR)
            kind = translucent ? RLIST_NEAR_TRANSLUCENT : RLIST_NEAR_OPAQUE;
        else
            kind = translucent ? RLIST_TRANSLUCENT : RLIST_OPAQUE;
        g_lists[kind].push_back(o);
    }
}

void rlistSet(RlistKind kind, std::vector<OBJECT*> objects)
{
    if (kind >= 0 && kind < RLIST_KINDS)
        g_lists[kind] = std::move(objects);
}

void rlistClear()
{
    for (auto& l : g_lists)
        l.clear();
}

std::vector<OBJECT*> rlistGetOpaque() { return g_lists[RLIST_OPAQUE]; }
std::vector<OBJECT*> rlistGetTranslucent() { return g_lists[RLIST_TRANSLUCENT]; }
std::vector<OBJECT*> rlistGetNearOpaque() { return g_lists[RLIST_NEAR_OPAQUE]; }
std::vector<OBJECT*> rlistGetNearTranslucent() { return g_lists[RLIST_NEAR_TRANSLUCENT]; }
std::vector<OBJECT*> rlistGetMultiTexture() { return g_lists[RLIST_MULTITEXTURE]; }
