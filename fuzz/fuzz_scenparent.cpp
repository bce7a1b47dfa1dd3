// Scenario terrain "parent.txt" chains: the input's lines are the parent files of terrains t0 to
// t3 (a line may name any of them, itself, or anything else); the chain read from t0 must end,
// hold each name once, and hold only plain folder names.
// fuzz-libs: vy7_client
#include "core/fs.h"
#include "script/scenario.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vy7_fuzz_parent_" + std::to_string(getpid()));
    static bool once = [] {
        fsSetMode(0);
        fsSetLooseDataDir(dir.string());
        return true;
    }();
    (void)once;
    std::filesystem::remove_all(dir);
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int i = 0; i < 4 && start <= text.size(); ++i) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::filesystem::path folder = dir / "scenarios" / "terrain" / ("t" + std::to_string(i));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "parent.txt", std::ios::binary) << text.substr(start, end - start) << "\n";
        start = end + 1;
    }
    ScenarioManager* m = ScenarioManager::GetInstance();
    m->terrainChain.clear();
    m->ReadParentChain("t0");
    std::set<std::string> seen{"t0"};
    for (const std::string& name : m->terrainChain)
        if (!seen.insert(name).second || !scenTerrainNameValid(name.c_str()))
            __builtin_trap();
    m->terrainChain.clear();
    std::filesystem::remove_all(dir);
    return 0;
}
