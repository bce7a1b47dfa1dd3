#include "world/ob.h"

#include <strings.h>

namespace {

OBJECT* findNoCase(OBJECT* node, const char* name, int depth)
{
    // Model trees are shallow; the bound only stops a damaged, cyclic one.
    for (OBJECT* n = node; n && depth < 256; n = n->sibling) {
        if (strcasecmp(n->name, name) == 0)
            return n;
        if (OBJECT* found = findNoCase(n->child, name, depth + 1))
            return found;
    }
    return nullptr;
}

} // namespace

OBJECT* obFindInTreeNoCase(OBJECT* root, const char* name)
{
    if (!root || !name)
        return nullptr;
    if (strcasecmp(root->name, name) == 0)
        return root;
    return findNoCase(root->child, name, 1);
}
