// Texture loading: loadTexture of 200 DXT1 files (256 x 256, full mip chains) against reading the
// same files with fsLoadFile and sending their levels straight to glCompressedTexImage2D. Both in
// one run, so the ratio (goal: at most 1.5) holds on a noisy machine. Run under a display
// (xvfb-run -a).
// bench-libs: vy7_render vy7_app platform
#include "core/appdirs.h"
#include "core/fs.h"
#include "platform/plat_window.h"
#include "render/loadtexture.h"
#include "render/ogl.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFiles = 200;
constexpr int kSide = 256;
constexpr int kLevels = 9; // 256 down to 1

bool startDevice()
{
    static int state = 0; // 0 not tried, 1 up, -1 failed
    if (state == 0) {
        state = -1;
        PlatWindow* window = nullptr;
        if (platVideoInit())
            window = platWindowCreate("bench", 0, 0, 64, 64, PLAT_WINDOW_HIDDEN, nullptr);
        if (window && platGlCreateContext(window, PlatGlAttributes{}) && oglStartDevice() == 1)
            state = 1;
    }
    return state == 1;
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A DXT1 DDS with a full chain; block colours vary with the seed.
std::vector<uint8_t> dxt1File(int seed)
{
    std::vector<uint8_t> out(128);
    memcpy(out.data(), "DDS ", 4);
    put32(out, 4, 124);
    put32(out, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000);
    put32(out, 12, kSide);
    put32(out, 16, kSide);
    put32(out, 20, kSide * kSide / 2);
    put32(out, 28, kLevels);
    put32(out, 76, 32);
    put32(out, 80, 0x4);
    memcpy(out.data() + 84, "DXT1", 4);
    put32(out, 108, 0x1000 | 0x8 | 0x400000);
    for (int k = 0; k < kLevels; ++k) {
        int side = kSide >> k, blocks = std::max(1, side / 4);
        for (int b = 0; b < blocks * blocks; ++b) {
            uint8_t block[8] = {uint8_t(b + seed), 0xF8, uint8_t(seed), 0x07, 0x1B, 0xE4, 0x1B, 0xE4};
            out.insert(out.end(), block, block + 8);
        }
    }
    return out;
}

struct Files {
    std::string dir;
    std::vector<std::string> names;
    Files()
    {
        dir = (std::filesystem::temp_directory_path() / ("bench_texture" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
        for (int i = 0; i < kFiles; ++i) {
            names.push_back("t" + std::to_string(i) + ".dds");
            std::vector<uint8_t> bytes = dxt1File(i);
            std::ofstream(dir + "/" + names.back(), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        appDataDir = dir;
        fsSetMode(0);
    }
    ~Files() { std::filesystem::remove_all(dir); }
};

Files& files()
{
    static Files f;
    return f;
}

// All files through the loader, then released again.
void loadAll(const Files& f)
{
    static std::vector<int> indices(kFiles);
    for (int i = 0; i < kFiles; ++i)
        indices[size_t(i)] = loadTexture(f.names[size_t(i)], 0, 0);
    glFinish();
    for (int index : indices)
        oglFreeMipTextures(index);
}

// All files read whole and their levels sent straight to GL, then deleted again.
void uploadAll(const Files& f)
{
    static std::vector<GLuint> names(kFiles);
    {
        for (int i = 0; i < kFiles; ++i) {
            uint8_t* data = nullptr;
            uint32_t size = 0;
            fsLoadFile(f.names[size_t(i)].c_str(), &data, &size);
            glGenTextures(1, &names[size_t(i)]);
            glBindTexture(GL_TEXTURE_2D, names[size_t(i)]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, kLevels - 1);
            size_t offset = 128;
            for (int k = 0; k < kLevels; ++k) {
                int side = kSide >> k;
                GLsizei bytes = GLsizei(std::max(1, side / 4) * std::max(1, side / 4) * 8);
                glCompressedTexImage2D(GL_TEXTURE_2D, k, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, side, side, 0, bytes,
                                       data + offset);
                offset += size_t(bytes);
            }
            free(data);
        }
        glFinish();
        glDeleteTextures(kFiles, names.data());
        // Keep the device's bind cache true to what GL has bound.
        glBindTexture(GL_TEXTURE_2D, 0);
        oglBindActiveTexture(0, GL_TEXTURE_2D);
    }
}

bool ready(benchmark::State& state)
{
    if (startDevice() && GLEW_EXT_texture_compression_s3tc)
        return true;
    state.SkipWithError("no GL device with S3TC");
    return false;
}

void BM_LoadTexture(benchmark::State& state)
{
    if (!ready(state))
        return;
    for (auto _ : state)
        loadAll(files());
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_LoadTexture)->Unit(benchmark::kMillisecond);

void BM_DirectUpload(benchmark::State& state)
{
    if (!ready(state))
        return;
    for (auto _ : state)
        uploadAll(files());
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_DirectUpload)->Unit(benchmark::kMillisecond);

// Both sides alternating in every iteration, so load swings hit both alike; "ratio" is the
// loader's time over the direct path's.
void BM_LoadOverDirect(benchmark::State& state)
{
    if (!ready(state))
        return;
    using Clock = std::chrono::steady_clock;
    double load = 0, direct = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        loadAll(files());
        auto t1 = Clock::now();
        uploadAll(files());
        auto t2 = Clock::now();
        load += std::chrono::duration<double>(t1 - t0).count();
        direct += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["load_ms"] = benchmark::Counter(load * 1e3 / double(state.iterations()));
    state.counters["direct_ms"] = benchmark::Counter(direct * 1e3 / double(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(direct > 0 ? load / direct : 0);
}
BENCHMARK(BM_LoadOverDirect)->Unit(benchmark::kMillisecond);

} // namespace
