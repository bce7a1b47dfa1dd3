// The login history "lg.dat" (read back by an independent reader of its byte layout), the
// password digest and the account name check.
#include "login.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The independent reader's fields of a file.
std::map<std::string, std::string> peerRead(const fs::path& file)
{
    std::map<std::string, std::string> fields;
    std::istringstream in(run(std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/login_history.py read '" +
                              file.string() + "'"));
    std::string pair;
    while (in >> pair) {
        auto eq = pair.find('=');
        fields[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return fields;
}

void peerWrite(const fs::path& file, const std::string& pairs)
{
    run(std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/login_history.py write '" + file.string() + "' " +
        pairs);
}

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LoginHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("lg_test_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "lg.dat";
        LoginHistorySetPath(file.string());
        saved = loginCredentialStore();
        loginCredentialStore().save = [this](const std::string& account, const std::string& digest) {
            if (!storeReachable)
                return false;
            store[account] = digest;
            return true;
        };
        loginCredentialStore().load = [this](const std::string& account, std::string* digest) {
            auto it = store.find(account);
            if (!storeReachable || it == store.end())
                return false;
            *digest = it->second;
            return true;
        };
        loginCredentialStore().forget = [this](const std::string& account) {
            store.erase(account);
            return storeReachable;
        };
        loginHistory = LoginHistory{};
    }
    void TearDown() override
    {
        loginCredentialStore() = saved;
        LoginHistorySetPath("");
        loginHistory = LoginHistory{};
        fs::remove_all(dir);
    }
    // A login as the dialog leaves it: account, password of `length` characters, its digest.
    void login(const std::u16string& account, int length, const std::string& digest, bool persistent)
    {
        LoginHistorySetAccount(account);
        loginHistory.passwordLength = length;
        ASSERT_TRUE(DigestTextToHalves(digest, &loginHistory.digestHigh, &loginHistory.digestLow));
        loginHistory.persistent = persistent;
        loginHistory.writePending = 1;
    }

    fs::path dir, file;
    CredentialStore saved;
    std::map<std::string, std::string> store;
    bool storeReachable = true;
};

const std::string kDigest = "900150983cd24fb0d6963f7d28e17f72"; // "abc"

} // namespace

TEST(LoginDigest, Rfc1321Vectors)
{
    struct Row {
        const char* text;
        const char* digest;
    };
    for (const Row& r : {Row{"", "d41d8cd98f00b204e9800998ecf8427e"}, Row{"a", "0cc175b9c0f1b6a831c399e269772661"},
                         Row{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                         Row{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"}}) {
        EXPECT_EQ(PasswordDigestText(r.text), r.digest) << r.text;
        auto raw = PasswordDigest(r.text, strlen(r.text));
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", raw[15]);
        EXPECT_EQ(std::string(hex), std::string(r.digest).substr(30)) << r.text;
    }
    // Only the first 128 bytes of the password count.
    EXPECT_EQ(PasswordDigestText(std::string(128, 'x') + "tail"), PasswordDigestText(std::string(128, 'x')));
    EXPECT_NE(PasswordDigestText(std::string(127, 'x') + "y"), PasswordDigestText(std::string(128, 'x')));
}

TEST(LoginDigest, HalvesHoldTheTextExactly)
{
    uint64_t high = 0, low = 0;
    ASSERT_TRUE(DigestTextToHalves(kDigest, &high, &low));
    EXPECT_EQ(high, 0x900150983cd24fb0u);
    EXPECT_EQ(low, 0xd6963f7d28e17f72u);
    EXPECT_EQ(DigestTextFromHalves(high, low), kDigest);
    EXPECT_EQ(DigestTextFromHalves(1, 2), "00000000000000010000000000000002");
    for (const char* bad : {"", "900150983cd24fb0d6963f7d28e17f7", "900150983cd24fb0d6963f7d28e17f723",
                            "900150983cd24fb0d6963f7d28e17fzz", "900150983cd24fb0 6963f7d28e17f72"})
        EXPECT_FALSE(DigestTextToHalves(bad, &high, &low)) << bad;
}

TEST(LoginAccountName, ALetterThenOneToNineLettersOrDigits)
{
    struct Row {
        const char* name; // as the request sends it: lower-cased
        bool valid;
    };
    const Row rows[] = {
        {"ab1", true}, {"abcdefghij", true}, {"ab", true}, {"a1", true}, {"z9z9z9z9z9", true},
        {"1abc", false}, {"a", false}, {"abcdefghijk", false}, {"", false}, {"Ab1", false},
        {"ab_c", false}, {"ab c", false}, {"ab{", false}, {"`b", false}, {"ab/", false}, {"ab:", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ValidateAccountName(r.name), r.valid) << r.name;
}

// With no file the defaults are written at exit: the independent reader sees the default image.
TEST_F(LoginHistoryTest, TheDefaultRecordAsTheFileHoldsIt)
{
    EXPECT_FALSE(ReadLoginHistory());
    EXPECT_EQ(loginHistory.writePending, 1);
    ASSERT_TRUE(WriteLoginHistory());
    auto f = peerRead(file);
    EXPECT_EQ(f["size"], "600");
    EXPECT_EQ(f["header"], "00ff0100");
    EXPECT_EQ(f["reserved2C"], "c3a8acf1");
    EXPECT_EQ(f["reserved4C"], "ab49c3a1");
    EXPECT_EQ(f["lastArenaId"], "1");
    EXPECT_EQ(f["passwordLength"], "-1");
    EXPECT_EQ(f["digestHigh"], "0000000000000000");
    EXPECT_EQ(f["digestLow"], "0000000000000000");
    EXPECT_EQ(f["writePending"], "0");
    EXPECT_EQ(f["persistent"], "0");
    EXPECT_EQ(f["tailZero"], "1");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Written once: a second call has nothing pending.
    fs::remove(file);
    EXPECT_TRUE(WriteLoginHistory());
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(LoginHistoryTest, AccountRegionAndArenaComeBackNextRun)
{
    login(u"player1", 5, kDigest, false);
    LoginHistorySetRegion(u"Europe");
    loginHistory.lastArenaId = 42;
    ASSERT_TRUE(WriteLoginHistory());
    auto f = peerRead(file);
    EXPECT_EQ(f["account"], "player1");
    EXPECT_EQ(f["region"], "Europe");
    EXPECT_EQ(f["lastArenaId"], "42");
    loginHistory = LoginHistory{};
    EXPECT_TRUE(ReadLoginHistory());
    EXPECT_EQ(LoginHistoryAccount(), u"player1");
    EXPECT_EQ(LoginHistoryRegion(), u"Europe");
    EXPECT_EQ(loginHistory.lastArenaId, 42);
    EXPECT_EQ(loginHistory.writePending, 0);
}

// Not ticked: no saved password anywhere, the account still remembered.
TEST_F(LoginHistoryTest, NotPersistentKeepsNoPassword)
{
    login(u"player1", 5, kDigest, true); // an earlier run kept the login
    ASSERT_TRUE(WriteLoginHistory());
    loginHistory = LoginHistory{};
    ASSERT_TRUE(ReadLoginHistory());
    ASSERT_EQ(store.size(), 1u);
    loginHistory.persistent = 0; // this run unticks the box
    loginHistory.writePending = 1;
    ASSERT_TRUE(WriteLoginHistory());
    auto f = peerRead(file);
    EXPECT_EQ(f["account"], "player1");
    EXPECT_EQ(f["passwordLength"], "-1");
    EXPECT_EQ(f["digestHigh"], "0000000000000000");
    EXPECT_EQ(f["digestLow"], "0000000000000000");
    EXPECT_EQ(f["persistent"], "0");
    EXPECT_TRUE(store.empty());
}

// Ticked: the digest lives in the credential store, the file holds zero, and the next run has it.
TEST_F(LoginHistoryTest, PersistentKeepsTheDigestInTheStoreOnly)
{
    login(u"player1", 5, kDigest, true);
    ASSERT_TRUE(WriteLoginHistory());
    auto f = peerRead(file);
    EXPECT_EQ(f["persistent"], "1");
    EXPECT_EQ(f["passwordLength"], "5");
    EXPECT_EQ(f["digestHigh"], "0000000000000000");
    EXPECT_EQ(f["digestLow"], "0000000000000000");
    EXPECT_EQ(store["player1"], kDigest);
    EXPECT_EQ(bytesOf(file).find("900150983c"), std::string::npos);

    loginHistory = LoginHistory{};
    ASSERT_TRUE(ReadLoginHistory());
    EXPECT_EQ(loginHistory.persistent, 1);
    EXPECT_EQ(loginHistory.passwordLength, 5);
    EXPECT_EQ(DigestTextFromHalves(loginHistory.digestHigh, loginHistory.digestLow), kDigest);

    // The store gone by the next run: no saved password, the box unticked.
    storeReachable = false;
    loginHistory = LoginHistory{};
    ASSERT_TRUE(ReadLoginHistory());
    EXPECT_EQ(loginHistory.persistent, 0);
    EXPECT_EQ(loginHistory.passwordLength, -1);
    EXPECT_EQ(loginHistory.digestHigh | loginHistory.digestLow, 0u);
}

TEST_F(LoginHistoryTest, NoStoreReachableKeepsNoLogin)
{
    storeReachable = false;
    login(u"player1", 5, kDigest, true);
    ASSERT_TRUE(WriteLoginHistory());
    auto f = peerRead(file);
    EXPECT_EQ(f["persistent"], "0");
    EXPECT_EQ(f["passwordLength"], "-1");
    EXPECT_EQ(f["digestHigh"], "0000000000000000");
    EXPECT_EQ(f["account"], "player1");
}

// A file from an older launcher with the digest in it: used once, then moved to the store.
TEST_F(LoginHistoryTest, DigestInAnOlderFileMovesToTheStore)
{
    peerWrite(file, "account=player1 passwordLength=5 persistent=1 digestHigh=900150983cd24fb0 "
                    "digestLow=d6963f7d28e17f72");
    ASSERT_TRUE(ReadLoginHistory());
    EXPECT_EQ(DigestTextFromHalves(loginHistory.digestHigh, loginHistory.digestLow), kDigest);
    EXPECT_EQ(loginHistory.writePending, 1);
    ASSERT_TRUE(WriteLoginHistory());
    EXPECT_EQ(store["player1"], kDigest);
    auto f = peerRead(file);
    EXPECT_EQ(f["digestHigh"], "0000000000000000");
    EXPECT_EQ(f["digestLow"], "0000000000000000");
    EXPECT_EQ(f["persistent"], "1");
}

TEST_F(LoginHistoryTest, AShortFileKeepsTheDefaultsBehindIt)
{
    peerWrite(file, "account=xyz lastArenaId=9 size=10"); // header and the first three characters
    EXPECT_TRUE(ReadLoginHistory());
    EXPECT_EQ(LoginHistoryAccount(), u"xyz");
    EXPECT_EQ(loginHistory.lastArenaId, 1);
    EXPECT_EQ(loginHistory.passwordLength, -1);
    EXPECT_EQ(loginHistory.reserved4C[0], 0xAB);

    loginHistory = LoginHistory{};
    peerWrite(file, "account=xyz size=7");
    EXPECT_FALSE(ReadLoginHistory());
    EXPECT_EQ(LoginHistoryAccount(), u"xy");
}

// Lengths the field can't hold are no saved password; texts that fill their field end there.
TEST_F(LoginHistoryTest, HostileLengthsAndUnterminatedTexts)
{
    struct Row {
        int length;
        int kept; // the saved length after reading
    };
    for (const Row& r : {Row{0x7fffffff, -1}, Row{-2147483647 - 1, -1}, Row{32, -1}, Row{0, -1}, Row{-5, -1},
                         Row{31, 31}, Row{1, 1}}) {
        loginHistory = LoginHistory{};
        store.clear();
        peerWrite(file, "account=" + std::string(20, 'a') + " region=" + std::string(128, 'r') +
                            " persistent=1 digestHigh=1 digestLow=2 passwordLength=" + std::to_string(r.length));
        ASSERT_TRUE(ReadLoginHistory());
        EXPECT_EQ(loginHistory.passwordLength, r.kept) << r.length;
        EXPECT_EQ(loginHistory.digestLow, r.kept > 0 ? 2u : 0u) << r.length;
        EXPECT_EQ(LoginHistoryAccount(), std::u16string(20, u'a'));
        EXPECT_EQ(LoginHistoryRegion(), std::u16string(128, u'r'));
    }
}

TEST_F(LoginHistoryTest, SettersStopAtTheirLimits)
{
    LoginHistorySetAccount(u"abcdefghijklmnop");
    EXPECT_EQ(LoginHistoryAccount(), u"abcdefghijk");
    LoginHistorySetRegion(std::u16string(300, u'r'));
    EXPECT_EQ(LoginHistoryRegion(), std::u16string(127, u'r'));
    EXPECT_EQ(loginHistory.persistent, 0); // the region's terminator stays inside its field
    LoginHistorySetAccount(u"ab");
    EXPECT_EQ(loginHistory.accountName[2], 0);
    EXPECT_EQ(loginHistory.accountName[10], 0);
}

// A write that fails half-way (the file size limit here) leaves the old file as it was and no
// temporary file behind.
TEST_F(LoginHistoryTest, AFailedWriteKeepsTheOldFile)
{
    login(u"oldname", 5, kDigest, false);
    ASSERT_TRUE(WriteLoginHistory());
    const std::string before = bytesOf(file);
    ASSERT_EQ(before.size(), 600u);

    login(u"newname", 5, kDigest, false);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(WriteLoginHistory() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(bytesOf(file), before);
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir))
        entries += e.path() != file;
    EXPECT_EQ(entries, 0);

    // The same write without the limit replaces it.
    ASSERT_TRUE(WriteLoginHistory());
    EXPECT_EQ(peerRead(file)["account"], "newname");
}
