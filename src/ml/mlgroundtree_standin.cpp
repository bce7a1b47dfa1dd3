/*
 * Answers tree kinds from a small fixed table, matching the bare texture name without regard to
 * case and otherwise using the "default" row.
 */
#include "ml/mlgroundtree.h"

#include <cstring>
#include <strings.h>

// stand-in: the tree columns of the ground data file replace this table
namespace {

struct Row {
    const char* name;
    int kinds[3];
};
const Row kRows[] = {
    {"forest1", {1, 2, 3}}, {"farms1", {4, 9, 0}}, {"clear1", {5, 0, 0}}, {"default", {0, 0, 0}},
};

} // namespace

int mlGetGroundTreeData(int kinds[3], float values[3], const char* textureName)
{
    if (!kinds || !values)
        return 1;
    const char* base = textureName ? textureName : "";
    // base moves past each separator, ending after the last.
    for (const char* p = base; *p; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    const size_t len = std::strcspn(base, ".");
    const Row* found = nullptr;
    for (const Row& r : kRows) {
        // Equal lengths are required, so "forest" can't match "forest1". A name match replaces a
        // default found earlier, so row order doesn't matter.
        if (std::strlen(r.name) == len && strncasecmp(r.name, base, len) == 0)
            found = &r;
        if (!found && std::strcmp(r.name, "default") == 0)
            found = &r;
    }
    if (!found)
        return 1;
    for (int i = 0; i < 3; ++i)
        kinds[i] = found->kinds[i], values[i] = 0.0f;
    return 0;
}
