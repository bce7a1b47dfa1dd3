#pragma once
// Military grades: the table of "ranklist.xml", one entry per level, with the title of each
// level by country (1 british, 2 american, 3 french, 4 german) and branch (1 ground, 2 air,
// 3 navy). Loaded once at start-up; main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct RankEntry {
    int32_t level = 0; // 0: a level the file never described
    int32_t type = 0;  // 0 enlisted, 1 officer, 2 command, 3 staff; -1 none or another word
    std::vector<std::vector<std::u16string>> names; // [country - 1][branch - 1]
};

// The highest level a file may describe; higher ones are skipped with a log line.
constexpr int RANK_LEVEL_MAX = 255;

// Reads the file through the file layer (no network, no DTD; nothing else's input handlers are
// touched) and adds its levels to the table. 0, or -1 when it can't be read or its root is not
// "ranklist" (the table stays as it was).
int rankLoadList(const char* path);
// The entry of a level (1 to rankGetCount), else null.
const RankEntry* rankGetEntry(int level);
int rankGetCount();
// The localised "rank.<level>.<branch>" when the language has it, else the file's title; the
// empty text for a null entry or a country or branch the entry lacks.
std::u16string rankGetName(const RankEntry* entry, int country, int branch);
// Empties the table (tests and fuzzing).
void rankClearForTest();
