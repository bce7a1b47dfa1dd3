// Uncompressed DDS files into texture-table entries, written here byte by byte from the layout.
#include "core/fs.h"
#include "render/loadtexture.h"
#include "render/tests/ogl_fixture.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// 128-byte header, then rows top first, BGRA or BGR bytes.
std::vector<uint8_t> dds(uint32_t w, uint32_t h, uint32_t bits, bool fourcc = false)
{
    std::vector<uint8_t> b(128 + w * h * (bits / 8), 0);
    b[0] = 'D', b[1] = 'D', b[2] = 'S', b[3] = ' ';
    put32(b, 4, 124);
    put32(b, 8, 0x1 | 0x2 | 0x4 | 0x1000);
    put32(b, 12, h);
    put32(b, 16, w);
    put32(b, 76, 32);
    put32(b, 80, fourcc ? 0x4 : (0x40 | (bits == 32 ? 0x1 : 0)));
    if (fourcc)
        memcpy(&b[84], "DXT1", 4);
    put32(b, 88, bits);
    put32(b, 92, 0x00FF0000);
    put32(b, 96, 0x0000FF00);
    put32(b, 100, 0x000000FF);
    put32(b, 104, bits == 32 ? 0xFF000000 : 0);
    for (size_t i = 128; i < b.size(); ++i)
        b[i] = uint8_t(i);
    return b;
}

// Writes into a data folder of this process and answers the name the file layer takes.
std::string writeTemp(const char* leaf, const std::vector<uint8_t>& bytes)
{
    auto dir = std::filesystem::temp_directory_path() / ("loadtex-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "Fonts");
    fsSetMode(0);
    fsSetLooseDataDir(dir.string());
    std::string name = std::string("Fonts/page") + leaf;
    FILE* f = fopen((dir / name).c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return name;
}

using LoadTexture = OglTest;

TEST_F(LoadTexture, ReadsUncompressedPagesOnceAndNeverAnswersZero)
{
    fsSetMode(0);
    std::string path = writeTemp("-page.dds", dds(16, 8, 32));
    int index = loadTextureByCStr(path.c_str(), 0, 128);
    ASSERT_GT(index, 0);
    const OglTexture* t = oglGetTextureEntry(index);
    EXPECT_EQ(t->width[0], 16);
    EXPECT_EQ(t->height[0], 8);
    EXPECT_NE(t->glName, 0u);
    EXPECT_EQ(t->pixels[0][0], 128 & 0xFF);
    EXPECT_EQ(loadTextureByCStr(path.c_str(), 0, 128), index) << "cached by name";
    std::string rgb = writeTemp("-rgb.dds", dds(4, 4, 24));
    EXPECT_GT(loadTextureByCStr(rgb.c_str(), 0, 128), 0);
    }

TEST_F(LoadTexture, RefusesWhatItCannotRead)
{
    fsSetMode(0);
    auto cut = dds(16, 16, 32);
    cut.resize(200);
    auto badMagic = dds(4, 4, 32);
    badMagic[0] = 'X';
    const std::vector<std::vector<uint8_t>> files = {dds(4, 4, 32, true), cut, badMagic, {'D', 'D', 'S', ' '},
                                                     dds(0, 4, 32)};
    for (size_t i = 0; i < files.size(); ++i) {
        std::string p = writeTemp(("-bad" + std::to_string(i) + ".dds").c_str(), files[i]);
        EXPECT_LE(loadTextureByCStr(p.c_str(), 0, 128), 0) << "file " << i;
    }
    EXPECT_LE(loadTextureByCStr("Fonts/missing.dds", 0, 128), 0);
    EXPECT_LE(loadTextureByCStr(nullptr, 0, 128), 0);
}

} // namespace
