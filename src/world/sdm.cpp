/*
 * Builds SDM terrain files from the DTL tiles in the rawTerrain folder. sdmBuildMain finds the
 * working folder, opens the log, reads the terrain header and picks the tiles; sdmBuildSupercell
 * then loads each one with its eight neighbours, has sdmProcessTile fill the centre and writes it.
 * The steps share sdmBuildState, whose log pointer must be set before anything is written through
 * out() and is cleared again when the run ends.
 */
#include "world/sdm.h"

#include "app/appcheck.h"
#include "app/pi.h"
#include "core/appdirs.h"
#include "core/cmd.h"
#include "core/dbg.h"
#include "platform/plat_time.h"
#include "platform/plat_utf.h"
#include "platform/plat_window.h"
#include "world/sdmbuild.h"
#include "world/trn.h"
#include "world/trnldr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFrame = "========================================";

// Lives on the stack of sdmBuildMain; g_run points to it only during the run. counterAt is the log
// position where the running file count is rewritten.
struct Run {
    std::ofstream file;
    std::ostringstream lost; // stands in for a log that could not be opened
    std::streampos counterAt = 0;
};
Run* g_run = nullptr;

std::ostream& out()
{
    // Dereferences the log pointer unchecked, so it may be called only while sdmBuildMain has a
    // log set.
    return *sdmBuildState().log;
}

bool endsWithDtl(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string suffix = name.substr(name.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return suffix == ".dtl";
}

// The DTL file names of the folder, sorted so that a build runs the same on every file system.
std::vector<std::string> dtlFiles(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // Errors go to ec instead of throwing: a missing folder yields an empty list, which
    // sdmBuildMain reports as no DTL files.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && endsWithDtl(it->path().filename().string()))
            names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool readHeader(const fs::path& path, TrnRasterHeader* header)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    *header = TrnRasterHeader{};
    return trnldrParseRasterHeader(text.data(), text.size(), header) == 1;
}

// Keeps the window responsive; a quit is held back until the build ends.
void pumpMessages(bool* quit)
{
    PlatMsg m;
    while (platPeekMessage(&m, true)) {
        if (m.message == PLAT_WM_QUIT) {
            *quit = true;
            // The quit is only noted, not dispatched; sdmBuildMain posts it again once its state
            // has been reset.
            continue;
        }
        platDispatchMessage(m);
    }
}

} // namespace

// The corner is rounded away from zero and the spans are truncated. With ulxmap -1.0, 11 columns
// and xdim 0.1, x0 is -3.75 rounded to -4, the span 3.75 is cut to 3 and x1 is -1. ulymap gives
// the upper bound y1, and y0 is counted down from it.
SdmExtent sdmSupercellExtent(double ulxmap, double ulymap, int32_t ncols, int32_t nrows, double xdim, double ydim)
{
    auto away = [](double v) { return v < 0 ? std::floor(v) : std::ceil(v); };
    SdmExtent e;
    e.x0 = int32_t(away(ulxmap / 0.266667));
    e.y1 = int32_t(away(ulymap / 0.2133336));
    e.x1 = e.x0 + int32_t(std::trunc((ncols - 1) * xdim / 0.266667));
    e.y0 = e.y1 - int32_t(std::trunc((nrows - 1) * ydim / 0.2133336));
    return e;
}

// Reads two hexadecimal numbers split by an underscore, each wrapped to a signed 16-bit value:
// "FFFE_0003.dtl" is x -2, y 3. Digits stop at the first other character, and without an
// underscore y is 0. A "Default" name gets -32768 for both.
void sdmTileOfFileName(const std::string& name, int32_t* x, int32_t* y)
{
    if (name.find("Default") != std::string::npos) {
        *x = *y = -32768;
        return;
    }
    auto hex = [](const char* p) {
        uint32_t v = 0;
        for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p)
            v = v * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : std::tolower(*p) - 'a' + 10);
        return int32_t(int16_t(uint16_t(v)));
    };
    const size_t bar = name.find('_');
    *x = hex(name.c_str());
    *y = bar == std::string::npos ? 0 : hex(name.c_str() + bar + 1);
}

namespace {

// Rotation about the vertical axis by degrees, then translation (row vectors).
void placeMatrix(float degrees, float x, float y, float z, float m[16])
{
    const double r = degrees * 3.14159265358979323846 / 180.0;
    const float c = float(std::cos(r)), sn = float(std::sin(r));
    // Translation sits in the last row; a positive angle turns the x axis towards y.
    const float v[16] = {c, sn, 0, 0, -sn, c, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    std::memcpy(m, v, sizeof v);
}

// Name of a ground texture without its ".bmp" ending. An index outside the tile's table gives an
// empty string, which callers take as nothing to place.
std::string groundName(const SdmTile& tile, int index)
{
    if (index < 0 || index >= tile.dtl.textureCount)
        return std::string();
    // The length is bounded because a name may fill its whole field with no terminating zero.
    std::string name(tile.dtl.textures[index], strnlen(tile.dtl.textures[index], DTL_NAME_SIZE));
    const size_t bmp = name.find(".bmp");
    return bmp == std::string::npos ? name : name.substr(0, bmp);
}

} // namespace

// Fills a tile with placements in a fixed order: edited ground, the file's own objects, fallback
// ground, then the conforming, cell object and tree passes. Default tiles are left without any.
void sdmProcessTile(SdmTile* tile)
{
    if (tile->name.find("Default") != std::string::npos)
        return;
    float m[16];
    auto centre = [&](int cx, int cy, float degrees) {
        placeMatrix(degrees, (float(cx) + 0.5f) * SDM_CELL_SIZE + tile->origin[0],
                    (float(cy) + 0.5f) * SDM_CELL_SIZE + tile->origin[1], tile->origin[2], m);
    };
    // Without a full set of edits the cells can't be read as ground, so each of the 256 gets
    // "null1" and the later passes are skipped.
    if (tile->dtl.editCount != DTL_EDITS) {
        for (int cx = 0; cx < 16; ++cx)
            for (int cy = 0; cy < 16; ++cy) {
                centre(cx, cy, 0.0f);
                sdmAddPlacement(tile, "null1", m, 0);
            }
        return;
    }
    for (int cx = 0; cx < 16; ++cx)
        for (int cy = 0; cy < 16; ++cy) {
            const uint8_t* e = tile->cells[cx * 16 + cy].edit;
            if (e[5] == tile->nullTexture)
                continue;
            // Doubling turns the stored value into 45-degree steps, so ground turns in quarters: 3
            // gives code 6 and -270 degrees, 9 gives code 18, which wraps to 2 and -90. The
            // placement receives the unwrapped code.
            const int code = 2 * e[6];
            centre(cx, cy, -float(code % 16) * 45.0f);
            const std::string name = groundName(*tile, e[5]);
            if (!name.empty())
                sdmAddPlacement(tile, name.c_str(), m, uint8_t(code));
        }
    for (int i = 0; i < tile->dtl.objectCount; ++i) {
        const DtlObject& o = tile->dtl.objects[i];
        // Object rotation is already in 45-degree steps and isn't doubled: 3 means -135 degrees.
        placeMatrix(-float(o.rotation % 16) * 45.0f, o.x, o.y, o.z, m);
        sdmAddPlacement(tile, o.model, m, o.rotation);
    }
    // Must follow both loops above: only cells whose ground is still unset get the tile's first
    // texture, unrotated.
    const std::string fallback = groundName(*tile, 0);
    for (int cx = 0; cx < 16; ++cx)
        for (int cy = 0; cy < 16; ++cy)
            if (!tile->cells[cx * 16 + cy].ground && !fallback.empty()) {
                centre(cx, cy, 0.0f);
                sdmAddPlacement(tile, fallback.c_str(), m, 0);
            }
    sdmConformTileObjects(tile);
    sdmPlaceCellObjects(tile, 0);
    sdmPlaceCellObjects(tile, 1);
    sdmScatterTrees(tile);
}

// Builds one SDM file. The build world exists only for this call, and the tiles are freed before
// it is destroyed.
void sdmBuildSupercell(int32_t x, int32_t y)
{
    sdmCreateBuildWorld();
    SdmTile* tiles[9];
    for (int i = 0; i < 9; ++i) {
        const int dx = i % 3 - 1, dy = i / 3 - 1;
        const float offset[3] = {float(dx) * SDM_SUPERCELL_SIZE, float(dy) * SDM_SUPERCELL_SIZE, 0.0f};
        // Tiles are read row by row but stored column by column: i = 1 (dx 0, dy -1) goes to slot
        // 3. The tile being built lands in slot 4 with a zero offset; the neighbours are shifted
        // by whole supercells around it.
        tiles[(dx + 1) * 3 + (dy + 1)] = sdmReadDtlTile(x + dx, y + dy, offset);
    }
    sdmProcessTile(tiles[4]);
    SdmBuildState& s = sdmBuildState();
    const bool written = sdmWriteFile(tiles[4]);
    for (SdmTile* t : tiles)
        sdmFreeDtlTile(t);
    sdmDestroyBuildWorld();
    if (!written)
        return; // not counted; the writer logged why
    ++s.builtFiles;
    if (g_run && g_run->file.is_open())
        g_run->file.seekp(g_run->counterAt);
    out() << "\n";
    out().flush();
    out() << "SDM Files Built: " << s.builtFiles;
}

// With all non-zero, builds the listed tiles that lie inside the header's extent, plus Default
// ones; otherwise just the supercell at x, y. It returns before touching the build state when no
// valid working folder is found.
void sdmBuildMain(int all, int x, int y)
{
    SdmBuildState& s = sdmBuildState();
    std::error_code ec;
    const fs::path saved = fs::current_path(ec);
    std::string program;
    appGetProgramFolder(program);
    std::string dataPath;
    platUtf16ToUtf8(cmdDataDir, dataPath);
    std::replace(dataPath.begin(), dataPath.end(), '\\', '/');
    std::string working;
    if (!dataPath.empty()) {
        // The working folder is the parent of the data folder, accepted only if it holds
        // Data/rivizOri.csv.
        const fs::path parent = fs::weakly_canonical(fs::absolute(fs::path(dataPath) / "..", ec), ec);
        if (!ec && fs::is_regular_file(parent / "Data" / "rivizOri.csv", ec))
            working = parent.string();
    }
    if (working.empty()) {
        dbgPrintf("BuildTerrain, vy7mods Working Directory - Is Not Valid !!!    Aborting SDM build    <<<<<<<<<<<<<<<");
        return;
    }
    dbgPrintf("vy7mods Working Directory: %s - Is Valid.\n", working.c_str());

    Run run;
    g_run = &run;
    s.workingFolder = working;
    fs::create_directories(fs::path(working) / "Data" / "Terrain", ec);
    const fs::path logPath = fs::path(working) / "sdmBuildLog.txt";
    run.file.open(logPath, std::ios::out | std::ios::trunc);
    if (!run.file) {
        dbgPrintf("SDM Build files Log: Open %s  -  Failed.", logPath.string().c_str());
        // Writing to memory keeps out() usable, so the build goes on without a log file.
        s.log = &run.lost;
    } else {
        s.log = &run.file;
    }
    // The warning streams get the same two-decimal format as the log.
    for (std::ostream* o : {s.log, static_cast<std::ostream*>(&s.dtlWarnings), static_cast<std::ostream*>(&s.stratWarnings)})
        *o << std::fixed << std::setprecision(2);

    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    const AppBuildInfo& v = appBuildInfo;
    out() << "\nBuilding SDM files.  [" << stamp << "].\n"
          << "Client Version: " << (v.version ? v.version : "") << "(" << (v.platform ? v.platform : "")
          << "). Commit (code-data): " << (v.commitA ? v.commitA : "") << "-" << (v.commitB ? v.commitB : "") << ".\n\n"
          << kFrame << "\n========= Setup Working Paths ==========\n" << kFrame << "\n";

    char terrain[96] = {};
    trnGetTerrainName(terrain);
    const fs::path header = fs::path(working) / "rawTerrain" / (std::string(terrain) + ".hdr");
    const std::string pattern = working + "/rawTerrain/*.dtl";
    const std::vector<std::string> files = dtlFiles(fs::path(working) / "rawTerrain");
    // A monotonic clock, so that changing the system time during a long build can't distort the
    // elapsed time.
    const uint64_t startMs = platMonotonicMs();
    out() << "\nPath to the VY7.exe        : " << program << "\nSaved Working Directory    : " << saved.string()
          << "\nCommandline vy7mods Path   : " << dataPath << "\nvy7mods Working Directory  : " << working
          << "\ndataPath                   : Data\\\ndtlCpfDir                  : rawTerrain\\"
          << "\nsdmDir                     : Terrain\\\nheaderFileName             : " << header.string()
          << "\nsearchPattern              : " << pattern << "\n\n\nLoading Terrain Header . . .";
    TrnRasterHeader h;
    if (!readHeader(header, &h)) {
        out() << " . . . failed!\n";
        // Flushed first so that the failure is in the log file before the abort.
        out().flush();
        piAbort("", 0, "As described in terrainBuildLog.txt.");
    }
    out() << " . . . done.\n";
    const SdmExtent e = sdmSupercellExtent(h.ulxmap, h.ulymap, h.ncols, h.nrows, h.xdim, h.ydim);

    bool quit = false;
    if (files.empty()) {
        out() << "Unable to load DTL files at rawTerrain\\! Merging process skipped.";
    } else {
        sdmLoadStratData();
        // Taken after the strat data is loaded, so that rewriting the counter leaves everything
        // logged up to here intact.
        if (run.file.is_open())
            run.counterAt = run.file.tellp();
        if (all) {
            for (const std::string& name : files) {
                int32_t tx, ty;
                sdmTileOfFileName(name, &tx, &ty);
                // Default tiles need their own test, as their -32768 coordinates would normally
                // fall outside the extent.
                if (name.find("Default") != std::string::npos
                    || (e.x0 <= tx && tx <= e.x1 && e.y0 <= ty && ty <= e.y1))
                    sdmBuildSupercell(tx, ty);
                // Pumped after every file, including skipped ones, so that the window answers
                // between builds.
                pumpMessages(&quit);
            }
        } else {
            // Wraps to 16 bits just as file names do, so 65534 and -2 select the same supercell.
            sdmBuildSupercell(int16_t(x), int16_t(y));
        }
        sdmFreeStratData();
    }
    // Written while the log is still set, and also when there were no DTL files.
    sdmWriteReport(startMs);
    s.modelStats.clear();
    s.log = nullptr;
    // run ends with this function, so the global pointer must not outlive it.
    g_run = nullptr;
    if (quit)
        platPostQuitMessage(0);
}
