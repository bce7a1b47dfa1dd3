// Runs a fuzz target over every file of its seed corpus, so a crash once found stays fixed.
// usage: <runner> <target> <folder>...: the runner holds the targets of one set of libraries.
#include "corpus_driver.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Filled by the harnesses' static initialisers, before main.
std::map<std::string, CorpusEntry>& corpusEntries()
{
    static std::map<std::string, CorpusEntry> entries;
    return entries;
}

} // namespace

bool corpusRegister(const char* name, CorpusEntry entry)
{
    return corpusEntries().emplace(name, entry).second;
}

int main(int argc, char** argv)
{
    const auto& entries = corpusEntries();
    const auto found = argc > 1 ? entries.find(argv[1]) : entries.end();
    if (found == entries.end()) {
        fprintf(stderr, "usage: %s <target> <folder>...; targets:", argv[0]);
        for (const auto& [name, entry] : entries)
            fprintf(stderr, " %s", name.c_str());
        fprintf(stderr, "\n");
        return 2;
    }
    int files = 0;
    for (int i = 2; i < argc; ++i) {
        // A folder moved or misnamed would otherwise pass with nothing run.
        int inFolder = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i], ec)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            found->second(data.data(), data.size());
            ++inFolder;
        }
        if (inFolder == 0) {
            fprintf(stderr, "no inputs in %s\n", argv[i]);
            return 1;
        }
        files += inFolder;
    }
    printf("%d passed, 0 failed\n", files);
    return 0;
}
