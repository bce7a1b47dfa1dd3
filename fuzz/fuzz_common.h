#pragma once
// Helpers every fuzz target may use.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A property the target checks on the reader's result: the trap makes libFuzzer keep the input.
// A trap, not abort(): the script engine's library replaces abort with its own crash, which
// hid the failed check's place under the engine's frames.
inline void fuzzCheck(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Writes the input whole to path; false when the file can't be made.
inline bool fuzzWriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    return true;
}

inline std::vector<std::string>& fuzzTempPaths()
{
    static std::vector<std::string> paths;
    return paths;
}

inline void fuzzRemoveTempPaths()
{
    std::error_code ec;
    for (const std::string& p : fuzzTempPaths())
        std::filesystem::remove_all(p, ec);
}

// "/tmp/<stem>_<pid><suffix>", private to this process; the file or folder there goes when the
// process exits, so runs over a corpus leave nothing behind.
inline std::string fuzzTempPath(const std::string& stem, const char* suffix = "")
{
    const std::string path = "/tmp/" + stem + "_" + std::to_string(getpid()) + suffix;
    std::vector<std::string>& paths = fuzzTempPaths();
    if (paths.empty())
        std::atexit(fuzzRemoveTempPaths);
    if (std::find(paths.begin(), paths.end(), path) == paths.end())
        paths.push_back(path);
    return path;
}
