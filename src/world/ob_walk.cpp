/*
 * Finds objects by name, in the object lists or within one tree, and applies flag changes or
 * callbacks to whole trees. Searches that follow links themselves take a fresh walk mark and stamp
 * each node they pass, so a loop in the links ends the search. The flag setters share one helper
 * that supplies their result.
 */
#include "world/ob.h"
#include "world/ob_local.h"
#include "render/scn.h"

#include <cctype>
#include <cstring>

namespace {

bool visibleNamed(const OBJECT* o, const char* name)
{
    return (o->flags & OBJECT_VISIBLE) && std::strncmp(o->name, name, OB_NAME_LEN) == 0;
}

// Pre-order: the node, then each child with its descendants before the child's next sibling.
OBJECT* findInTree(OBJECT* node, const char* name, uint32_t mark)
{
    // Stamping before the descent bounds the recursion: a node reached again, through a loop or a
    // second parent, is not searched twice.
    if (node->walkMark_ == mark)
        return nullptr;
    node->walkMark_ = mark;
    // Most names differ in their first letter: the library call only for the rest.
    if (node->name[0] == name[0] && std::strncmp(node->name, name, OB_NAME_LEN) == 0)
        return node;
    for (OBJECT* k = node->child; k; k = k->sibling) {
        if (k->walkMark_ == mark)
            return nullptr;
        if (OBJECT* hit = findInTree(k, name, mark))
            return hit;
    }
    return nullptr;
}

// Names of at most OB_NAME_LEN - 1 characters, compared ignoring ASCII case.
bool sameNameIgnoringCase(const char* recordName, const char* name)
{
    for (int i = 0; i < OB_NAME_LEN; ++i) {
        unsigned char a = static_cast<unsigned char>(recordName[i]), b = static_cast<unsigned char>(name[i]);
        // tolower is defined only for unsigned char values and EOF, hence the casts above.
        if (std::tolower(a) != std::tolower(b))
            return false;
        if (!a)
            return true;
    }
    return false;
}

// The result says only that there was a tree to walk: 0 for null, otherwise 1 even when no flag
// changed.
template <typename F> int overTree(OBJECT* o, F f)
{
    if (!o)
        return 0;
    obWalkTree(o, f);
    return 1;
}

} // namespace

// Search order decides between equal names: pool list, world list, then the registered objects,
// collected only when both lists miss. Objects without OBJECT_VISIBLE are passed over.
OBJECT* obFindByName(const char* name)
{
    if (!name || std::strlen(name) >= OB_NAME_LEN)
        return nullptr;
    for (OBJECT* o = obPoolList(); o; o = o->listNext)
        if (visibleNamed(o, name))
            return o;
    for (OBJECT* o = obWorldList(); o; o = o->listNext)
        if (visibleNamed(o, name))
            return o;
    std::vector<OBJECT*> all;
    obCollectRegistered(all);
    for (OBJECT* o : all)
        if (visibleNamed(o, name))
            return o;
    return nullptr;
}

OBJECT* obFindInTree(OBJECT* root, const char* name)
{
    if (!root || !name || std::strlen(name) >= OB_NAME_LEN)
        return nullptr;
    return findInTree(root, name, obNewWalkMark());
}

// Climbs from the object itself to the nearest one that is not a grouping node, so an ordinary
// object is its own answer. An unregistered link or a loop on the way gives null.
OBJECT* obFindRootObject(OBJECT* object)
{
    uint32_t mark = obNewWalkMark();
    for (OBJECT* o = object; o; o = o->parent) {
        if (!obIsRegistered(o) || o->walkMark_ == mark)
            return nullptr;
        // This is a numeric comparison, not a bit test: any flags value at or above
        // OBJECT_GROUPING counts as grouping.
        if (o->flags < OBJECT_GROUPING)
            return o;
        o->walkMark_ = mark;
    }
    return nullptr;
}

// Looks in the pool list alone and, unlike obFindByName, accepts objects that are not visible.
OBJECT* obFindPoolObject(const char* name)
{
    if (!name)
        return nullptr;
    for (OBJECT* o = obPoolList(); o; o = o->listNext)
        if (sameNameIgnoringCase(o->name, name))
            return o;
    return nullptr;
}

void obForEachNode(OBJECT* root, ObNodeFunc func, void* user)
{
    if (!func)
        return;
    obWalkPost(root, [&](OBJECT* n) {
        func(n, user);
        return true;
    });
}

void obForEachFlaggedDraw(OBJECT* root)
{
    obWalkTree(root, [](OBJECT* n) {
        if (n->flags2 & OBJECT2_FLAGGED)
            scnRegisterFlaggedObject(n);
    });
}

int obSetFlagsTree(OBJECT* o, uint32_t bits)
{
    return overTree(o, [bits](OBJECT* n) { n->flags |= bits; });
}
int obClearFlagsTree(OBJECT* o, uint32_t bits)
{
    return overTree(o, [bits](OBJECT* n) { n->flags &= ~bits; });
}
int obSetFlags2Tree(OBJECT* o, uint32_t bits)
{
    return overTree(o, [bits](OBJECT* n) { n->flags2 |= bits; });
}
int obClearFlags2Tree(OBJECT* o, uint32_t bits)
{
    return overTree(o, [bits](OBJECT* n) { n->flags2 &= ~bits; });
}
int obSetFlags3Tree(OBJECT* o, uint32_t bits)
{
    return overTree(o, [bits](OBJECT* n) { n->flags3 |= bits; });
}
int obClearFlags3Tree(OBJECT* o, uint32_t bits)
{
    return overTree(o, [bits](OBJECT* n) { n->flags3 &= ~bits; });
}
