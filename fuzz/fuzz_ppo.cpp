// "ppo.xml" loader over arbitrary bytes: loaded or refused, every spec has an id in 1-65535 and
// no repeated id, and the queries on it answer.
// fuzz-libs: vy7_client
#include "world/ppo.h"
#include "core/fs.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {
const std::string& folder()
{
    static std::string dir = [] {
        std::string d = fuzzTempPath("fuzz_ppo");
        std::filesystem::create_directories(d + "/vehicles/ground/groundman");
        fsSetMode(0);
        fsSetLooseDataDir(d);
        return d;
    }();
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(folder() + "/" + PPOSpecLoader::kPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    PPOSpecLoader loader;
    loader.loadFile();
    std::set<int> ids;
    for (const PPOSpec& s : loader.specs()) {
        fuzzCheck(s.number >= 1);
        fuzzCheck(ids.insert(s.number).second);
        fuzzCheck(s.model.size() < 260 && s.name.size() < 260);
    }
    std::vector<const PPOSpec*> out;
    int n = ppoSpecsFor(loader, 1, 3, 1, 5, &out, true);
    fuzzCheck(n == int(out.size()));
    for (const PPOSpec* s : out)
        fuzzCheck(s->kind != PPO_KIND_MOBILE_SPAWN);
    return 0;
}
