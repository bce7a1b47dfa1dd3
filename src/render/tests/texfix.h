#pragma once
// Fixtures of tools/gen_texture_fixtures.py, made once per test program in a temporary folder
// that becomes the file layer's data folder. The generator writes files from the format byte
// layouts and, for each loadable image, the expected RGBA texels of every level.
#include "core/appdirs.h"
#include "core/fs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

struct TexFixture {
    std::string name;
    int width = 0, height = 0, levels = 0;
    std::vector<uint32_t> offsets;
};

class TexFixtures {
public:
    static TexFixtures& get()
    {
        static TexFixtures f;
        return f;
    }

    const std::string& dir() const { return dir_; }
    const std::map<std::string, TexFixture>& good() const { return good_; }
    const std::vector<std::string>& bad() const { return bad_; }
    const TexFixture& at(const std::string& name) const { return good_.at(name); }

    // Expected RGBA bytes of a level, bottom row first.
    std::vector<uint8_t> expected(const std::string& name, int level) const
    {
        std::ifstream in(dir_ + "/" + name + ".L" + std::to_string(level) + ".rgba", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // Points the file layer at the fixtures (tests may change the folder in between).
    void use() const
    {
        appDataDir = dir_;
        fsSetLooseDataDir("");
        fsSetMode(0);
    }

    // Files are hard links into the shared generated set: never write through one.
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::filesystem::remove(dir_ + "/" + name);
        std::ofstream(dir_ + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 std::streamsize(bytes.size()));
    }

    std::vector<uint8_t> read(const std::string& name) const
    {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    void remove(const std::string& name) const { std::filesystem::remove(dir_ + "/" + name); }

    ~TexFixtures() { std::filesystem::remove_all(dir_); }

private:
    TexFixtures()
    {
        namespace fs = std::filesystem;
        // One generated set per version of the generator, shared by the test programs; each
        // program works in its own folder of hard links to it.
        const std::string script = VY7_SOURCE_DIR "/tools/gen_texture_fixtures.py";
        std::ifstream in(script, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        fs::path shared = fs::temp_directory_path() /
                          ("vy7-texfix-" + std::to_string(getuid()) + "-" + std::to_string(std::hash<std::string>{}(text)));
        if (!fs::exists(shared / "manifest.txt")) {
            fs::path fresh = shared.string() + ".tmp" + std::to_string(getpid());
            fs::remove_all(fresh);
            std::string cmd = std::string(VY7_PYTHON) + " " + script + " " + fresh.string();
            if (system(cmd.c_str()) != 0)
                ADD_FAILURE() << "fixture generator failed: " << cmd;
            std::error_code ec;
            fs::rename(fresh, shared, ec); // another program may have won the race: use its set
            fs::remove_all(fresh, ec);
        }
        dir_ = (fs::temp_directory_path() / ("texfix" + std::to_string(getpid()))).string();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& entry : fs::directory_iterator(shared)) {
            std::error_code ec;
            fs::path to = fs::path(dir_) / entry.path().filename();
            fs::create_hard_link(entry.path(), to, ec);
            if (ec)
                fs::copy_file(entry.path(), to, ec);
        }
        std::ifstream manifest(dir_ + "/manifest.txt");
        std::string line;
        while (std::getline(manifest, line)) {
            std::istringstream in(line);
            std::string kind, name;
            in >> kind >> name;
            if (kind == "bad") {
                bad_.push_back(name);
                continue;
            }
            TexFixture f;
            f.name = name;
            std::string offsets;
            in >> f.width >> f.height >> f.levels >> offsets;
            if (offsets != "-") {
                std::istringstream list(offsets);
                std::string item;
                while (std::getline(list, item, ','))
                    f.offsets.push_back(uint32_t(std::stoul(item)));
            }
            good_[name] = f;
        }
    }

    std::string dir_;
    std::map<std::string, TexFixture> good_;
    std::vector<std::string> bad_;
};

// Rows reversed (vertical flip) or each row reversed (horizontal flip) of RGBA bytes.
inline std::vector<uint8_t> texFlip(const std::vector<uint8_t>& rgba, int w, int h, bool vertical)
{
    std::vector<uint8_t> out(rgba.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sx = vertical ? x : w - 1 - x, sy = vertical ? h - 1 - y : y;
            for (int c = 0; c < 4; ++c)
                out[size_t((y * w + x) * 4 + c)] = rgba[size_t((sy * w + sx) * 4 + c)];
        }
    return out;
}
