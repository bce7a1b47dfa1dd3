#pragma once
// Per-step timing of the frame loop: where a frame's time goes, by named step and by area
// (terrain, scene lists, vehicles, weapons, interface, sound, ...), against the whole frame
// from one frame's start to the next (which also holds the buffer swap, the GL driver's
// flush and the message pump).
//
// Each stretch is measured twice: by the monotonic clock and by the frame thread's CPU clock, so
// a step that waits (a read-back that waits for the GL driver to finish drawing) shows its wait.
//
// Off until switched on (VY7_FRAME_TIMING or frametimingConfigure); while off every call is a
// test of one flag. Frame-loop thread only.
#include <cstdint>
#include <string>
#include <vector>

// Reads VY7_FRAME_TIMING once: "first" or "first,count" times `count` frames (default 600)
// from frame `first` on (1 is the first frame) and logs the figures when they are done; unset or
// "0" leaves the timing off. Any other value is refused in the log and leaves it off.
void frametimingConfigureFromSetting();
// The same from code: firstFrame 0 switches the timing off. Forgets what was measured.
void frametimingConfigure(int firstFrame, int frameCount);
bool frametimingEnabled();

// The frame's edges: called at the start of each frame and after its last own step. A frame
// counts once the next one starts, so its whole length is known.
void frametimingBeginFrame();
void frametimingEndFrame();

// A step starts at the current nesting level: the time since the last event goes to what ran
// before. `step` is a name that outlives the program (a string literal).
void frametimingMark(const char* step);
// A step's call: Enter after its Mark, Leave when it returns. Steps marked inside belong to the
// call; when it returns, the time goes back to whatever called it.
void frametimingEnter();
void frametimingLeave();

struct FrameTimingFigure {
    std::string name;
    std::string area; // for a step: the area it is counted in
    double meanMs, maxMs; // per timed frame
    double cpuMeanMs; // the frame thread's CPU time in it, per timed frame
};

struct FrameTimingSummary {
    int frames; // completed timed frames
    int firstFrame;
    double frameMeanMs, frameMaxMs; // start of a frame to the start of the next
    double ownMeanMs, ownMaxMs; // the client's own steps
    double ownCpuMeanMs; // the frame thread's CPU time in them: the rest of their time it waited
    double restMeanMs; // the rest of the frame: swap, the GL driver, the message pump, yield
    std::vector<FrameTimingFigure> areas; // largest mean first
    std::vector<FrameTimingFigure> steps; // largest mean first
};

// False while no timed frame has completed.
bool frametimingSummary(FrameTimingSummary* out);
// Writes the summary to the log once (a no-op when nothing was timed or it was written).
void frametimingReport();

// The area a step's name is counted in.
const char* frametimingAreaOf(const char* step);

// Tests only: the clock and the frame thread's CPU clock in nanoseconds (a null clock restores
// the monotonic clock and the thread's CPU clock; with only a clock, CPU time reads 0).
void frametimingSetClockForTest(uint64_t (*nowNs)(), uint64_t (*cpuNs)() = nullptr);

// A step call's extent, for the frame loop's step macro.
struct FrameTimingCall {
    FrameTimingCall() { frametimingEnter(); }
    ~FrameTimingCall() { frametimingLeave(); }
    FrameTimingCall(const FrameTimingCall&) = delete;
    FrameTimingCall& operator=(const FrameTimingCall&) = delete;
};
