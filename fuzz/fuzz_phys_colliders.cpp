// Dropped-weapon collision shapes over arbitrary bytes: read or refused, every stored set is
// found under its own key and the lookups answer.
// fuzz-libs: vy7_client
#include "phys/fptpscolliders.h"
#include "core/fs.h"
#include "fuzz_common.h"

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
const std::string& folder()
{
    static std::string dir = [] {
        std::string d = fuzzTempPath("fuzz_phys_colliders");
        std::filesystem::create_directories(d + "/tslData/TPS/meshes");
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
        std::ofstream out(folder() + "/" + WeaponShapeLoader::kPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    fpTPSReadColliders();
    for (int type = 0; type < 15; type++) {
        const WeaponShapeSet* s = fpTPSFindWeaponShapes(type, 0);
        if (s) {
            fuzzCheck(s->type == type && s->weapon == 0);
            for (const WeaponLink& l : s->links)
                fuzzCheck(l.bone.size() <= 255);
        }
    }
    fpTPSClearWeaponShapes();
    fuzzCheck(fpTPSWeaponShapeCount() == 0);
    return 0;
}
