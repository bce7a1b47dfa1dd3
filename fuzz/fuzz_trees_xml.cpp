// Tree type lists: any bytes as "terrain/trees/trees.xml" read into entries or none, and the
// first few entries' models (the sample trees, generated once) load and compute or fail, with no
// GL context (no geometry is built).
// fuzz-libs: vy7_vegetation
#include "fuzz_datafile.h"
#include "vegetation/atf_trees.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16) || !fuzzWriteDataFile("fuzz_trees_xml", "terrain/trees/trees.xml", data, size))
        return 0;
    static const bool models = [] {
        const std::string command = std::string(VY7_PYTHON) + " " + VY7_SOURCE_DIR + "/tools/gen_trees.py " +
                                    appDataDir + " >/dev/null";
        return std::system(command.c_str()) == 0;
    }();
    // The generator wrote its own list: this input's goes over it.
    if (!fuzzWriteDataFile("fuzz_trees_xml", "terrain/trees/trees.xml", data, size))
        return 0;
    atfLoadTreeTypes("terrain/trees/");
    const std::vector<TreeTypeEntry> entries = atfGetTreeTypeEntries();
    for (size_t i = 0; models && i < entries.size() && i < 3; ++i) {
        CTree* tree = new CTree;
        tree->loadModel(entries[i], 1, nullptr);
        delete tree;
    }
    return 0;
}
