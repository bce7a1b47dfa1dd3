// Loading a 50,000-triangle model from its MDL file (read, check, build the node tree) against
// fsLoadFile of the same bytes alone, in one run.
// bench-libs: vy7_client
#include "world/mdl.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "core/fs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTriangles = 50000;

// Five grid meshes of 10,000 triangles each under one group, written to a temporary data folder.
struct Fixture {
    // The folder name carries the process id, so two runs at once don't overwrite each other's
    // model.
    std::string dir;
    size_t bytes = 0;

    Fixture()
    {
        obmainInit();
        dir = std::filesystem::temp_directory_path().string() + "/bench_mdl_" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        OBJECT* root = obNewWorldObject();
        root->flags = OBJECT_GROUP;
        // Points at the slot that receives the next part: first root->child, then the sibling of
        // the part just added. The parts thus stay in order with no special case for the first.
        OBJECT** link = &root->child;
        for (int part = 0; part < kTriangles / 10000; ++part) {
            constexpr int side = 71; // 71 x 71 cells, 2 triangles each: 10,082; cut to 10,000
            // 72 x 72 = 5,184 vertices per part, which fits the 16-bit indices.
            OBJECT* m = obCreateMeshObject("part", (side + 1) * (side + 1), 10000);
            m->flags = OBJECT_VISIBLE;
            for (int y = 0; y <= side; ++y)
                for (int x = 0; x <= side; ++x) {
                    OB_VERTEX& v = m->baseVertices[y * (side + 1) + x];
                    v.pos[0] = float(x);
                    v.pos[1] = float(y);
                    // Heights run from 0 to 6, and the part number shifts the pattern, so the
                    // grids are neither flat nor identical.
                    v.pos[2] = float((x * y + part) % 7);
                    v.normal[2] = 1.0f;
                    v.uv[0] = float(x) / side;
                }
            int t = 0;
            for (int y = 0; y < side && t < 10000; ++y)
                for (int x = 0; x < side && t < 10000; ++x) {
                    // Vertex a and its neighbours a + 1, a + 72 and a + 73 are the cell's corners.
                    // Cell 0 gives triangles 0, 1, 72 and 1, 73, 72, which share the diagonal 1 to
                    // 72.
                    int a = y * (side + 1) + x;
                    const uint16_t quad[6] = {uint16_t(a), uint16_t(a + 1), uint16_t(a + side + 1), uint16_t(a + 1),
                                              uint16_t(a + side + 2), uint16_t(a + side + 1)};
                    for (int k = 0; k < 6 && t * 3 + k < 30000; ++k)
                        m->indices[t * 3 + k] = quad[k];
                    // Two triangles per cell reach 10,000 after 5,000 of the 5,041 cells: 70 full
                    // rows and 30 cells of the last.
                    t += 2;
                }
            m->parent = root;
            *link = m;
            link = &m->sibling;
        }
        std::vector<uint8_t> image;
        if (mdlWrite(root, {}, image) != MDL_OK)
            std::abort();
        bytes = image.size();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a benchmark loads it.
        std::ofstream(dir + "/big.mdl", std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                                  std::streamsize(image.size()));
        obDeleteTree(root);
        fsSetMode(0);
        fsSetLooseDataDir(dir);
    }
    ~Fixture()
    {
        std::error_code ec;
        // The error_code form reports a failed removal without throwing, which a destructor must
        // not do.
        std::filesystem::remove_all(dir, ec);
    }
};

// Builds the model on first use and keeps it until the process exits, when the folder is removed.
// The benchmarks call this before their loops to keep the building out of the time.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_FsLoadFile(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        uint8_t* buf = nullptr;
        uint32_t size = 0;
        fsLoadFile("big.mdl", &buf, &size);
        benchmark::DoNotOptimize(buf);
        // The free is part of the time here, while BM_MdlLoad frees its buffer with the clock
        // paused.
        std::free(buf);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture().bytes));
}
BENCHMARK(BM_FsLoadFile)->Unit(benchmark::kMicrosecond);

void BM_MdlLoad(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        uint8_t* buf = nullptr;
        uint32_t size = 0;
        fsLoadFile("big.mdl", &buf, &size);
        // As the pool reads it: node arrays point into the loaded image, which the model keeps.
        MdlModel m;
        // A model that did not share the image would have taken a different path from the one
        // meant to be timed, so it counts as a failure.
        if (mdlRead(buf, size, &m, true) != MDL_OK || !m.sharesImage)
            state.SkipWithError("read failed");
        state.PauseTiming();
        // The tree goes before the buffer, because its node arrays point into that memory.
        obDeleteTree(m.root);
        std::free(buf);
        delete[] m.dofParams;
        obpoolRunReleases();
        obpoolRunReleases();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture().bytes));
}
BENCHMARK(BM_MdlLoad)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
