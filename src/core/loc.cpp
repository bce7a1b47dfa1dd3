/*
 * Builds localisation keys on first use and caches them, so callers can hold on to the returned
 * text.
 */
#include "core/loc.h"

#include <cstdlib>
#include <string>
#include <unordered_map>

namespace {
const char* const kFamilies[] = {"ui", "iac", "function", "host", "mspawn", "english"};
constexpr int kFamilyCount = 6;

std::unordered_map<uint64_t, std::string>& cache()
{
    // Never deleted, so the texts outlive static destruction at exit.
    static auto* keys = [] {
        auto* m = new std::unordered_map<uint64_t, std::string>(8);
        m->max_load_factor(1.0f);
        return m;
    }();
    return *keys;
}
} // namespace

const char* locKindName(int family) { return family >= 0 && family < kFamilyCount ? kFamilies[family] : nullptr; }

const char* locFormatChat(int family, uint32_t entry)
{
    const char* name = locKindName(family);
    if (!name)
        return nullptr;
    // Family 2 with entry 7 gives 0x200000007 and the text "loc.function.7".
    uint64_t pair = uint64_t(uint32_t(family)) << 32 | entry;
    auto& keys = cache();
    auto it = keys.find(pair);
    if (it == keys.end())
        it = keys.emplace(pair, std::string("loc.") + name + "." + std::to_string(entry)).first;
    return it->second.c_str(); // node-based map: the text never moves
}

void locFreeChain(void* first)
{
    while (first) {
        // The link must be read before its node is freed.
        void* next = *static_cast<void**>(first);
        free(first);
        first = next;
    }
}
