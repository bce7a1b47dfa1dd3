#pragma once
// Helpers every fuzz target may use.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A property the target checks on the reader's result: aborting makes libFuzzer keep the input.
inline void fuzzCheck(bool ok)
{
    if (!ok)
        abort();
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
