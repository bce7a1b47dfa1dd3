// The first-person data load of the trooper start-up (the data file, 63 weapon files each with
// its kind's default file, the visible loadouts) against reading the same lines through the file
// layer alone, in one run (goal: within 2x, counter "vs_lines" = load time / line time at most 2);
// and the blend table's probe of 78,400 blend file names, none there, against fsFileSize on the
// same names (goal: within 1.5x, counter "vs_size").
// bench-libs: vy7_character
#include "character/fpsdata.h"
#include "character/fpweapon.h"
#include "character/tslmodel.h"
#include "character/tsltps.h"
#include "core/appdirs.h"
#include "core/dbg.h"
#include "core/fs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace sfs = std::filesystem;

// The 14 keys are written to both the default files and the weapon files, so a load meets the same
// names in each. The weapon loop below picks them with line % 14, which has to match the length of
// this list.
constexpr const char* kKeys[] = {"muzzleRise", "fireDelay", "aimFOV", "reloadSound", "weaponModel",
                                 "clipBullets", "numConvDists", "leanFireOK", "bulletJitter", "shellScale",
                                 "deployPivotBone", "sniperScopeDelay", "weapDeployUpAngleProne", "suppressAim"};

int64_t hashKey(const std::string& k) { return fpHashKey(k.c_str()); }

// A key text of the hash (base-4 digits as the letters a to d).
std::string keyOf(int64_t h)
{
    // The lowest digit comes out first and is put in front of the others: 27 gives d, then c, then
    // b, so "bcd" (1 * 16 + 2 * 4 + 3). Zero gives an empty text.
    std::string s;
    for (; h > 0; h /= 4)
        s.insert(s.begin(), char('a' + h % 4));
    return s;
}

// Ties the generated tree to the list of paths the plain reading pass walks. The caller removes
// dir when it has finished measuring.
struct Set {
    std::string dir;
    std::vector<std::string> files;  // as the load reads them, defaults again for every weapon
};

// Writes the defaults, the weapon files, the data file and the loadouts below a directory named
// after the process, and records the reading order on the way. The streams are closed by the time
// it returns, so the caller can load at once.
Set makeSet()
{
    Set set;
    set.dir = (sfs::temp_directory_path() / ("vy7_bench_infantry_" + std::to_string(getpid()))).string();
    const sfs::path folder = sfs::path(set.dir) / "vehicles" / "ground" / "groundman";
    sfs::create_directories(folder / "weapons");
    for (int kind = 0; kind < FPS_WEAPONTYPE_NUM_TYPES; ++kind) {
        std::ofstream f(folder / "weapons" / (std::string("default_") + fpWeaponKindWord(kind) + ".txt"));
        for (const char* k : kKeys)
            f << k << " = " << (kind + 1) << "\n";
    }
    std::ofstream data(folder / "fpsData.txt");
    for (int id = 1; id < NUM_WEAPONS; ++id) {
        if (id == 32)
            continue;
        const std::string name = std::string(fpWeaponName(id)) + ".txt";
        std::ofstream f(folder / "weapons" / name);
        // The kind wraps at 15, so identifier 2 is of kind 2 and 16 is of kind 1. The word must
        // match the default file listed for this weapon below.
        f << "# " << name << "\nweaponType = " << fpWeaponKindWord(id % 15) << "\n";
        // Thirty lines over 14 keys repeat them: the first two keys appear three times and the
        // rest twice. The first key gets 0, 7 and 14.
        for (int line = 0; line < 30; ++line)
            f << kKeys[line % 14] << " = " << line * 0.5 << "\n";
        set.files.push_back("vehicles/ground/groundman/weapons/" + name);
        // The default is listed again after every weapon, so the plain pass reads it as often as
        // the list names it, not once per kind.
        set.files.push_back(std::string("vehicles/ground/groundman/weapons/default_") + fpWeaponKindWord(id % 15) +
                            ".txt");
    }
    // Weapon-file keys found by trying the identifier names the way the data file writes them.
    for (int id = 1; id < NUM_WEAPONS; ++id) {
        // The long name is tried before the short one, and a key is written only if its hash maps
        // back to this identifier. The break keeps it to one line per weapon; a weapon matching
        // neither way gets none.
        for (const std::string& key : {std::string(fpWeaponName(id)) + "File", std::string(fpWeaponShortName(id)) + "File"})
            if (fpWeaponFileKeyId(hashKey(key)) == id) {
                data << key << " = " << fpWeaponName(id) << ".txt\n";
                break;
            }
    }
    // These entries are given as hashes, so keyOf supplies a text for each.
    for (int64_t h : {936402489296LL, 166419LL, 748307LL, 1745655LL, 21324858786LL})
        data << keyOf(h) << " = 1.5\n";
    data.close();
    // Put in front although it is written after the weapon files, so that the plain pass starts
    // with the data file.
    set.files.insert(set.files.begin(), "vehicles/ground/groundman/fpsData.txt");
    std::ofstream xml(folder / "visloadouts.xml");
    xml << "<l>";
    for (int i = 0; i < 40; ++i)
        xml << "<visloadout id=\"l" << i << "\" arms=\"ukarmy\"><weapon>mp40</weapon><weapon>luger</weapon></visloadout>";
    xml << "</l>\n";
    set.files.push_back("vehicles/ground/groundman/visloadouts.xml");
    return set;
}

// Each iteration times the full load and then the plain reading of the same files with its own
// clock. The benchmark's reported time covers both halves together, so the comparison is in the
// counters.
void BM_FirstPersonLoadAgainstReadingItsLines(benchmark::State& state)
{
    const Set set = makeSet();
    // The directory and file mode must be set before the first load, since the listed paths are
    // relative.
    appDataDir = set.dir;
    fsSetMode(0);
    dbgSetCategories(DBG_ALL, false);
    double loadSeconds = 0, lineSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        fpLoadFPSAnimationSets();
        loadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        char line[256];
        for (const std::string& f : set.files) {
            const int64_t h = fsOpen(f.c_str());
            // The limit of 255 is one less than the buffer. A result of zero or less ends the
            // file.
            while (fsReadLine(h, line, 255) > 0)
                benchmark::DoNotOptimize(line);
            fsClose(h);
        }
        lineSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["load_ms"] = loadSeconds * 1000 / double(state.iterations());
    state.counters["lines_ms"] = lineSeconds * 1000 / double(state.iterations());
    // Both sums cover the same iterations, so the count cancels out: 0.4 s against 0.25 s gives
    // 1.6. The test avoids a division by zero.
    state.counters["vs_lines"] = lineSeconds > 0 ? loadSeconds / lineSeconds : 0;
    // The load read what it was given (mp40, identifier 2, is of kind 2).
    state.counters["mp40_kind"] = double(fpWeaponData(MP40)->weaponType);
    // Waits until after the last iteration, because every pass opens the files again.
    sfs::remove_all(set.dir);
}
// A fixed count spares the library its search for one, which would build the file tree anew on
// each try.
BENCHMARK(BM_FirstPersonLoadAgainstReadingItsLines)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BlendProbeAgainstFileSize(benchmark::State& state)
{
    const std::string dir = (sfs::temp_directory_path() / ("vy7_bench_blends_" + std::to_string(getpid()))).string();
    // The folder exists but stays empty, so the probes miss on the file and not on a missing
    // directory.
    sfs::create_directories(sfs::path(dir) / "tslData" / "TPS" / "blends");
    appDataDir = dir;
    fsSetMode(0);
    dbgSetCategories(DBG_ALL, false);
    // Built ahead of the loop so that composing them is not timed. 5 poses * 14 moves * 80 weapon
    // words * 14 points make 78,400 names; w below 15 picks a weapon type, and w = 17 picks the
    // short name of weapon 2.
    std::vector<std::string> names;
    for (int p = 0; p < 5; ++p)
        for (int m = 0; m < 14; ++m)
            for (int w = 0; w < 15 + 65; ++w)
                for (int pt = 0; pt < 14; ++pt)
                    names.push_back(std::string("TPS\\blends\\") + tslPoseWord(p) + "_" + tslMoveWord(m) + "_" +
                                    (w < 15 ? tslWeaponTypeWord(w) : fpWeaponShortName(w - 15)) + "_" +
                                    tslPointWord(pt) + ".txt");
    double probeSeconds = 0, sizeSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const std::string& n : names)
            benchmark::DoNotOptimize(tslLoadBlend(n.c_str(), 39, 1));
        probeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        for (const std::string& n : names)
            benchmark::DoNotOptimize(fsFileSize(("tslData\\" + n).c_str()));
        sizeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["names"] = double(names.size());
    state.counters["probe_ms"] = probeSeconds * 1000 / double(state.iterations());
    state.counters["size_ms"] = sizeSeconds * 1000 / double(state.iterations());
    state.counters["vs_size"] = sizeSeconds > 0 ? probeSeconds / sizeSeconds : 0;
    sfs::remove_all(dir);
}
// Three iterations already make 235,200 calls on each side.
BENCHMARK(BM_BlendProbeAgainstFileSize)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
