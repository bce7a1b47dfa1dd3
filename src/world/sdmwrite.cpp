/*
 * Turns one built terrain tile into the .sdm file the loader reads. sdmWriteFile rewrites the
 * tile's edit entries, groups its placed objects by model, and appends header, heights, normals,
 * textures, edits and objects to a byte buffer. writeStrat and writeTrees then add their sections
 * behind the length-counted part, and the whole buffer goes to disk at the end. Warnings, log and
 * folder come from the single SdmBuildState that the build's other code shares. The tile is
 * changed on the way: its edits, and the matrices and records of its placements, hold the written
 * values afterwards.
 */
#include "world/sdmbuild.h"

#include "app/pi.h"
#include "core/dbg.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace {

// Little-endian pieces of the file, assembled in memory and written in one go, so that a failed
// write never leaves a file the loader could mistake for a whole one.
struct Out {
    // An index into this buffer is also the offset in the finished file, which is what lets put32
    // patch the length field by position.
    std::vector<uint8_t> bytes;
    void raw(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void u8(uint8_t v) { bytes.push_back(v); }
    // Low byte first by shifting, whatever the host's order: 0x1234 is stored as 34 12.
    void u16(uint16_t v)
    {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    // Copies the bit pattern through memcpy, since reading a float through an integer pointer is
    // undefined in C++.
    void f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    // Overwrites four bytes that are already there and never grows the buffer, so at + 3 must lie
    // inside what has been appended.
    void put32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    }
};

void logLine(const std::string& text)
{
    if (std::ostream* log = sdmBuildState().log)
        *log << text << "\n";
}

// Offsets of the 64-byte name field of each record kind; waypoints have none.
constexpr int kNameOffset[SDM_STRAT_TABLES] = {20, 28, 23, 37, -1};
constexpr int kRecordSize[SDM_STRAT_TABLES] = {SDM_CP_SIZE, SDM_FACILITY_SIZE, SDM_BUILDING_SIZE, SDM_LINK_SIZE,
                                               SDM_WAYPOINT_SIZE};
constexpr const char* kKindName[SDM_STRAT_TABLES] = {"choke point", "facility", "building", "link", "waypoint"};

// The counts of all tables come first, then three zero words, then the records table by table in
// the same order. A repeated id is reported but its record is still written, so the counts stay
// true.
void writeStrat(Out& out, const SdmTile& tile)
{
    static const SdmStratSet empty;
    const SdmStratSet& set = tile.strat ? *tile.strat : empty;
    for (int k = 0; k < SDM_STRAT_TABLES; ++k)
        out.u16(uint16_t(set.records[k].size()));
    for (int i = 0; i < 3; ++i)
        out.u16(0);
    std::set<uint16_t> ids; // one id space for the whole file
    for (int k = 0; k < SDM_STRAT_TABLES; ++k) {
        for (const std::vector<uint8_t>& r : set.records[k]) {
            // Works on a copy forced to the fixed size of its kind: a short record is padded with
            // zeros, a long one cut. The file stores no record lengths, so one odd size would
            // shift everything behind it.
            std::vector<uint8_t> rec(r);
            rec.resize(size_t(kRecordSize[k]), 0);
            // The id is the first two bytes, low byte first: 05 01 reads as 261.
            const uint16_t id = uint16_t(rec[0] | rec[1] << 8);
            if (!ids.insert(id).second) {
                std::string name;
                // Reads at most 63 characters, so a name that fills its field without a terminator
                // still ends inside it.
                if (kNameOffset[k] >= 0)
                    name.assign(reinterpret_cast<const char*>(&rec[size_t(kNameOffset[k])]),
                                strnlen(reinterpret_cast<const char*>(&rec[size_t(kNameOffset[k])]), 63));
                std::ostringstream& w = sdmBuildState().stratWarnings;
                w << "Duplicate strat id for " << kKindName[k] << ": " << id;
                if (kNameOffset[k] >= 0)
                    w << "; name(" << name << ")";
                w << "; superCell(" << tile.supercellX << "," << tile.supercellY << ")\n";
                if (kNameOffset[k] >= 0)
                    dbgPrintf("Duplicate strat id for %s: %d; name(%s); superCell(%d.%d)", kKindName[k], id,
                              name.c_str(), tile.supercellX, tile.supercellY);
                else
                    dbgPrintf("Duplicate strat id for %s: %d; superCell(%d.%d)", kKindName[k], id, tile.supercellX,
                              tile.supercellY);
            }
            out.raw(rec.data(), rec.size());
        }
    }
}

// The packed position of a tree, or false when a field would overflow its bits.
bool packTree(const SdmTreeEntry& t, uint32_t* packed)
{
    // x and y are rounded to whole units, the height is cut to tenths. 1023.4 still fits as 1023
    // while 1023.5 becomes 1024 and is refused; the largest height is 409.5. The fields take 10,
    // 10 and 12 bits: x 3, y 5, height 12.5 packs as 3 << 22 | 5 << 12 | 125 = 12603517.
    const long x = long(t.x + 0.5f), y = long(t.y + 0.5f), h = long(t.height * 10.0f);
    if (x < 0 || x > 1023 || y < 0 || y > 1023 || h < 0 || h > 4095)
        return false;
    *packed = uint32_t(x) << 22 | uint32_t(y) << 12 | uint32_t(h);
    return true;
}

// Runs in two passes because the counts precede the trees in the file, and they must count the
// trees that packed, not those the tile lists.
void writeTrees(Out& out, const SdmTile& tile)
{
    std::vector<std::pair<uint8_t, uint32_t>> kept[SDM_TREE_GROUPS];
    // Entries are sorted by kind; the counts say how many of each.
    size_t at = 0;
    for (int kind = 0; kind < SDM_TREE_GROUPS; ++kind) {
        // The index runs on from kind to kind, and a dropped tree still uses up its place, so the
        // next kind starts at the right entry. The size check ends the walk if the counts promise
        // more trees than the list holds.
        for (int n = 0; n < tile.treeCounts[kind] && at < tile.trees.size(); ++n, ++at) {
            const SdmTreeEntry& t = tile.trees[at];
            uint32_t packed;
            if (!packTree(t, &packed)) {
                sdmBuildState().dtlWarnings << "Tree dropped: superCell(" << tile.supercellX << ","
                                            << tile.supercellY << ") cell " << t.cell << " offset (" << t.x << ", "
                                            << t.y << ") height " << t.height << " out of range\n";
                continue;
            }
            // The cell number runs y x 16 + x and goes into one byte with x in the low half: cell
            // 37 is x 5, y 2 and is stored as 0x25.
            const int cx = t.cell % 16, cy = t.cell / 16;
            kept[kind].emplace_back(uint8_t(cx | cy << 4), packed);
        }
    }
    for (int kind = 0; kind < SDM_TREE_GROUPS; ++kind)
        out.u16(uint16_t(kept[kind].size()));
    out.f32(tile.treeBase);
    // Five bytes a tree, cell first and then the packed position, in the same kind order as the
    // counts above.
    for (int kind = 0; kind < SDM_TREE_GROUPS; ++kind)
        for (const auto& [cell, packed] : kept[kind]) {
            out.u8(cell);
            out.u32(packed);
        }
}

} // namespace

// Constructed on the first call and shared by all callers, so warnings gathered by different steps
// end up in the same streams.
SdmBuildState& sdmBuildState()
{
    static SdmBuildState state;
    return state;
}

bool sdmWriteFile(SdmTile* tile)
{
    SdmBuildState& state = sdmBuildState();
    // The loader draws each cell from its edit entry; the tile's own list is not kept.
    tile->dtl.editCount = DTL_EDITS;
    // Whatever edits the tile was read with are replaced: bytes 0 and 1 get the entry's own index,
    // low byte first (259 gives 3, 1), byte 5 the tile's null texture, the rest zero.
    for (int i = 0; i < DTL_EDITS; ++i) {
        uint8_t* e = tile->dtl.edits[i];
        std::memset(e, 0, DTL_EDIT_SIZE);
        e[0] = uint8_t(i), e[1] = uint8_t(i >> 8);
        e[5] = uint8_t(tile->nullTexture);
    }

    // Ground objects first, then the others; within each, placements of one model together.
    std::multimap<const void*, SdmPlacement*> groups[2];
    // Supercells that fell back to the default tile share its name and therefore one output file,
    // so the objects of a single supercell must not get into it.
    if (tile->name.find("Default") == std::string::npos) {
        for (int cx = 0; cx < 16; ++cx)
            for (int cy = 0; cy < 16; ++cy) {
                const SdmCell& c = tile->cells[cx * 16 + cy];
                // The multimap key is the model's address. Placements of one model stay in the
                // order they were added, while the order of the models follows the addresses and
                // may change from run to run.
                if (c.ground)
                    groups[0].emplace(c.ground->model, c.ground);
                for (SdmPlacement* p : c.placements)
                    groups[1].emplace(p->model, p);
            }
    }
    const size_t objects = groups[0].size() + groups[1].size();
    if (objects > size_t(SDM_MAX_FILE_OBJECTS)) {
        std::ostringstream text;
        text << "Fatal error: superCell(" << tile->supercellX << "," << tile->supercellY
             << "): too many terrain objects: " << objects;
        logLine(text.str());
        logLine("MAX_TRNOBJ_OCTET has to be increased.");
        // Flushed before the abort, because the abort message sends the reader to the log for the
        // reason.
        if (state.log)
            state.log->flush();
        piAbort("", 0, "As described in terrainBuildLog.txt.");
    }

    Out out;
    // The header is 16 bytes: four words, four bytes copied from the tile's own header, and the
    // section length at offset 12.
    out.u16(SDM_FILE_MARKER);
    out.u16(SDM_TERRAIN_MARKER);
    out.u16(SDM_VERSION_1);
    out.u16(0); // the writer never codes points or normals
    out.raw(tile->dtl.header + 8, 4);
    out.u32(0); // section length, set below
    // The count fields for heights and normals are in bytes, not values: 100 heights are announced
    // as 200.
    out.u16(uint16_t(tile->dtl.heightCount * 2));
    for (int i = 0; i < tile->dtl.heightCount; ++i)
        out.u16(uint16_t(tile->dtl.heights[i]));
    out.u16(uint16_t(tile->dtl.normalCount * 2));
    for (int i = 0; i < tile->dtl.normalCount; ++i)
        out.u16(uint16_t(tile->dtl.normals[i]));
    int textures = tile->dtl.textureCount;
    if (textures > SDM_MAX_TEXTURES) {
        // A tile of 32 names plus the appended one: the loader takes 32.
        state.dtlWarnings << "Texture list of " << tile->name << " cut from " << textures << " to "
                          << SDM_MAX_TEXTURES << " names\n";
        textures = SDM_MAX_TEXTURES;
    }
    out.u16(uint16_t(textures));
    out.raw(tile->dtl.textures, size_t(textures) * DTL_NAME_SIZE);
    out.u16(DTL_EDITS);
    out.raw(tile->dtl.edits, sizeof tile->dtl.edits);
    out.u16(uint16_t(objects));
    for (auto& group : groups)
        for (auto& [model, p] : group) {
            (void)model;
            // The translation is made afresh from supercell origin plus local offset, added in
            // double precision so that a small offset keeps its digits next to a large origin. It
            // must be done before the matrix is copied into the first 64 bytes of the record.
            float* m = p->matrix;
            m[12] = float(double(float(p->supercellX) * SDM_SUPERCELL_SIZE) + double(p->local[0]));
            m[13] = float(double(float(p->supercellY) * SDM_SUPERCELL_SIZE) + double(p->local[1]));
            // The height stays as the placement passes left it: the loader places the
            // objects that keep their stored transform at this matrix.
            std::memcpy(p->record, m, 64);
            out.raw(p->record, SDM_OBJECT_SIZE);
        }
    // Must come before the strat and tree sections, which the length leaves out along with the 16
    // header bytes: a buffer of 5000 bytes here stores 4984.
    out.put32(12, uint32_t(out.bytes.size() - 16));
    writeStrat(out, *tile);
    writeTrees(out, *tile);

    const std::string path = state.workingFolder + "/Data/Terrain/" + tile->name + ".sdm";
    dbgPrintf("Write SDM file (%d): %s", state.builtFiles, path.c_str());
    // A failed removal is only logged, since a first build has no old file to remove.
    if (std::remove(path.c_str()) != 0)
        dbgPrintf("The SDM file: %s, Did Not Exist.", path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    if (!f) {
        dbgPrintf("Unable to open SDM file: %s for writing.", path.c_str());
        return false;
    }
    // Data may still sit in the stream's buffer after fwrite, so a full disk can show up as late
    // as fclose; the file counts as written when all three results are good. ferror has to be read
    // while the stream is still open.
    const bool wrote = std::fwrite(out.bytes.data(), 1, out.bytes.size(), f) == out.bytes.size();
    const int error = std::ferror(f);
    const bool closed = std::fclose(f) == 0;
    if (!wrote || error || !closed) {
        dbgPrintf("fwrite File Error (%d) - %d: %s", error, state.builtFiles, path.c_str());
        logLine("Write of " + path + " failed; the partial file is deleted.");
        std::remove(path.c_str());
        return false;
    }
    dbgPrintf("Completed - Write SDM file (%d)", state.builtFiles);
    return true;
}
