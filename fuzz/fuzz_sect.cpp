// Sectioned data-table interpreter over arbitrary bytes, with the world script's shape of tables:
// handlers check every token they are handed, up to the twentieth past their count.
// fuzz-libs: vy7_client
#include "script/sect.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
bool look(int count, SectToken* t)
{
    fuzzCheck(count >= 0 && count <= SECT_MAX_TOKENS);
    for (int i = 0; i < SECT_MAX_TOKENS; ++i) {
        fuzzCheck(t[i].text != nullptr && t[i].kind >= SECT_INTEGER && t[i].kind <= SECT_EMPTY);
        fuzzCheck(std::strlen(t[i].text) < 1u << 20);
        if (i >= count)
            fuzzCheck(t[i].kind == SECT_EMPTY);
    }
    static const SectParam p[] = {{SECT_P_TEXT, 260}, {SECT_P_REAL, 4}, {SECT_P_INTEGER, 4}, {SECT_P_INTEGER, 1}};
    (void)sectConvertParam(p, t, count < 4 ? count : 4, "cp");
    return t[0].kind != SECT_CHAR || t[0].text[0] != '!'; // a line may fail its run
}

const SectFunction kFunctions[] = {{"loadmodel", look}, {"spawn", look}, {"cp", look}, {"ab", look}, {"", nullptr}};
const SectFunction kSections[] = {{"section", look}, {"cp", look}, {"spawn", look}, {"", nullptr}};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto copy = std::make_unique<char[]>(size ? size : 1);
    if (size)
        std::memcpy(copy.get(), data, size);
    unsigned line = 0;
    sectRunBuffer("fuzz.csv", copy.get(), size, kSections, kFunctions, &line);
    fuzzCheck(line <= size + 1);
    return 0;
}
