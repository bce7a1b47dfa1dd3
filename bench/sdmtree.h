#pragma once
// The generated build tree of the supercell benchmarks (tools/gen_dtl.py tree): made in a private
// folder, the file layer pointed at its Data folder and its world script's models loaded, as the
// client's start-up loads them before a build.
#include "core/fs.h"
#include "world/obpool.h"
#include "world/sdmbuild.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

inline std::string sdmBenchTree(const char* prefix)
{
    const std::string folder =
        (std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()))).string();
    const std::string cmd = std::string(VY7_PYTHON) + " " + VY7_SOURCE_DIR + "/tools/gen_dtl.py tree " + folder;
    if (std::system(cmd.c_str()) != 0)
        std::abort();
    std::filesystem::create_directories(folder + "/Data/Terrain");
    fsSetMode(0);
    fsSetLooseDataDir(folder + "/Data");
    std::ifstream script(folder + "/Data/rivizOri.csv");
    const std::string command = "loadmodel,";
    for (std::string line; std::getline(script, line);)
        if (line.compare(0, command.size(), command) == 0 && !obpoolGetModel(line.c_str() + command.size()))
            std::abort();
    sdmBuildState().workingFolder = folder;
    return folder;
}
