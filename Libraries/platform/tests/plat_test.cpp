/*
 * Checks the platform layer's log files, clocks, threads, text conversion, registry, message box,
 * command line, version record and audio device text through direct calls. Much of the input
 * travels through state of the whole process: environment variables choose the registry directory,
 * the machine id file and the message box answer, and one test borrows descriptor 0 and gives it
 * back. The registry tests share a fixture that points the registry at a directory of their own
 * before the body runs and removes it afterwards. Work done on other threads is read only after
 * they are joined.
 */
#include "platform/plat_audio.h"
#include "../../../tests/support/test_name.h"
#include "platform/plat_file.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_process.h"
#include "platform/plat_registry.h"
#include "platform/plat_thread.h"
#include "platform/plat_time.h"
#include "platform/plat_utf.h"
#include "platform/plat_version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

// A log opened while standard input is closed gets descriptor 0, and that is no failure.
TEST(PlatFile, LogOpensOnDescriptorZero)
{
    const fs::path path = fs::temp_directory_path() / ("platlog" + std::to_string(getpid()) + ".txt");
    // POSIX hands out the lowest free descriptor, so closing 0 makes the next open return 0. The
    // copy is kept to restore standard input afterwards.
    const int savedIn = dup(0);
    ASSERT_GE(savedIn, 0);
    close(0);
    FILE* f = platFileOpenLog(path.c_str(), false);
    // The number is taken before fclose, because a closed stream can't be asked for it.
    const int fd = f ? fileno(f) : -1;
    if (f) {
        fputs("line\n", f);
        fclose(f);
    }
    // Standard input is put back before the checks on the result, and the saved copy is then
    // surplus.
    dup2(savedIn, 0);
    close(savedIn);
    EXPECT_EQ(fd, 0);
    std::ifstream in(path);
    std::string line;
    // Reading the file back shows that the text went to the file and not just that a stream was
    // returned.
    EXPECT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "line");
    fs::remove(path);
}

TEST(PlatTime, MonotonicClocksAdvance)
{
    uint64_t a = platMonotonicMs();
    uint64_t p = platPerfCounter();
    platSleepMs(20);
    // One millisecond of slack below the 20 ms asked for.
    EXPECT_GE(platMonotonicMs() - a, 19u);
    // Multiplying before dividing keeps the milliseconds: 20000 ticks at a frequency of 1000000
    // give 20, while dividing first would give 0.
    EXPECT_GE((platPerfCounter() - p) * 1000 / platPerfFrequency(), 19u);
    // In units of 100 ns the bound is 1600000000 seconds, which counted from 1970 falls in
    // September 2020.
    EXPECT_GT(platWallClock100ns(), 16000000000000000ll); // after 2020
}

TEST(PlatTime, ThreadCpuClockRunsWithWorkNotWithSleep)
{
    const uint64_t start = platThreadCpuNs();
    platSleepMs(200);
    const uint64_t slept = platThreadCpuNs() - start;
    // The bound is half of the 200 ms slept: a clock that follows wall time would fail it, and the
    // small cost of the call itself does not.
    EXPECT_LT(slept, 100000000u); // waiting is not the thread's CPU time
    // Work until the thread has used 20 ms of CPU; the wall clock bounds it on a loaded machine.
    const uint64_t deadline = platMonotonicMs() + 60000;
    // Volatile keeps the compiler from dropping a loop whose sum nobody reads.
    volatile uint64_t sink = 0;
    // start + slept is the reading right after the sleep, so subtracting both leaves only the CPU
    // time of this loop.
    while (platThreadCpuNs() - start - slept < 20000000u && platMonotonicMs() < deadline)
        for (int i = 0; i < 10000; ++i)
            sink = sink + uint64_t(i);
    EXPECT_GE(platThreadCpuNs() - start - slept, 20000000u);
    // Another thread's work is not this one's.
    const uint64_t before = platThreadCpuNs();
    uint64_t workerCpu = 0;
    // The worker spends 50 ms by its own clock while this thread waits in the join. A clock for
    // the whole process would add those 50 ms here and break the 25 ms bound below.
    PlatThread* worker = platThreadCreate(
        [](void* p) {
            const uint64_t t0 = platThreadCpuNs();
            volatile uint64_t s = 0;
            while (platThreadCpuNs() - t0 < 50000000u)
                for (int i = 0; i < 10000; ++i)
                    s = s + uint64_t(i);
            *static_cast<uint64_t*>(p) = platThreadCpuNs() - t0;
        },
        &workerCpu);
    // The join must come before workerCpu is read: the worker writes it as its last step, through
    // a pointer into this stack frame.
    platThreadJoin(worker);
    EXPECT_GE(workerCpu, 50000000u);
    EXPECT_LT(platThreadCpuNs() - before, 25000000u);
}

TEST(PlatThread, SerialsAreDistinctAndStable)
{
    uint32_t mine = platThreadSerial();
    EXPECT_EQ(mine, platThreadSerial());

    constexpr int kThreads = 8;
    uint32_t serials[kThreads];
    std::vector<PlatThread*> threads;
    // Each thread writes only its own slot, so no lock is needed. An early thread may have ended
    // before a later one starts, so a serial given out again after its thread's end would also be
    // caught.
    for (int i = 0; i < kThreads; ++i)
        threads.push_back(platThreadCreate([](void* p) { *static_cast<uint32_t*>(p) = platThreadSerial(); },
                                           &serials[i]));
    for (PlatThread* t : threads)
        platThreadJoin(t);
    // A set drops duplicates, so eight workers and this thread give nine entries only if the
    // serials all differ.
    std::set<uint32_t> seen(serials, serials + kThreads);
    seen.insert(mine);
    EXPECT_EQ(seen.size(), size_t(kThreads + 1));
}

// With a mutex that isn't recursive, the second lock on the same thread would hang the test or
// fail. Each lock has its own unlock before the mutex is destroyed.
TEST(PlatThread, MutexIsRecursive)
{
    PlatMutex* m = platMutexCreate();
    platMutexLock(m);
    platMutexLock(m);
    platMutexUnlock(m);
    platMutexUnlock(m);
    platMutexDestroy(m);
}

TEST(PlatUtf, RoundTripsAndRefusals)
{
    // For a row that isn't valid the utf16 field is not looked at; the output must keep its old
    // text instead.
    struct Row {
        std::string utf8;
        std::u16string utf16;
        bool valid;
    } rows[] = {
        {"", u"", true},
        {"abc", u"abc", true},
        {"\xE4\xB8\xAD\xE5\x9B\xBD", u"\u4E2D\u56FD", true},
        {"\xF0\x9F\x98\x80", u"\U0001F600", true},
        {"\x80", u"", false},             // stray continuation byte
        {"\xE4\xB8", u"", false},         // cut in the middle of a character
        {"\xC0\x80", u"", false},         // overlong
        {"\xED\xA0\x80", u"", false},     // encoded surrogate
        {"\xF4\x90\x80\x80", u"", false}, // past U+10FFFF
    };
    for (const Row& r : rows) {
        // The text put in beforehand serves both cases: a refusal must leave it alone, and a
        // success must replace it, even with the empty string of the first row.
        std::u16string out = u"unchanged";
        EXPECT_EQ(platUtf8ToUtf16(r.utf8, out), r.valid) << r.utf8;
        if (r.valid) {
            EXPECT_EQ(out, r.utf16);
            std::string back;
            EXPECT_TRUE(platUtf16ToUtf8(out, back));
            EXPECT_EQ(back, r.utf8);
        } else {
            EXPECT_EQ(out, u"unchanged");
        }
    }
    std::string s = "unchanged";
    // Half a surrogate pair has no UTF-8 form: a lone high half (0xD800) and a lone low half
    // (0xDC00) are both refused, and s stays as it was.
    EXPECT_FALSE(platUtf16ToUtf8(std::u16string(1, char16_t(0xD800)), s));
    EXPECT_FALSE(platUtf16ToUtf8(std::u16string(1, char16_t(0xDC00)), s));
    EXPECT_EQ(s, "unchanged");
}

// Gives each test a registry directory named after the process and the test, so runs side by side
// don't share values.
class PlatRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("vy7reg_" + std::to_string(platProcessId()) + "_" +
                                           testFileNamePart());
        // Clears what an earlier process with the same id may have left. The directory is not
        // created here, so a test that puts files into it has to make it first.
        fs::remove_all(dir);
        setenv("VY7_REGISTRY_DIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        // Set by only one of the tests; cleared here so that its machine id file, which is gone by
        // now, isn't looked for later.
        unsetenv("VY7_MACHINE_ID_FILE");
    }
    fs::path dir;
};

TEST_F(PlatRegistry, WriteThenReadIgnoringCase)
{
    std::u16string v;
    // Nothing has been written yet, and a missing value is an ordinary false.
    EXPECT_FALSE(platRegReadString(PlatRegRoot::CurrentUser, "Software\\Test", "Value", v));
    ASSERT_TRUE(platRegWriteString(PlatRegRoot::CurrentUser, "Software\\Test", "Value", u"h\u00e9llo"));
    // An equals sign inside a value has to come back whole and not be cut there.
    ASSERT_TRUE(platRegWriteString(PlatRegRoot::CurrentUser, "Software\\Test", "Other", u"x=y"));
    ASSERT_TRUE(platRegReadString(PlatRegRoot::CurrentUser, "SOFTWARE\\test", "value", v));
    EXPECT_EQ(v, u"h\u00e9llo");
    ASSERT_TRUE(platRegReadString(PlatRegRoot::CurrentUser, "Software\\Test", "Other", v));
    EXPECT_EQ(v, u"x=y");
    // The roots are separate: the same key and name under the other root find nothing.
    EXPECT_FALSE(platRegReadString(PlatRegRoot::LocalMachine, "Software\\Test", "Value", v));
    // A value with a line break is refused at the write.
    EXPECT_FALSE(platRegWriteString(PlatRegRoot::CurrentUser, "Software\\Test", "Bad", u"two\nlines"));
}

TEST_F(PlatRegistry, MachineGuidComesFromMachineId)
{
    fs::create_directories(dir);
    fs::path idFile = dir / "machine-id";
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the read below.
    std::ofstream(idFile) << "0123456789abcdef0123456789abcdef\n";
    setenv("VY7_MACHINE_ID_FILE", idFile.c_str(), 1);
    std::u16string v;
    ASSERT_TRUE(platRegReadString(PlatRegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid", v));
    // The 32 digits are regrouped as 8-4-4-4-12, and the line's end is dropped.
    EXPECT_EQ(v, u"01234567-89ab-cdef-0123-456789abcdef");

    // The file is replaced between two reads in one process, so the refusal also shows that the
    // first id isn't remembered.
    std::ofstream(idFile) << "not an id\n";
    EXPECT_FALSE(platRegReadString(PlatRegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid", v));
}

TEST(PlatMsgBox, AnswersFromTheSetting)
{
    setenv("VY7_MSGBOX_ANSWER", "no", 1);
    EXPECT_EQ(platMessageBox("Caption", "Text", PLAT_MB_YESNO), PLAT_IDNO);
    setenv("VY7_MSGBOX_ANSWER", "ok", 1);
    EXPECT_EQ(platMessageBox("Caption", "Text", PLAT_MB_OK), PLAT_IDOK);
    // An answer it doesn't know is said, and the box answers ok.
    setenv("VY7_MSGBOX_ANSWER", "maybe", 1);
    // Only this call's output to standard error is caught, so the message can be searched for the
    // setting's name and the bad answer.
    testing::internal::CaptureStderr();
    EXPECT_EQ(platMessageBox("Caption", "Text", PLAT_MB_YESNO), PLAT_IDOK);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("VY7_MSGBOX_ANSWER=\"maybe\" is not usable"), std::string::npos) << err;
    // Leaves a usable answer in the environment for later boxes in this process.
    setenv("VY7_MSGBOX_ANSWER", "ok", 1);
}

TEST(PlatProcess, CommandLineQuotesProgramName)
{
    char prog[] = "/opt/my games/VY7";
    char a1[] = "-serverip";
    char a2[] = "127.0.0.1";
    char* argv[] = {prog, a1, a2};
    platSetArgs(3, argv);
    // The program name is put in quotes and the arguments follow as they are, with one space
    // between.
    EXPECT_STREQ(platGetCommandLine(), "\"/opt/my games/VY7\" -serverip 127.0.0.1");
    EXPECT_FALSE(platSteamInit("SteamUtils010"));
}

TEST(PlatVersion, RecordIsPresent)
{
    const PlatVersionInfo* v = platVersionInfo();
    ASSERT_NE(v, nullptr);
    EXPECT_STRNE(v->productVersion, "");
}

TEST(PlatAudio, DeviceIdTextIsABracedUpperCaseDigestOfTheName)
{
    const std::string a = platAudioDeviceIdText("Built-in Audio Analog Stereo");
    // Two braces, 32 digits and 4 hyphens make 38 characters, grouped 8-4-4-4-12; that puts the
    // hyphens at 9, 14, 19 and 24.
    EXPECT_EQ(a.size(), 38u);
    for (size_t i = 0; i < a.size(); ++i) {
        const char c = a[i];
        if (i == 0)
            EXPECT_EQ(c, '{');
        else if (i == 37)
            EXPECT_EQ(c, '}');
        else if (i == 9 || i == 14 || i == 19 || i == 24)
            EXPECT_EQ(c, '-') << i;
        else
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << a;
    }
    // The same name gives the same text on a second call, so it can serve as a stable id.
    EXPECT_EQ(platAudioDeviceIdText("Built-in Audio Analog Stereo"), a);
    // Names one byte apart, at the start or the end, give unrelated texts in both halves.
    const std::string b = platAudioDeviceIdText("Built-in Audio Analog Stereo2");
    const std::string c = platAudioDeviceIdText("built-in Audio Analog Stereo");
    for (const std::string& other : {b, c}) {
        // Characters 1 to 18 hold the first 16 digits and 20 to 36 the last 16. Comparing the
        // halves separately catches a digest in which a changed byte reaches only one of them.
        EXPECT_NE(other.substr(1, 18), a.substr(1, 18));
        EXPECT_NE(other.substr(20, 17), a.substr(20, 17));
    }
    EXPECT_EQ(platAudioDeviceIdText("").size(), 38u);
}
