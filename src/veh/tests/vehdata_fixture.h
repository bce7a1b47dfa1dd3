/*
 * Points the global appDataDir at an empty temporary folder for each test and restores the old
 * value afterwards. A test writes its input, calls capture() just before the code it checks, then
 * messages() once, which ends the capture and returns the stderr text as lines.
 */
#pragma once
// A private data folder for the definition readers, files written into it, and the debug log's
// messages in order.
#include "core/appdirs.h"
#include "../../../tests/support/test_name.h"
#include "core/dbg.h"
#include "core/fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

class VehDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = appDataDir;
        root_ = std::filesystem::temp_directory_path() /
                ("vehdata_" + std::to_string(getpid()) + "_" + testFileNamePart());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        appDataDir = root_.string();
        fsSetMode(0);
        dbgSetCategories(DBG_ALL, true);
    }
    void TearDown() override
    {
        // GoogleTest allows one stderr capture at a time, so one left open by a test that stopped
        // early would break the next.
        if (capturing_)
            ::testing::internal::GetCapturedStderr();
        appDataDir = saved_;
        std::filesystem::remove_all(root_);
    }
    void write(const std::string& rel, const std::string& text)
    {
        const auto path = root_ / rel;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a reader opens it.
        std::ofstream(path, std::ios::binary) << text;
    }
    void capture()
    {
        ::testing::internal::CaptureStderr();
        capturing_ = true;
    }
    // The log lines since capture(), timestamps and line ends removed.
    std::vector<std::string> messages()
    {
        capturing_ = false;
        std::istringstream in(::testing::internal::GetCapturedStderr());
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            if (line.empty())
                continue;
            // "[12] text" becomes "text"; a line without a leading bracket is kept whole.
            const size_t p = line[0] == '[' ? line.find("] ") : std::string::npos;
            out.push_back(p == std::string::npos ? line : line.substr(p + 2));
        }
        return out;
    }
    std::filesystem::path root_;
    std::string saved_;
    bool capturing_ = false;
};
