#pragma once
// Shared by the transport's tests: one transport per process, its log, and the test peer.
#include "nurl/nurl.h"
#include "platform/plat_thread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace nurltest {

inline std::string logBase()
{
    static std::string base = testing::TempDir() + "nurl_test_" + std::to_string(platProcessId());
    return base;
}

struct Errors {
    std::vector<std::pair<int, int>> seen; // (endpoint, code)
    int count(int t, int code) const
    {
        int n = 0;
        for (auto& e : seen)
            n += e.first == t && e.second == code;
        return n;
    }
};

inline Errors& defaultErrors()
{
    static Errors errors;
    return errors;
}

// Starts the transport once; its log goes to a file the tests read.
inline void startTransport()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    int rc = nurlInit(1, logBase().c_str(),
                      [](int t, const uint8_t*, int, const NURL_CALLBACK*, int code) { defaultErrors().seen.push_back({t, code}); },
                      nullptr);
    ASSERT_EQ(rc, 0);
}

// Reads the transport log from a mark on.
class LogWatch {
public:
    LogWatch() { mark(); }
    void mark() { m_start = all().size(); }
    std::string text() const
    {
        std::string s = all();
        return m_start <= s.size() ? s.substr(m_start) : std::string();
    }
    int count(const std::string& needle) const
    {
        if (needle.empty())
            return 0;
        std::string s = text();
        int n = 0;
        for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + needle.size()))
            ++n;
        return n;
    }
    bool has(const std::string& needle) const { return count(needle) > 0; }

private:
    static std::string all()
    {
        std::ifstream in(logBase() + ".0.log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    size_t m_start = 0;
};

// Polls until done() holds; the time limit is only a safety net.
inline bool pollUntil(const std::function<bool()>& done, int limitMs = 10000)
{
    nurlUpdateClock64();
    uint64_t end = nurlClock64 + uint64_t(limitMs);
    while (!done()) {
        nurlPoll(5);
        if (nurlClock64 > end)
            return done();
    }
    return true;
}

// The independent test peer (tests/peers/nurl_peer.py).
class Peer {
public:
    explicit Peer(const std::string& args)
    {
        std::string command = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/nurl_peer.py " + args;
        m_pipe = popen(command.c_str(), "r");
        if (!m_pipe)
            return;
        char line[64] = {};
        if (fgets(line, sizeof line, m_pipe))
            sscanf(line, "PORT %hu", &m_port);
    }
    ~Peer()
    {
        if (m_pipe)
            pclose(m_pipe);
    }
    uint16_t port() const { return m_port; }

private:
    FILE* m_pipe = nullptr;
    uint16_t m_port = 0;
};

} // namespace nurltest
