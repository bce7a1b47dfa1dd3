// The language filter: 50 rules over 10,000 received lines (a tenth of them matching) against
// the bare first-match searches of the same compiled rules; the goal is within 1.5 times. The
// resident memory before and after 100,000 filtered lines shows the filter keeps nothing.
// bench-libs: vy7_client platform
#include "ui/chat.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::vector<std::u16string> rules()
{
    std::vector<std::u16string> out;
    for (int i = 0; i < 50; ++i) {
        std::u16string r = u"b" + std::u16string(1, char16_t(u'a' + i % 26)) + u"d" +
                           std::u16string(1, char16_t(u'a' + i / 26)) + (i % 3 ? u"[a-z]*" : u"(w[o0]rd)?");
        out.push_back(r);
    }
    return out;
}

std::vector<std::u16string> lines(int count)
{
    std::vector<std::u16string> out;
    for (int i = 0; i < count; ++i) {
        std::u16string l = u"player " + std::u16string(1, char16_t(u'A' + i % 26)) +
                           u" says the tanks are moving up to the bridge near the town at dawn";
        if (i % 10 == 0) // a tenth holds a word some rule takes
            l += u" b" + std::u16string(1, char16_t(u'a' + i % 26)) + u"da" + u"xyz";
        out.push_back(l);
    }
    return out;
}

// Resident memory that no file backs (the heap and stacks). Code pages count for nothing here:
// the first run of a function maps its page and, by the kernel's fault-around, up to 15 more.
long residentKiB()
{
    long pages = 0, resident = 0, shared = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld %ld", &pages, &resident, &shared) != 3)
            resident = shared = 0;
        fclose(f);
    }
    return (resident - shared) * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_FilterText(benchmark::State& state)
{
    chatSetBadWordRules(rules());
    const auto input = lines(10000);
    size_t masked = 0;
    for (auto _ : state)
        for (const auto& l : input) {
            const std::u16string out = chatFilterText(l);
            masked += out != l;
            benchmark::DoNotOptimize(out.data());
        }
    state.counters["lines_masked_per_pass"] = double(masked) / double(state.iterations());
}
BENCHMARK(BM_FilterText)->Unit(benchmark::kMillisecond);

void BM_BareSearches(benchmark::State& state)
{
    chatSetBadWordRules(rules());
    const auto input = lines(10000);
    size_t matched = 0;
    for (auto _ : state)
        for (const auto& l : input)
            matched += size_t(chatFilterSearchOnly(l));
    state.counters["matches_per_pass"] = double(matched) / double(state.iterations());
}
BENCHMARK(BM_BareSearches)->Unit(benchmark::kMillisecond);

void BM_FilterMemory(benchmark::State& state)
{
    chatSetBadWordRules(rules());
    const auto input = lines(1000);
    long growth = 0;
    for (auto _ : state) {
        const long before = residentKiB();
        for (int i = 0; i < 100000; ++i)
            benchmark::DoNotOptimize(chatFilterText(input[size_t(i % 1000)]).data());
        growth = residentKiB() - before;
    }
    state.counters["resident_growth_KiB"] = double(growth);
}
BENCHMARK(BM_FilterMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
