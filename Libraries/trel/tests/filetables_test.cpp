// The descriptor, stream and memory file tables and the memory-file registry.
#include "trel/filecallbacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace Trel;

namespace {

std::string tempPath(const char* leaf)
{
    return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + leaf)).string();
}

TEST(MemoryFiles, TenBytesReadFourAtATimeGiveFourFourTwoThenSeekClampsToTheEnd)
{
    static const char data[] = "0123456789";
    RegisterMemoryFile("mem/ten", data, 10);
    void* h = MemoryFiles.openRead("mem/ten");
    ASSERT_NE(h, nullptr);
    char buf[4];
    EXPECT_EQ(MemoryFiles.read(h, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(MemoryFiles.read(h, buf, 4), 4);
    EXPECT_EQ(MemoryFiles.read(h, buf, 4), 2);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(MemoryFiles.read(h, buf, 4), 0);
    EXPECT_EQ(MemoryFiles.seek(h, 20), 10);
    EXPECT_EQ(MemoryFiles.seek(h, 3), 3);
    EXPECT_EQ(MemoryFiles.read(h, buf, 1), 1);
    EXPECT_EQ(buf[0], '3');
    EXPECT_EQ(MemoryFiles.size("mem/ten"), 10);
    EXPECT_EQ(MemoryFiles.close(h), 0);
    UnregisterMemoryFile("mem/ten");
}

TEST(MemoryFiles, UnregisteredNamesFailAtOpenAndTheTableNeverWrites)
{
    static const char data[] = "abc";
    RegisterMemoryFile("mem/x", data, 3);
    UnregisterMemoryFile("mem/x");
    EXPECT_EQ(MemoryFiles.openRead("mem/x"), nullptr);
    EXPECT_EQ(MemoryFiles.size("mem/x"), -1);
    EXPECT_EQ(MemoryFiles.openRead(nullptr), nullptr);
    EXPECT_EQ(MemoryFiles.openWrite("mem/x"), nullptr);
    EXPECT_EQ(MemoryFiles.write(nullptr, data, 3), -1);
    EXPECT_EQ(MemoryFiles.read(nullptr, nullptr, 3), -1);
    EXPECT_EQ(MemoryFiles.close(nullptr), -1);
}

TEST(MemoryFiles, ReRegisteringReplacesTheEntryOpenCursorsKeepTheirData)
{
    static const char first[] = "first", second[] = "2nd";
    RegisterMemoryFile("mem/r", first, 5);
    void* old = MemoryFiles.openRead("mem/r");
    RegisterMemoryFile("mem/r", second, 3);
    EXPECT_EQ(MemoryFiles.size("mem/r"), 3);
    char buf[8];
    EXPECT_EQ(MemoryFiles.read(old, buf, 8), 5);
    MemoryFiles.close(old);
    UnregisterMemoryFile("mem/r");
}

class DiskTables : public ::testing::TestWithParam<const FileCallbacks*> {};

// Writing replaces the file (create, truncate) and seek is from the start in every table.
TEST_P(DiskTables, WriteCreatesAndTruncatesSeekIsAbsolute)
{
    const FileCallbacks& t = *GetParam();
    std::string path = tempPath("-filetable.bin");
    std::filesystem::remove(path);
    void* w = t.openWrite(path.c_str());
    ASSERT_NE(w, nullptr) << "the file did not exist";
    EXPECT_EQ(t.write(w, "0123456789", 10), 10);
    EXPECT_EQ(t.close(w), 0);
    w = t.openWrite(path.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(t.write(w, "abcdef", 6), 6);
    EXPECT_EQ(t.close(w), 0);
    EXPECT_EQ(t.size(path.c_str()), 6) << "the old tail stayed";

    void* r = t.openRead(path.c_str());
    ASSERT_NE(r, nullptr);
    char buf[4] = {};
    EXPECT_EQ(t.read(r, buf, 2), 2);
    EXPECT_EQ(t.seek(r, 1), 1);
    EXPECT_EQ(t.read(r, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "bc");
    EXPECT_EQ(t.seek(r, -1), -1);
    EXPECT_EQ(t.close(r), 0);
    std::filesystem::remove(path);
    EXPECT_EQ(t.openRead(path.c_str()), nullptr);
    EXPECT_EQ(t.size(path.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, DiskTables, ::testing::Values(&DescriptorFiles, &StreamFiles),
                         [](const auto& info) { return info.param == &DescriptorFiles ? "Descriptor" : "Stream"; });

} // namespace
