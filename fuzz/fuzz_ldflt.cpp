// OpenFlight reader over arbitrary bytes: a model is read or refused (a null result or a bad-chunk
// failure), a read tree has every triangle index inside its node's vertices, and a refused one
// leaves no object behind.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "world/ldflt.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
void collect(OBJECT* o, std::vector<OBJECT*>& out)
{
    for (; o; o = o->sibling) {
        for (OBJECT* m = o; m; m = m->chain)
            out.push_back(m);
        collect(o->child, out);
    }
}

bool started = false;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!started) {
        started = obmainInit();
        fuzzCheck(started);
    }
    if (!fuzzWriteDataFile("fuzz_ldflt", "model.flt", data, size))
        return 0;
    const int before = obWorldCount() + obPoolCount();
    OBJECT* root = nullptr;
    try {
        root = ldfltLoad("model.flt", 1.0f, 1);
    } catch (const FLTLoadFailure&) {
        root = nullptr;
    }
    if (root) {
        std::vector<OBJECT*> nodes;
        for (OBJECT* m = root; m; m = m->chain)
            nodes.push_back(m);
        collect(root->child, nodes);
        for (OBJECT* n : nodes)
            for (int i = 0; n->indices && i < n->triangleCount * 3; ++i)
                fuzzCheck(n->indices[i] < n->vertexCount);
        // Top-level nodes after the root are its siblings.
        for (OBJECT* o = root; o;) {
            OBJECT* next = o->sibling;
            o->sibling = nullptr;
            obDeleteTree(o);
            o = next;
        }
    } else {
        fuzzCheck(obWorldCount() + obPoolCount() == before);
    }
    // Stray nodes a model may leave in the lists (siblings of popped levels) go too.
    while (obWorldCount() + obPoolCount() > before) {
        OBJECT* o = obWorldCount() ? obWorldList() : obPoolList();
        obDeleteObject(o);
    }
    obpoolRunReleases();
    obpoolRunReleases();
    return 0;
}
