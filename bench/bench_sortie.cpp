// bench-libs:
// The client's frame in a sortie: the game client itself, started on the display scripts/bench
// gives (Xvfb), on the legacy GL path (the ...Core runs: the core path) under Mesa's software
// rasterizer (LIBGL_ALWAYS_SOFTWARE=1),
// with its frame timing on (VY7_FRAME_TIMING). Each benchmark is one run of the client: 600 frames
// after a warm-up are timed by the frame loop itself, step by step, against the whole frame from
// one frame's start to the next. Its log's figures become the counters; the client's peak resident
// memory comes from the system's accounting of the finished child.
//
// The benchmark's time is the frame thread's CPU time in the client's own steps per frame (its
// own code and the GL driver's work on that thread, without the waits for the rasterizer's worker
// threads); the goal is a quarter of a 60 Hz frame (16.7 ms / 4). "own wall ms" is the same steps
// by the clock (waits included), "rest ms" the part of the frame outside them (buffer swap, the
// driver's flush, the message pump), "driver %" the part of the frame not spent in the own steps'
// CPU time.
//
//   flight: the sample fighter UsV28, which the spawn list offers at the test town's air spawn,
//           spawned 3,000 m over the sample terrain, its autopilot on: it dives, pulls out and
//           flies on; timed after 300 frames.
//   soldier: the sample rifleman on the slope among the densest trees of the sample forest, with
//           the "fire" effect burning in front of him; timed after 120 frames.
//   ...Bare: the same frames without the sky and the colour clears, the scene the sky's and the
//           clears' share of the own steps is weighed against.
//   rain:   the soldier's frames under an overcast sky with rain (VY7_WEATHER 2), against the
//           same overcast sky without it (VY7_WEATHER 1). Goal: the rain's streaks cost the own
//           steps, and the whole frame (the rasterizer's fill of the streaks is in the driver's
//           threads, outside the own steps), at most a tenth more than the dry frame.
//   scale:  the sample rifleman on the flat test tile with none, 16, 64 or 255 (the offline
//           pool's 256 records less his own) others' tanks (DeV02), or 32 or 128 others'
//           riflemen, in rows in front of him, fed with state records ten times a second through
//           the client's record receiver (VY7_REMOTES); 300 frames timed after 150. "growth us"
//           is the own steps' CPU time per frame added by each other, against the run with none
//           (which runs first). Goal, a player's: 256 tanks or 128 soldiers in view still leave
//           the frame at 60 Hz, i.e. the growth at most the rest of a 60 Hz frame after the
//           quarter budget, (16.7 - 4.175) ms over that count.
//   meet:   the sample tank on the flat test tile, alone and with the other player's tank 25 m
//           straight ahead (VY7_REMOTES with one DeV02, fed as the host's world updates would feed
//           it); 300 frames timed after 150. Goal: the other player in view costs the own steps at
//           most a tenth more.
//   relay:  the same meeting between two clients (bench/meet_relay.py): the relaying game host of
//           tests/peers and clients on the lobby road to the sample tank, each on an X server of
//           its own, as the two players' e2e road starts them. A's own steps are timed with B's
//           tank 40 m ahead of his (read back from A's screen after the timed frames), against
//           A through the same relay alone: the same tank at the same place, no other player.
//           Frames count from the client's start, so the timed ones start late enough for the
//           road; the driver refuses a run whose timed frames began before B joined.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kTimedFrames = 600;
constexpr int kScaleTimedFrames = 300;
constexpr double kGoalMs = 16.7 / 4;
constexpr int kTimeoutSeconds = 900;

struct Child {
    int status = -1; // exit status, or -1 when it didn't exit by itself
    long maxRssKb = 0;
};

// Runs argv with the environment `env` ("NAME=value"), standard output and error into `logPath`
// (or nowhere), and waits for it, killing it after kTimeoutSeconds.
Child run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& logPath)
{
    Child out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const char* log = logPath.empty() ? "/dev/null" : logPath.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args, vars;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : env)
        vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return out;
    int status = 0;
    rusage usage{};
    for (int waited = 0;; ++waited) {
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return out;
        if (waited == kTimeoutSeconds * 10) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return out;
        }
        usleep(100000);
    }
    out.maxRssKb = usage.ru_maxrss;
    if (WIFEXITED(status))
        out.status = WEXITSTATUS(status);
    return out;
}

// This process's environment with `set` put over it; other settings of ours are dropped so a
// setting left in the shell can't change the run.
std::vector<std::string> environment(const std::map<std::string, std::string>& set)
{
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string var = *e;
        std::string name = var.substr(0, var.find('='));
        if (name.rfind("VY7_", 0) == 0 || set.count(name))
            continue;
        out.push_back(var);
    }
    for (const auto& [name, value] : set)
        out.push_back(name + "=" + value);
    return out;
}

// The build folder this program was built in (build/release/bench/bench_sortie).
fs::path buildDir()
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return self.parent_path().parent_path();
}

struct Area {
    double wallMs = 0, maxMs = 0, cpuMs = 0;
};

struct Figures {
    int frames = 0, first = 0;
    double frameMs = 0, frameMaxMs = 0, ownMs = 0, ownMaxMs = 0, ownCpuMs = 0, restMs = 0;
    std::map<std::string, Area> areas;
    std::string largestArea, largestStep;
    std::vector<std::string> lines;
};

Figures parse(const std::string& logPath)
{
    Figures f;
    std::ifstream in(logPath);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("Frame timing");
        if (at == std::string::npos)
            continue;
        const std::string text = line.substr(at);
        f.lines.push_back(text);
        const char* t = text.c_str();
        char name[128];
        Area a;
        if (sscanf(t, "Frame timing: %d frames from frame %d: frame mean %lf ms max %lf ms", &f.frames, &f.first,
                   &f.frameMs, &f.frameMaxMs) == 4)
            continue;
        if (sscanf(t, "Frame timing: own steps mean %lf ms max %lf ms, of it the frame thread's CPU %lf ms; "
                      "rest (swap, GL driver) mean %lf ms", &f.ownMs, &f.ownMaxMs, &f.ownCpuMs, &f.restMs) == 4)
            continue;
        if (sscanf(t, "Frame timing area %127[^:]: mean %lf ms max %lf ms CPU %lf ms", name, &a.wallMs, &a.maxMs,
                   &a.cpuMs) == 4) {
            f.areas[name] = a;
            continue;
        }
        const std::string largest = "Frame timing largest area: ";
        if (text.rfind(largest, 0) == 0) {
            const std::string rest = text.substr(largest.size());
            const size_t comma = rest.find(", largest step: ");
            if (comma != std::string::npos) {
                f.largestArea = rest.substr(0, comma);
                f.largestStep = rest.substr(comma + strlen(", largest step: "));
            }
        }
    }
    return f;
}

struct Sortie {
    const char* vehicle;
    const char* spawn; // "x,y,z,heading"
    int warmup; // frames before the timed ones
    const char* effect; // VY7_EFFECT, or null
    bool bare; // without the sky and the colour clears (VY7_BARE_FRAME)
    const char* remotes = nullptr; // VY7_REMOTES, or null
    int timed = kTimedFrames;
    const char* weather = nullptr; // VY7_WEATHER, or null
    const char* glPath = "legacy"; // VY7_GL_PATH
};

// The own CPU ms per frame of the run with no others in view, per observer: the scale runs' and
// the meeting's.
std::map<std::string, double> g_baseMs;

void runSortie(benchmark::State& state, const Sortie& sortie)
{
    if (!getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (scripts/bench runs it under xvfb-run)");
        return;
    }
    const fs::path build = buildDir();
    const fs::path client = build / "src/program/VY7";
    if (!fs::exists(client)) {
        state.SkipWithError("no game client built beside the benchmark");
        return;
    }
    char pattern[] = "/tmp/vy7sortie.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path home = made;
    for (const char* sub : {"config", "data/MorvZoduve", "state/MorvZoduve", "runtime"})
        fs::create_directories(home / sub);
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);

    std::map<std::string, std::string> set = {
        {"XDG_RUNTIME_DIR", (home / "runtime").string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_STATE_HOME", (home / "state").string()},
        {"VY7_REGISTRY_DIR", (home / "config/vy7").string()},
        {"VY7_MSGBOX_ANSWER", "ok"},
        {"LIBGL_ALWAYS_SOFTWARE", "1"},
        {"VY7_GL_PATH", sortie.glPath},
        {"VY7_TERRAIN", "sample"},
        {"VY7_IN_GAME", "1"},
        {"VY7_SPAWN", std::string(sortie.vehicle) + " " + sortie.spawn},
        {"VY7_FRAME_TIMING", std::to_string(sortie.warmup + 1) + "," + std::to_string(sortie.timed)},
        {"VY7_QUIT_AFTER_FRAMES", std::to_string(sortie.warmup + sortie.timed + 2)},
    };
    if (sortie.effect)
        set["VY7_EFFECT"] = sortie.effect;
    if (sortie.bare)
        set["VY7_BARE_FRAME"] = "1";
    if (sortie.weather)
        set["VY7_WEATHER"] = sortie.weather;
    int remoteCount = 0;
    if (sortie.remotes)
        std::sscanf(sortie.remotes, "%*s %d", &remoteCount);
    if (remoteCount > 0)
        set["VY7_REMOTES"] = sortie.remotes;
    std::string why;

    const std::string logPath = (home / "client.log").string();
    for (auto _ : state) {
        Child c = run({client.string(), "-log", "1"}, environment(set), logPath);
        Figures f = parse(logPath);
        std::string listed;
        {
            std::ifstream in(logPath);
            std::stringstream all;
            all << in.rdbuf();
            listed = all.str();
        }
        if (c.status != 0)
            why = "the client exited with status " + std::to_string(c.status);
        else if (listed.find("Own vehicle " + std::string(sortie.vehicle) + " listed with id 0") == std::string::npos)
            why = std::string("no ") + sortie.vehicle + " spawned";
        else if (f.frames != sortie.timed)
            why = "the log has " + std::to_string(f.frames) + " timed frames";
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            break;
        }
        if (sortie.remotes) {
            const int count = remoteCount;
            const std::string placed = "Remote setting: " + std::to_string(count) + " others placed";
            size_t joined = 0;
            for (size_t at = listed.find(" joins, carrier"); at != std::string::npos;
                 at = listed.find(" joins, carrier", at + 1))
                ++joined;
            if (count > 0 && (listed.find(placed) == std::string::npos || joined < size_t(count))) {
                why = "the log has " + std::to_string(joined) + " of the " + std::to_string(count) + " others joining";
                state.SkipWithError(why.c_str());
                break;
            }
            state.counters["others joined"] = double(joined);
            if (count == 0)
                g_baseMs[sortie.vehicle] = f.ownCpuMs;
            else if (g_baseMs.count(sortie.vehicle))
                state.counters["growth us"] = 1000.0 * (f.ownCpuMs - g_baseMs[sortie.vehicle]) / count;
        }
        state.SetIterationTime(f.ownCpuMs / 1000.0);
        for (const std::string& l : f.lines)
            printf("  %s: %s\n", sortie.vehicle, l.c_str());
        fflush(stdout);
        state.counters["frame ms"] = f.frameMs;
        state.counters["frame max ms"] = f.frameMaxMs;
        state.counters["own wall ms"] = f.ownMs;
        state.counters["own cpu ms"] = f.ownCpuMs;
        state.counters["rest ms"] = f.restMs;
        state.counters["driver %"] = f.frameMs > 0 ? 100.0 * (f.frameMs - f.ownCpuMs) / f.frameMs : 0;
        state.counters["vs_goal"] = f.ownCpuMs / kGoalMs;
        state.counters["vs_goal_wall"] = f.ownMs / kGoalMs;
        state.counters["peak_MB"] = double(c.maxRssKb) / 1024.0;
        std::string byCpu;
        double most = -1;
        for (const auto& [name, a] : f.areas) {
            state.counters[name + " cpu ms"] = a.cpuMs;
            if (a.cpuMs > most) {
                most = a.cpuMs;
                byCpu = name;
            }
        }
        state.SetLabel("largest by wall: " + f.largestArea + " (" + f.largestStep + "); by CPU: " + byCpu);
    }
    fs::remove_all(home);
}

constexpr Sortie kFlight = {"UsV28", "43200,17500,3000,3.14159", 300, nullptr, false};
constexpr Sortie kSoldier = {"UkV06", "27038,77462,591,0.5", 120, "fire,30", false};

Sortie bare(Sortie s)
{
    s.bare = true;
    return s;
}

void BM_FlightSortie(benchmark::State& state) { runSortie(state, kFlight); }
BENCHMARK(BM_FlightSortie)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SoldierSortie(benchmark::State& state) { runSortie(state, kSoldier); }
BENCHMARK(BM_SoldierSortie)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same two frames without the sky and the colour clears: what those cost of the own steps.
void BM_FlightSortieBare(benchmark::State& state) { runSortie(state, bare(kFlight)); }
BENCHMARK(BM_FlightSortieBare)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SoldierSortieBare(benchmark::State& state) { runSortie(state, bare(kSoldier)); }
BENCHMARK(BM_SoldierSortieBare)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

Sortie weather(Sortie s, const char* w)
{
    s.weather = w;
    return s;
}

// The same two sorties on the core GL path.
Sortie core(Sortie s)
{
    s.glPath = "core";
    return s;
}

void BM_FlightSortieCore(benchmark::State& state) { runSortie(state, core(kFlight)); }
BENCHMARK(BM_FlightSortieCore)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SoldierSortieCore(benchmark::State& state) { runSortie(state, core(kSoldier)); }
BENCHMARK(BM_SoldierSortieCore)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The soldier's frames in the rain and under the same sky dry.
void BM_SoldierSortieRain(benchmark::State& state) { runSortie(state, weather(kSoldier, "2,0")); }
BENCHMARK(BM_SoldierSortieRain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SoldierSortieDry(benchmark::State& state) { runSortie(state, weather(kSoldier, "1,0")); }
BENCHMARK(BM_SoldierSortieDry)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// The observer of the scale runs and the others in front of him.
void scaleRun(benchmark::State& state, const char* remotes)
{
    runSortie(state, {"UkV06", "42400,15200,380", 150, nullptr, false, remotes, kScaleTimedFrames});
}

// The tank of the two players' meeting, alone or with the other's tank in view.
void meetRun(benchmark::State& state, const char* remotes)
{
    runSortie(state, {"DeV02", "42400,15200,380", 150, nullptr, false, remotes, kScaleTimedFrames});
}

void timedOnce(benchmark::internal::Benchmark* b) { b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond); }

// The meeting through the relay: "alone" or "other" (meet_relay.py's modes). The road takes the
// client into the world in a few seconds, a hundred frames or so of 40 ms at least.
constexpr int kRelayFirstFrame = 450;

void relayRun(benchmark::State& state, const char* mode)
{
    const fs::path build = buildDir();
    if (!fs::exists(build / "src/program/VY7")) {
        state.SkipWithError("no game client built beside the benchmark");
        return;
    }
    char pattern[] = "/tmp/vy7relay.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path folder = made;
    const std::string driverLog = (folder / "driver.log").string(), clientLog = (folder / "A.log").string();
    const std::string script = std::string(VY7_SOURCE_DIR) + "/bench/meet_relay.py";
    for (auto _ : state) {
        Child c = run({"/usr/bin/python3", script, "--build", build.string(), "--mode", mode, "--first",
                       std::to_string(kRelayFirstFrame), "--timed", std::to_string(kScaleTimedFrames), "--client-log",
                       clientLog},
                      environment({}), driverLog);
        Figures f = parse(clientLog);
        if (c.status != 0 || f.frames != kScaleTimedFrames) {
            std::ifstream in(driverLog);
            std::stringstream all;
            all << in.rdbuf();
            std::string why = all.str();
            if (why.size() > 2000)
                why = why.substr(why.size() - 2000);
            fprintf(stderr, "%s\n", why.c_str());
            state.SkipWithError(c.status != 0 ? "the relay's run failed (its log above)" : "no timed frames in A's log");
            break;
        }
        state.SetIterationTime(f.ownCpuMs / 1000.0);
        for (const std::string& l : f.lines)
            printf("  A (%s): %s\n", mode, l.c_str());
        fflush(stdout);
        state.counters["frame ms"] = f.frameMs;
        state.counters["own wall ms"] = f.ownMs;
        state.counters["own cpu ms"] = f.ownCpuMs;
        state.counters["rest ms"] = f.restMs;
        state.counters["vs_goal"] = f.ownCpuMs / kGoalMs;
        for (const auto& [name, a] : f.areas)
            state.counters[name + " cpu ms"] = a.cpuMs;
    }
    fs::remove_all(folder);
}

const bool g_scaleRegistered = [] {
    timedOnce(benchmark::RegisterBenchmark("BM_Scale/none", scaleRun, "DeV02 0"));
    timedOnce(benchmark::RegisterBenchmark("BM_Scale/vehicles:16", scaleRun, "DeV02 16"));
    timedOnce(benchmark::RegisterBenchmark("BM_Scale/vehicles:64", scaleRun, "DeV02 64"));
    timedOnce(benchmark::RegisterBenchmark("BM_Scale/vehicles:255", scaleRun, "DeV02 255"));
    timedOnce(benchmark::RegisterBenchmark("BM_Scale/soldiers:32", scaleRun, "UkV06 32"));
    timedOnce(benchmark::RegisterBenchmark("BM_Scale/soldiers:128", scaleRun, "UkV06 128"));
    timedOnce(benchmark::RegisterBenchmark("BM_Meet/alone", meetRun, "DeV02 0"));
    timedOnce(benchmark::RegisterBenchmark("BM_Meet/other", meetRun, "DeV02 1"));
    timedOnce(benchmark::RegisterBenchmark("BM_MeetRelay/alone", relayRun, "alone"));
    timedOnce(benchmark::RegisterBenchmark("BM_MeetRelay/other", relayRun, "other"));
    return true;
}();

} // namespace
