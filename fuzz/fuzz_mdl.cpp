// MDL reader over arbitrary bytes in an exact-size buffer: a file is either refused or read into
// a tree whose every index stays inside its node's vertices; what was read writes back to an
// image that reads again.
// fuzz-libs: vy7_client
#include "world/mdl.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
bool started = false;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!started) {
        started = obmainInit();
        fuzzCheck(started);
    }
    auto copy = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size)
        std::memcpy(copy.get(), data, size);
    MdlModel m;
    int e = mdlRead(copy.get(), size, &m);
    if (e == MDL_OK) {
        std::vector<OBJECT*> nodes;
        obForEachNode(m.root, [](OBJECT* n, void* v) { static_cast<std::vector<OBJECT*>*>(v)->push_back(n); }, &nodes);
        for (OBJECT* n : nodes)
            for (int i = 0; i < n->triangleCount * 3; ++i)
                fuzzCheck(n->indices[i] < n->vertexCount);
        std::vector<uint8_t> again;
        fuzzCheck(mdlWrite(m.root, m.stamp, again) == MDL_OK);
        MdlModel m2;
        fuzzCheck(mdlRead(again.data(), again.size(), &m2) == MDL_OK);
        obDeleteTree(m2.root);
        delete[] m2.dofParams;
        obDeleteTree(m.root);
        delete[] m.dofParams;
    } else {
        fuzzCheck(m.root == nullptr && m.dofParams == nullptr);
    }
    // In place over the image: the same verdict.
    MdlModel shared;
    fuzzCheck(mdlRead(copy.get(), size, &shared, true) == e);
    obDeleteTree(shared.root);
    delete[] shared.dofParams;
    obpoolRunReleases();
    obpoolRunReleases();
    return 0;
}
