#pragma once
// The sample tree folder (tools/gen_trees.py), generated once a test program and copied into each
// test's own folder, which the test may change: the generator takes seconds, the copy nothing.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

inline bool copySampleTrees(const std::filesystem::path& dir)
{
    static const std::filesystem::path made = [] {
        const auto d = std::filesystem::temp_directory_path() / ("vy7sampletrees_" + std::to_string(getpid()));
        std::filesystem::remove_all(d);
        const std::string gen = std::string(VY7_PYTHON) + " " + VY7_SOURCE_DIR + "/tools/gen_trees.py " + d.string();
        if (std::system(gen.c_str()) != 0)
            return std::filesystem::path();
        std::atexit([] {
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("vy7sampletrees_" + std::to_string(getpid())));
        });
        return d;
    }();
    if (made.empty())
        return false;
    std::error_code error;
    std::filesystem::copy(made, dir, std::filesystem::copy_options::recursive, error);
    return !error;
}
