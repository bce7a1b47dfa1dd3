#pragma once
// The game host peer (tests/peers/gamehost.py) as a child process: commands on its input,
// event lines from its output, read while the transport keeps polling.
#include "net/client.h"
#include "net/hoststate.h"
#include "net/netjournal.h"
#include "nurl/nurl.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace nettest {

class GameHost {
public:
    explicit GameHost(std::vector<std::string> args = {})
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::vector<std::string> all = {VY7_PYTHON, VY7_SOURCE_DIR "/tests/peers/gamehost.py"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
        fcntl(m_out, F_SETFL, O_NONBLOCK);
        std::string line;
        if (waitFor("PORTS ", &line, 20000, false))
            sscanf(line.c_str(), "PORTS %hu %hu %hu", &map, &chat, &cell);
    }
    ~GameHost()
    {
        if (m_in >= 0) {
            command("quit");
            close(m_in);
        }
        if (m_pid > 0) {
            for (int i = 0; i < 200; ++i) {
                if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                    break;
                usleep(10000);
                if (i == 199) {
                    kill(m_pid, SIGKILL);
                    waitpid(m_pid, nullptr, 0);
                }
            }
        }
        if (m_out >= 0)
            close(m_out);
    }

    void command(const std::string& text)
    {
        std::string line = text + "\n";
        if (write(m_in, line.data(), line.size()) < 0)
            return;
    }

    // Waits for a line beginning with prefix (lines seen before are kept and searched too),
    // polling the transport meanwhile when poll is set. The limit is real time.
    bool waitFor(const std::string& prefix, std::string* found = nullptr, int limitMs = 20000, bool poll = true)
    {
        for (int waited = 0;; waited += 2) {
            readLines();
            for (size_t i = m_next; i < lines.size(); ++i) {
                if (lines[i].compare(0, prefix.size(), prefix) == 0) {
                    if (found)
                        *found = lines[i];
                    m_next = i + 1;
                    return true;
                }
            }
            if (waited >= limitMs)
                return false;
            if (poll && nurlIsInitialized()) {
                nurlPoll(1);
                clientSweepConnections();
            } else {
                usleep(2000);
            }
        }
    }
    int count(const std::string& prefix)
    {
        readLines();
        int n = 0;
        for (const std::string& l : lines)
            n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    uint16_t map = 0, chat = 0, cell = 0;
    std::vector<std::string> lines;

private:
    void readLines()
    {
        char buffer[4096];
        for (;;) {
            ssize_t n = read(m_out, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_partial.append(buffer, size_t(n));
        }
        size_t at;
        while ((at = m_partial.find('\n')) != std::string::npos) {
            lines.push_back(m_partial.substr(0, at));
            m_partial.erase(0, at + 1);
        }
    }

    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    std::string m_partial;
    size_t m_next = 0;
};

// Polls until done() holds or limitMs of real time pass.
inline bool pollUntil(const std::function<bool()>& done, int limitMs = 10000)
{
    for (int waited = 0; !done(); waited += 1) {
        if (waited >= limitMs)
            return done();
        nurlPoll(1);
        clientSweepConnections();
    }
    return true;
}

// Ends what a test left of its session: the client with its host connections and every
// endpoint go, so that the next test's login neither meets a chat connection to a host that
// quit nor has the old map connection's reconnect take over its own, and the endpoint table
// does not fill with listeners of earlier tests. A transport clock a test set by hand goes back
// to the real one: behind it, the next login's hello would time out at once; ahead of it, the
// next reading of the real clock would stop the program.
class SessionEnd : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        nurlClock64 = 0;
        nurlUpdateClock64();
        if (GameClient::existing())
            GameClient::destroyInstance();
        if (!nurlIsInitialized() || nurlIsClosing())
            return;
        clientSweepConnections();
        nurlOrderlyShutdown(0);
        nurlReapDeadEndpoints();
    }
};
inline const bool kSessionEndInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SessionEnd);
    return true;
}();

inline bool journalHas(const std::string& text)
{
    for (const std::string& line : netJournalLines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace nettest
