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

// The callback table lives as long as the process: a pair one test (or an earlier repetition)
// registered stays. A test that registers a record of its own takes a pair no test holds yet.
inline uint8_t unusedPair(uint8_t x)
{
    for (int y = 255; y > 0; --y)
        if (!nurlFindCallback(x, uint8_t(y)))
            return uint8_t(y);
    ADD_FAILURE() << "every pair of class " << int(x) << " is taken";
    return 0;
}

// A pair shared by tests: registered by the first, its functions set again by every later one
// (they may capture what only that test owns).
inline NURL_CALLBACK* sharedCallback(uint8_t x, uint8_t y, const char* name, NurlCallbackFn sendPacker,
                                     NurlCallbackFn receiver)
{
    if (NURL_CALLBACK* callback = nurlFindCallback(x, y)) {
        callback->sendPacker = std::move(sendPacker);
        callback->receiver = std::move(receiver);
        return callback;
    }
    nurlSetCallbackClass(x, name);
    return nurlMakeCallback(x, y, name, std::move(sendPacker), std::move(receiver));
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
    // The whole log file.
    static std::string all()
    {
        std::ifstream in(logBase() + ".0.log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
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

#include "platform/plat_socket.h"

#include <vector>

namespace nurltest {

// A hand-driven accepting end on 127.0.0.1 whose bytes are laid out here, field by field,
// without the transport's packers or framing: the handshake answer offers version 0x0200, so
// nothing after it is scrambled and packets can be written and checked as plain bytes.
class RawPeer {
public:
    RawPeer()
    {
        m_listener = platSocketOpen(true);
        platSocketBind(m_listener, 0x7F000001, 0);
        platSocketListen(m_listener, 4);
        uint32_t address = 0;
        platSocketLocalAddress(m_listener, &address, &m_port);
    }
    ~RawPeer()
    {
        platSocketClose(m_connection);
        platSocketClose(m_listener);
    }

    // Opens a transport connection to this peer and answers its handshake; the index or -1.
    int open(NurlErrorHandler onError = nullptr)
    {
        bool opened = false;
        int t = nurlConnect(0x7F000001, m_port, [&opened](ENDPOINT&) { opened = true; }, 30000, PROTOCOL_TCP,
                            std::move(onError), false);
        if (t < 0)
            return -1;
        m_connection = platSocketAccept(m_listener, nullptr, nullptr);
        if (m_connection < 0 || platSocketSetNonBlocking(m_connection) < 0)
            return -1;
        std::vector<uint8_t> syn;
        if (!readPacket(&syn) || syn[6] != 0 || syn[7] != 5)
            return -1;
        // SYN_ACK: version 0x0200, time-out 30000 (24 bits), random 32, key 64; tag 1.
        writeAll({0x90, 0x00, 0x16, 0x01, 0x00, 0x00, 0x00, 0x06, 0x02, 0x00, 0x00, 0x75, 0x30, 1, 2, 3, 4, 9, 8, 7, 6,
                  5, 4, 3, 2});
        m_tag = 1;
        std::vector<uint8_t> saa;
        if (!readPacket(&saa) || saa[7] != 7 || !pollUntil([&] { return opened; }))
            return -1;
        m_rxTag = saa[3];
        return t;
    }

    // One packet for (x, y) with the next tag: token 9, 20-bit size, tag, clock 0.
    std::vector<uint8_t> packet(uint8_t x, uint8_t y, const std::vector<uint8_t>& payload)
    {
        uint32_t size = uint32_t(payload.size()) + 5;
        std::vector<uint8_t> p = {uint8_t(0x90 | (size >> 16)), uint8_t(size >> 8), uint8_t(size), ++m_tag, 0, 0, x, y};
        p.insert(p.end(), payload.begin(), payload.end());
        return p;
    }

    // Writes every byte, running the transport's passes while the socket is full.
    bool writeAll(const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        for (int spins = 0; done < bytes.size() && spins < 100000; ++spins) {
            int64_t n = platSocketSendTo(m_connection, bytes.data() + done, bytes.size() - done, 0, 0);
            if (n > 0)
                done += size_t(n);
            else if (n != -PLAT_SOCK_EWOULDBLOCK)
                return false;
            else
                nurlPoll(1);
        }
        return done == bytes.size();
    }

    // Reads whatever has arrived (without waiting) onto the end of received().
    void drain()
    {
        uint8_t chunk[65536];
        int64_t n;
        while ((n = platSocketRecv(m_connection, chunk, sizeof chunk)) > 0)
            m_received.insert(m_received.end(), chunk, chunk + n);
    }
    std::vector<uint8_t>& received() { return m_received; }

    // The next whole packet from the transport, running its passes meanwhile.
    bool readPacket(std::vector<uint8_t>* out)
    {
        auto whole = [&] {
            drain();
            if (m_received.size() < 3)
                return false;
            size_t length = (size_t(m_received[0] & 0x0F) << 16 | size_t(m_received[1]) << 8 | m_received[2]) + 3;
            return m_received.size() >= length;
        };
        if (!pollUntil(whole))
            return false;
        size_t length = (size_t(m_received[0] & 0x0F) << 16 | size_t(m_received[1]) << 8 | m_received[2]) + 3;
        out->assign(m_received.begin(), m_received.begin() + std::ptrdiff_t(length));
        m_received.erase(m_received.begin(), m_received.begin() + std::ptrdiff_t(length));
        return true;
    }
    // Tag of the last packet the transport sent (its next one carries this + 1).
    uint8_t rxTag() const { return m_rxTag; }

private:
    PlatSocket m_listener = -1;
    PlatSocket m_connection = -1;
    uint16_t m_port = 0;
    uint8_t m_tag = 0;
    uint8_t m_rxTag = 0;
    std::vector<uint8_t> m_received;
};

} // namespace nurltest
