#pragma once
// For targets whose reader takes a file of the data folder: each input becomes that file in a
// private data folder made on first use, with libxml2's messages silenced.
#include "core/appdirs.h"
#include "core/fs.h"
#include "fuzz_common.h"

#include <libxml/xmlerror.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

inline void fuzzQuietXml(void*, const char*, ...) {}

// Writes the input to <data folder>/<relative>; false when it can't be written.
inline bool fuzzWriteDataFile(const char* target, const char* relative, const uint8_t* data, size_t size)
{
    static const std::string dir = fuzzTempPath(target);
    static const bool ready = [] {
        appDataDir = dir;
        xmlSetGenericErrorFunc(nullptr, fuzzQuietXml);
        return true;
    }();
    (void)ready;
    const std::filesystem::path path = std::filesystem::path(dir) / relative;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!fuzzWriteFile(path.string(), data, size))
        return false;
    fsSetMode(0);
    return true;
}
