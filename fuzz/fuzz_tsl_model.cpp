// Model loading over arbitrary tsl bytes from the data folder: a file is refused or read; every
// model of it (up to 250 bones) is instanced with its meshes bound, updated, hit-tested and
// released. No display: the model layer makes no textures without a device.
// fuzz-libs: vy7_client
#include "app/gmlp.h"
#include "character/tslmodel.h"
#include "core/fs.h"
#include "skeletal/tsn.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
std::filesystem::path folder()
{
    static std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("fuzz_tsl_model_" + std::to_string(getpid()));
        std::filesystem::create_directories(d / "tslData");
        std::atexit([] { std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                                     ("fuzz_tsl_model_" + std::to_string(getpid()))); });
        return d;
    }();
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::filesystem::path dir = folder();
    {
        std::ofstream out(dir / "tslData" / "f.tsl", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    fsSetMode(0);
    fsSetLooseDataDir(dir.string());
    gmlpFrameTime = 1000;
    tslInit();
    if (tsnFileRoot* root = tslLoadFile("f", nullptr)) {
        for (int32_t i = 0; i < root->ModelCount && i < 8; ++i) {
            const model* m = root->Models[i];
            if (!m || (m->Skeleton && m->Skeleton->BoneCount > kTslMaxBones))
                continue;
            tslModel* instance = tslLoadModel("f", nullptr, nullptr, 1, i, 0);
            if (!instance)
                continue;
            tslModelAddBoneRotation(instance, 0, 2, 30.0);
            tslModelAddBoneRotation(instance, 1, 0, 15.0);
            tslUpdateModel(instance, 1, 1);
            const float start[3] = {0, 0, 5}, vector[3] = {0, 0, -10};
            int bone = 0;
            float point[3];
            tslRayHitBone(instance, start, vector, &bone, point, 1.0f);
            tslFindBoneIndex(instance, "b", 0);
            tslReleaseModel(instance);
        }
    }
    tslKill();
    fsSetLooseDataDir("");
    return 0;
}
