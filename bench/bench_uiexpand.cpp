// Localisation references in long texts: uiExpandText on 16k characters holding 1,000
// references (ten keys, each used 100 times) against a plain find-and-replace loop over the
// same text and texts, in the same run. Goal: within 2x of the plain loop, no deep recursion.
// bench-libs: vy7_client platform
#include "trel/message.h"
#include "ui/uiloc.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct Sample {
    std::string text;
    std::vector<std::pair<std::string, std::string>> keys; // ("${key}", text)
};

const Sample& sample()
{
    static const Sample s = [] {
        Sample out;
        for (int k = 0; k < 10; ++k) {
            const std::string key = "bench.key" + std::to_string(k);
            const std::string value = "Value " + std::to_string(k);
            uiLocSetForTest(key.c_str(), Trel::ToWide(value.c_str()));
            out.keys.emplace_back("${" + key + "}", value);
        }
        for (int i = 0; out.text.size() < 16384; ++i) {
            if (i < 1000)
                out.text += out.keys[size_t(i % 10)].first;
            out.text += " filler ";
        }
        out.text.resize(16384);
        return out;
    }();
    return s;
}

void BM_uiExpandText(benchmark::State& state)
{
    const Sample& s = sample();
    for (auto _ : state) {
        std::u16string out = uiExpandText(s.text.c_str());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.text.size()));
}
BENCHMARK(BM_uiExpandText);

// The baseline: every key replaced by a find-and-replace loop, then the same conversion.
void BM_PlainReplaceLoop(benchmark::State& state)
{
    const Sample& s = sample();
    for (auto _ : state) {
        std::string text = s.text;
        for (const auto& [ref, value] : s.keys)
            for (size_t at = text.find(ref); at != std::string::npos; at = text.find(ref, at + value.size()))
                text.replace(at, ref.size(), value);
        std::u16string out;
        for (size_t at = 0; at < text.size(); at += 8000)
            out += Trel::ToWide(text.substr(at, 8000).c_str());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.text.size()));
}
BENCHMARK(BM_PlainReplaceLoop);

} // namespace
