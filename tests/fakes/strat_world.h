#pragma once
// A strategic world for a test: a gen_strat description (JSON text) made into the supercells'
// tables in a folder of the test's own and loaded as the strategic database; on leaving, the
// database is cleared and the data folder and file layer mode are put back.
#include "app/rnmain.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "net/strat.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class TestStratWorld {
public:
    TestStratWorld(const char* name, const char* json)
        : keepData_(appDataDir), keepMode_(fsGetMode()), keepLoose_(fsGetLooseDataDir()),
          root_(std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid())))
    {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        appDataDir = root_.string();
        fsSetLooseDataDir("");
        fsSetMode(0);
        std::ofstream(root_ / "world.json") << json;
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " +
                                (root_ / "world.json").string() + " " + root_.string();
        made_ = std::system(cmd.c_str()) == 0;
        if (made_)
            stratInit(rnmainLoadStratTable);
    }
    ~TestStratWorld()
    {
        stratKill();
        std::filesystem::remove_all(root_);
        appDataDir = keepData_;
        fsSetMode(keepMode_);
        fsSetLooseDataDir(keepLoose_);
    }
    TestStratWorld(const TestStratWorld&) = delete;
    TestStratWorld& operator=(const TestStratWorld&) = delete;
    // Whether the tables were made and loaded.
    bool made() const { return made_; }

private:
    std::string keepData_;
    int keepMode_;
    std::string keepLoose_;
    std::filesystem::path root_;
    bool made_ = false;
};
