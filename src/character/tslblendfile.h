#pragma once
// The text of a third-person blend file, read into what the loader needs: the type line and up
// to five animation entries, each with a path, a default weight and the bone weights that differ
// from it. The reader never stops the program: it reports the error and its message, and the
// loader makes the fatal stop.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kTslBlendEntries = 5;
constexpr int kTslBlendBones = 255;  // bones 0 to 254

struct tslBlendEntry {
    char path[255];  // "TPS\animations\" + name, at most 254 characters
    float defaultWeight;
    float weights[kTslBlendBones];
    bool set[kTslBlendBones];
};

struct tslBlendText {
    int32_t blendType = 0;
    float param1 = 0, param2 = 0;
    int closed = 0;  // entries closed by "end"
    tslBlendEntry entries[kTslBlendEntries];
};

enum class tslBlendError { none, badType, badAnim, badData, noAnimations };

struct tslBlendReport {
    tslBlendError error = tslBlendError::none;
    std::string detail;  // the log line
    std::string stop;    // the fatal stop's text
    std::string notes;   // lines ignored (bone indices out of range), one a line
};

// Reads the file text (path for the messages; bones: the count of the skeleton the blend
// drives, at most 255). False with the report filled on a malformed file.
bool tslReadBlendText(const char* data, size_t size, const char* path, int bones, tslBlendText* out,
                      tslBlendReport* report);
