/*
 * Runs the input layer on a fake back end and lets a test decide what the window layer reports.
 * SetUp installs TestHost's callbacks and the fake; the test then calls start() once and reads
 * events with poll() or pollLogged(). The host's state is static because its callbacks capture
 * nothing, so it is shared between tests and SetUp resets it. TearDown kills the layer before it
 * takes the back end and host away, so both are still there during shutdown.
 */
#pragma once
// The input layer over the scripted input system, with a window layer of the test's own and the
// debug log's lines captured.
#include "input/dimain.h"
#include "input/dip.h"
#include "input/npclient.h"
#include "../../../tests/fakes/fake_input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

struct TestHost {
    static inline bool active = true;
    static inline bool windowed = true;
    static inline int width = 800, height = 600;
    static inline int cursorX = 10, cursorY = 10;
    static inline int deactivations = 0;

    static const DimainHost* get()
    {
        static const DimainHost host = {
            [] { return active; },
            [](bool on) {
                // Counts each request to deactivate, even when the host is inactive already.
                if (!on)
                    ++deactivations;
                active = on;
            },
            [] { return windowed; },
            [](int* w, int* h) {
                *w = width;
                *h = height;
            },
            [](int* x, int* y) {
                *x = cursorX;
                *y = cursorY;
            },
            []() -> PlatWindow* { return nullptr; },
        };
        return &host;
    }
    static void reset()
    {
        active = true;
        windowed = true;
        width = 800;
        height = 600;
        cursorX = cursorY = 10;
        deactivations = 0;
    }
};

// The log lines without their time stamps.
inline std::vector<std::string> logLines(const std::string& captured)
{
    std::vector<std::string> out;
    std::istringstream in(captured);
    std::string line;
    while (std::getline(in, line)) {
        // Only a line that starts with a bracket and has "] " later is cut: "[12:00] ready"
        // becomes "ready". Others are kept whole.
        if (line.size() > 2 && line[0] == '[') {
            size_t end = line.find("] ");
            if (end != std::string::npos)
                line = line.substr(end + 2);
        }
        out.push_back(line);
    }
    return out;
}

inline int countLines(const std::vector<std::string>& lines, const std::string& text)
{
    int n = 0;
    // Adds one for a line equal to the text; a line that merely contains it does not count.
    for (const std::string& l : lines)
        n += l == text;
    return n;
}

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestHost::reset();
        dimainSetHost(TestHost::get());
        platInputSetBackend(&fake);
    }
    void TearDown() override
    {
        dimainKill();
        npclientSetLoader(nullptr);
        platInputSetBackend(nullptr);
        dimainSetHost(nullptr);
    }

    // Starts the input layer with the log captured; returns its lines.
    std::vector<std::string> start()
    {
        ::testing::internal::CaptureStderr();
        int ok = dimainInit();
        auto lines = logLines(::testing::internal::GetCapturedStderr());
        // Checked after the capture has ended, so a failure cannot leave stderr captured.
        EXPECT_EQ(ok, 1);
        return lines;
    }

    std::vector<IACEvent> poll(int* result = nullptr)
    {
        IACEvent* q = nullptr;
        int n = -1;
        int r = dimainPoll(&q, &n);
        if (result)
            *result = r;
        // Copied out, so the result stays valid whatever the layer does with its queue on the next
        // poll.
        return std::vector<IACEvent>(q, q + n);
    }

    std::vector<IACEvent> pollLogged(std::vector<std::string>* lines, int* result = nullptr)
    {
        ::testing::internal::CaptureStderr();
        auto events = poll(result);
        *lines = logLines(::testing::internal::GetCapturedStderr());
        return events;
    }

    FakeInputBackend fake;
};

// Declared beside IACEvent in the global namespace, where GoogleTest's comparison and printing of
// vectors find them.
inline bool operator==(const IACEvent& a, const IACEvent& b)
{
    return a.iac == b.iac && a.value == b.value && a.pressed == b.pressed;
}

inline std::ostream& operator<<(std::ostream& os, const IACEvent& e)
{
    return os << "{0x" << std::hex << e.iac << std::dec << ", " << e.value << ", " << e.pressed << "}";
}

using Events = std::vector<IACEvent>;
