// The settings program's load and save of a 2,000-entry preferences document, beside libxml2
// parsing and saving the same document alone. Goal: within 2x of libxml2.
// bench-libs: settings_lib
#include "settings_prefs.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

const std::string& folder()
{
    static const std::string dir = [] {
        std::string d = "/tmp/bench_settings_" + std::to_string(getpid());
        std::filesystem::create_directories(d + "/out");
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_settings_data.py document " + d +
                                "/zararu.xml big";
        if (std::system(cmd.c_str()) != 0)
            abort();
        return d;
    }();
    return dir;
}

void BM_SettingsLoadAndSave(benchmark::State& state)
{
    const std::string in = folder() + "/zararu.xml";
    for (auto _ : state) {
        PreferenceStore store;
        settingsLoadDocument(store, in);
        std::string error;
        if (!settingsWritePreferences(store, folder() + "/out", &error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(store.entries().size());
    }
}
BENCHMARK(BM_SettingsLoadAndSave)->Unit(benchmark::kMicrosecond);

// The same work without the store: parse, then save the tree formatted (not synced).
void BM_LibxmlParseAndSave(benchmark::State& state)
{
    const std::string in = folder() + "/zararu.xml";
    const std::string out = folder() + "/out/plain.xml";
    for (auto _ : state) {
        // Read, then parse from memory: the process's entity loader refuses plain file names.
        std::ifstream f(in, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), in.c_str(), nullptr, XML_PARSE_NONET);
        xmlSaveFormatFileEnc(out.c_str(), doc, "UTF-8", 1);
        xmlFreeDoc(doc);
    }
}
BENCHMARK(BM_LibxmlParseAndSave)->Unit(benchmark::kMicrosecond);

} // namespace
