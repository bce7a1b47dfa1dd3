// The loader's reader of supercell files and of the terrain raster header.
#include "app/sdm.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "net/trnstates.h"
#include "vegetation/atf.h"
#include "vegetation/atf_forest.h"
#include "world/trn.h"
#include "world/trnldr.h"
#include "world/trnstrat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The file being read: a file-layer handle or bytes in memory. Main thread only.
struct Source {
    // Negative means that no file is open; the result of a failed fsOpen is kept here in the same
    // form.
    int64_t handle = -1;
    const uint8_t* data = nullptr;
    // size is the whole length and pos counts the bytes handed out so far. readSource moves pos
    // for both kinds of source, so bytesLeft works for either.
    size_t size = 0, pos = 0;
};
Source g_src;

// The callback given to the sdm readers. It returns the number of bytes delivered, which may be
// fewer than asked for, and 0 at the end or on failure. The first argument is ignored because the
// source is g_src, so callers pass 0.
int readSource(int, void* dst, int n)
{
    if (n <= 0)
        return 0;
    // Bytes in memory win over the handle, so a memory source must have a non-null pointer even
    // when it is empty.
    if (g_src.data) {
        // Clips to what is left: with 10 bytes remaining, a request for 16 delivers 10 and the
        // next request delivers 0.
        const size_t take = std::min(size_t(n), g_src.size - g_src.pos);
        memcpy(dst, g_src.data + g_src.pos, take);
        g_src.pos += take;
        return int(take);
    }
    const int64_t got = fsRead(g_src.handle, dst, uint64_t(n));
    // A read error and the end of the file look the same to the sdm readers: no bytes.
    if (got <= 0)
        return 0;
    g_src.pos += size_t(got);
    return int(got);
}

// The comparison keeps the unsigned subtraction from wrapping. pos can pass size when the file
// layer gave no usable length and size was set to 0.
size_t bytesLeft() { return g_src.size > g_src.pos ? g_src.size - g_src.pos : 0; }

// Indexed by the tree group of the file's tree header; the value is the kind handed to
// atfAddTreeInstance.
constexpr int kTreeKinds[SDM_TREE_GROUPS] = {9, 10, 11, 18, 19, 20};
// Shares its index with kStratNames and with the fields array in readSections. The tables also
// follow one another in the file in this order, so the three lists must change together.
constexpr int kStratSizes[SDM_STRAT_TABLES] = {SDM_CP_SIZE, SDM_FACILITY_SIZE, SDM_BUILDING_SIZE, SDM_LINK_SIZE,
                                               SDM_WAYPOINT_SIZE};
const char* const kStratNames[SDM_STRAT_TABLES] = {"CPs", "Facilities", "Buildings", "Links", "Waypoints"};

// Adds one record after those already counted. It does not test the bound, so the caller must
// leave room in objects.
void appendCloud(SupercellSlot* s, const char* model)
{
    TrnObjectRecord& r = s->objects[s->objectCount++];
    // The place may still hold a record of an earlier file, so everything is reset before the few
    // fields are set.
    r = TrnObjectRecord{};
    snprintf(r.model, sizeof r.model, "%s", model);
    // The middle of the supercell: index 3 gives 3.5 * 12800 = 44800, and index -1 gives -6400.
    r.x = float((s->supercellX + 0.5) * 12800.0);
    r.y = float((s->supercellY + 0.5) * 12800.0);
    // Exempts the record from the horizon test in nextObjectInRange.
    r.flags = TRN_OBJ_ALWAYS_LOAD;
}

void clearLoaded(SupercellSlot* s)
{
    // Walks the whole array and not just objectCount, because records past the present count may
    // carry the mark from an earlier file.
    for (int i = 0; i < TRN_MAX_OBJECTS; ++i)
        s->objects[i].flags &= ~TRN_OBJ_LOADED;
}

// Allocates what the slot lacks and keeps it for later files. If one allocation fails, the others
// stay in the slot and the next call tries again for the missing one.
bool ensureStorage(SupercellSlot* s)
{
    if (!s->objects)
        s->objects = static_cast<TrnObjectRecord*>(calloc(TRN_MAX_OBJECTS, sizeof(TrnObjectRecord)));
    if (!s->objectNames)
        s->objectNames = static_cast<const char**>(calloc(TRN_MAX_OBJECTS, sizeof(const char*)));
    if (!s->nameBlock) {
        s->nameBlock = static_cast<char*>(calloc(TRN_MAX_TEXTURES, SDM_NAME_SIZE));
        // The names are fixed-size fields of one block, so textureNames[2] points 2 *
        // SDM_NAME_SIZE bytes into it. Reading a new file into nameBlock changes the names without
        // touching these pointers.
        for (int t = 0; t < TRN_MAX_TEXTURES; ++t)
            s->textureNames[t] = s->nameBlock ? s->nameBlock + t * SDM_NAME_SIZE : nullptr;
    }
    return s->objects && s->objectNames && s->nameBlock;
}

// A grid section into out; false after logging its failure.
bool readGrid(SupercellSlot* s, bool coded, int16_t* out, int16_t* count, const char* path, const char* excess,
              const char* shortText)
{
    int n = 0;
    // On success the count goes to the caller; on either failure *count keeps its old value. The
    // two format strings take different arguments: excess gets the path and the count, shortText
    // gets the extension.
    const int r = sdmReadGrid(0, readSource, coded, out, &n);
    if (r == SDM_EXCESS) {
        dbgPrintf(excess, path, n);
        return false;
    }
    if (r == SDM_SHORT) {
        dbgPrintf(shortText, ".sdm");
        return false;
    }
    (void)s;
    *count = int16_t(n);
    return true;
}

// Steps 4 to 12 of a file open in g_src; 1 when the whole file was read.
int readSections(SupercellSlot* s, const char* path)
{
    SdmHeader header;
    // The sections are read strictly in file order, each starting where the last one stopped, so
    // no read below can be moved or skipped.
    if (sdmReadFileHeader(0, readSource, &header) != SDM_OK) {
        dbgPrintf("Unable to read the DTL file header");
        return 0;
    }
    // The first check that fails supplies the message, so a file with a wrong marker is not also
    // reported for its version.
    const char* bad = header.fileMarker != SDM_FILE_MARKER       ? "DTL file does not have a valid file marker"
                      : header.terrainMarker != SDM_TERRAIN_MARKER ? "DTL file does not have a valid terrain marker"
                      : header.version != SDM_VERSION_1            ? "DTL file has an invalid version"
                                                                   : nullptr;
    if (bad) {
        dbgPrintf("%s", bad);
        dbgPrintf("Unable to read the %s file header", ".sdm");
        return 0;
    }
    s->headerValue = header.value0;
    // Must come before stratBlock and the tables are assigned again below, or the old ones would
    // leak. It follows the header checks, so a rejected header leaves the previous tables in
    // place.
    trnldrFreeStrat(s);

    // Bit 0 of the header flags tells whether the points are coded; bit 1 does the same for the
    // normals.
    if (!readGrid(s, header.flags & 1, s->points, &s->pointCount, path, "DTL file %s has excess data at ptcnt (%d)",
                  "Unable to read the %s file point data"))
        return 0;
    if (!readGrid(s, header.flags & 2, reinterpret_cast<int16_t*>(s->normals), &s->normalCount, path,
                  "DTL file %s has excess normal data at nmcnt (%d)", "Unable to read the %s file normal data"))
        return 0;

    int count = 0;
    int r = sdmReadEntries(0, readSource, SDM_NAME_SIZE, TRN_MAX_TEXTURES, s->nameBlock, &count);
    if (r == SDM_EXCESS) {
        dbgPrintf("DTL file %s has excess data at tricnt (%d)", path, count);
        return 0;
    }
    if (r == SDM_SHORT) {
        dbgPrintf("Unable to read the %s file texture names", ".sdm");
        return 0;
    }
    for (int t = 0; t < count; ++t)
        s->nameBlock[t * SDM_NAME_SIZE + SDM_NAME_SIZE - 1] = 0; // a full field still ends inside it
    s->textureCount = int16_t(count);

    uint8_t edits[TRN_MAX_EDITS * SDM_EDIT_SIZE];
    r = sdmReadEntries(0, readSource, SDM_EDIT_SIZE, TRN_MAX_EDITS, edits, &count);
    if (r == SDM_EXCESS) {
        dbgPrintf("DTL file %s has excess data at trindx (%d, max is %d)", path, count, TRN_MAX_EDITS);
        return 0;
    }
    if (r == SDM_SHORT) {
        dbgPrintf("Unable to read the %s file edit list", ".sdm");
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = edits + i * SDM_EDIT_SIZE;
        // The two words are put together byte by byte, low byte first, so alignment and the
        // machine's byte order don't matter: bytes 34 12 (hex) give 0x1234.
        s->edits[i] = {uint16_t(p[0] | (p[1] << 8)), uint16_t(p[2] | (p[3] << 8)), p[4], p[5], p[6], p[7]};
    }
    s->editCount = int16_t(count);

    r = sdmReadObjects(0, readSource, SDM_MAX_FILE_OBJECTS, s->objects, &count);
    if (r == SDM_EXCESS) {
        dbgPrintf("DTL file %s has excess data at tobndx (%d)", path, count);
        return 0;
    }
    if (r == SDM_SHORT) {
        dbgPrintf("Unable to read the %s file object list", ".sdm");
        return 0;
    }
    // Set before the clouds are added, since appendCloud writes at objectCount. A file with 5
    // objects gets its clouds at 5 and 6 and ends with a count of 7.
    s->objectCount = int16_t(count);
    appendCloud(s, "cloud01");
    appendCloud(s, "raincloud01");
    // Nothing has been loaded from these records yet, whatever the flags just read may say.
    clearLoaded(s);

    STRT_DTL_HEADER stratHeader;
    if (sdmReadStratHeader(0, readSource, &stratHeader) != SDM_OK) {
        dbgPrintf("Unable to read the %s file strat header", ".sdm");
        return 0;
    }
    const uint16_t fields[SDM_STRAT_TABLES] = {stratHeader.numCPs, stratHeader.numFacilities, stratHeader.numBuildings,
                                               stratHeader.numLinks, stratHeader.numWaypoints};
    size_t total = 0;
    for (int k = 0; k < SDM_STRAT_TABLES; ++k) {
        const size_t bytes = size_t(fields[k]) * size_t(kStratSizes[k]);
        // Nothing is read inside this loop, so bytesLeft stays fixed while total grows. With 100
        // bytes left, tables of 60 and 50 bytes fail at the second, where the sum reaches 110.
        if (total + bytes > bytesLeft()) {
            // Announced records the file doesn't hold: fail as the short read would, allocating nothing.
            dbgPrintf("Unable to read the %s file strat %s", ".sdm", kStratNames[k]);
            return 0;
        }
        total += bytes;
    }
    // One block holds the tables back to back and is their single owner. Asking for at least one
    // byte makes a null result mean that memory ran out, not that the tables are empty.
    s->stratBlock = static_cast<uint8_t*>(calloc(1, total ? total : 1));
    if (!s->stratBlock)
        return 0;
    uint8_t* parts[SDM_STRAT_TABLES];
    uint8_t* at = s->stratBlock;
    for (int k = 0; k < SDM_STRAT_TABLES; ++k) {
        parts[k] = at;
        at += size_t(fields[k]) * size_t(kStratSizes[k]);
        s->stratCounts[k] = fields[k];
    }
    // These point into stratBlock and must not be freed on their own. The CP table starts the
    // block and gets no pointer of its own.
    s->stratFacilities = parts[SDM_FACILITIES];
    s->stratBuildings = parts[SDM_BUILDINGS];
    s->stratLinks = parts[SDM_LINKS];
    s->stratWaypoints = parts[SDM_WAYPOINTS];
    for (int k = 0; k < SDM_STRAT_TABLES; ++k) {
        if (fields[k] == 0)
            continue;
        if (sdmReadBytes(0, readSource, parts[k], fields[k] * kStratSizes[k]) != SDM_OK) {
            dbgPrintf("Unable to read the %s file strat %s", ".sdm", kStratNames[k]);
            return 0;
        }
        // By the time the facilities are in, the CPs before them are too, so the table can use
        // both. Without facilities the loop skips that step, and the table is made right after the
        // CPs instead, so it is created at most once.
        if (k == SDM_FACILITIES || (k == SDM_CONTROL_POINTS && fields[SDM_FACILITIES] == 0)) {
            // CPs alone make a table too, so their buildings can be linked.
            s->facilityTable = stratFacilityTableCreate(parts[SDM_FACILITIES], fields[SDM_FACILITIES],
                                                        parts[SDM_CONTROL_POINTS], fields[SDM_CONTROL_POINTS]);
        }
        // Buildings follow CPs and facilities in the file, so the table they are linked against
        // exists by now if there was anything to put in it.
        if (k == SDM_BUILDINGS)
            s->buildingLinks = cpfLinkBuildings(s->facilityTable, parts[k], fields[k], &s->buildings,
                                                &s->buildingCount, nullptr);
    }

    uint16_t trees[SDM_TREE_GROUPS];
    float base = 0;
    // Trees are optional: a file that ends before this header still counts as fully read.
    if (sdmReadTreeHeader(0, readSource, trees, &base) == SDM_OK) {
        bool end = false;
        for (int g = 0; g < SDM_TREE_GROUPS && !end; ++g) {
            for (int i = 0; i < trees[g]; ++i) {
                uint8_t cell;
                uint32_t packed;
                if (sdmReadTree(0, readSource, &cell, &packed) != SDM_OK) {
                    end = true; // trees stop at the end of the file
                    break;
                }
                double p[3];
                sdmTreePosition(s->supercellX, s->supercellY, cell, packed, base, p);
                atfAddTreeInstance(nullptr, kTreeKinds[g], s->forest, p, 1);
            }
        }
        dbgPrintf("Supercell %4x-%4x filed %d trees", unsigned(uint16_t(s->supercellX)),
                  unsigned(uint16_t(s->supercellY)), s->forest ? s->forest->treeCount() : 0);
    }
    trnInitBuildingStates(s);
    // trnFindLoadedSupercell gives out a slot only when this is set, so it comes after the tables
    // and building states are ready.
    s->stratLoaded = 1;
    return 1;
}

// Finds the slot's number for the log; -1 if the record is not one of the grid's.
int slotIndexOf(const SupercellSlot* s)
{
    for (int i = 0; i < TRN_SLOT_COUNT; ++i)
        if (trnGetSlot(i) == s)
            return i;
    return -1;
}

// Steps 1 and 13 around the sections.
int loadWith(SupercellSlot* s, const char* path, bool opened)
{
    int result = 0;
    if (opened) {
        dbgPrintf("Loading supercell %d file %s", slotIndexOf(s), path);
        result = readSections(s, path);
    }
    dbgPrintf("SuperCell %4x-%4x loaded", unsigned(uint16_t(s->supercellX)), unsigned(uint16_t(s->supercellY)));
    // Set whether or not the sections could be read, so it does not tell success; the return value
    // does.
    s->flags |= TRN_SLOT_FILE_READ;
    s->fansX = s->fansY = 16;
    return result;
}

// Needs ensureStorage first, because clearLoaded writes to objects.
void startFile(SupercellSlot* s)
{
    dbgPrintf("Loading DTL for SC %d, %d", s->supercellX, s->supercellY);
    // Whether the textures are automatic is the file's own: a cell that fell back to the default
    // file before must apply the next file's edits.
    s->flags &= ~(TRN_SLOT_OUTER | TRN_SLOT_DEFAULT_FILE | TRN_SLOT_AUTO_TEXTURES);
    clearLoaded(s);
}

} // namespace

int trnldrLoadSupercellFile(SupercellSlot* slot)
{
    if (!slot || !ensureStorage(slot))
        return 0;
    startFile(slot);
    char path[64];
    // The casts keep negative indices to four digits: supercell (-1, 3) gives
    // Terrain\ffff_0003.sdm.
    snprintf(path, sizeof path, "Terrain\\%04x_%04x.sdm", unsigned(uint16_t(slot->supercellX)),
             unsigned(uint16_t(slot->supercellY)));
    g_src = Source{};
    g_src.handle = fsOpen(path, true);
    if (g_src.handle < 0) {
        dbgPrintf("Unable to open %s file (%s)", ".sdm", path);
        // path is overwritten so that the size query and the messages below name the file that was
        // really opened.
        snprintf(path, sizeof path, "Terrain\\default.sdm");
        g_src.handle = fsOpen(path, true);
        slot->flags |= TRN_SLOT_DEFAULT_FILE;
        if (g_src.handle < 0)
            dbgPrintf("Failed to open %s", path);
    }
    const bool opened = g_src.handle >= 0;
    if (opened) {
        const int64_t size = fsFileSize(path);
        // A length that can't be had becomes 0. bytesLeft then gives 0, and a file that announces
        // any strat records is refused.
        g_src.size = size > 0 ? size_t(size) : 0;
    }
    // Called even when neither file opened, because the slot's flags and fan counts are set there
    // too.
    const int result = loadWith(slot, path, opened);
    if (opened)
        fsClose(g_src.handle);
    g_src = Source{};
    return result;
}

// Same reading as trnldrLoadSupercellFile, but from the caller's bytes, which must stay valid
// during the call. path appears only in messages.
int trnldrReadSupercellData(SupercellSlot* slot, const uint8_t* data, size_t size, const char* path)
{
    if (!slot || !ensureStorage(slot))
        return 0;
    startFile(slot);
    g_src = Source{};
    g_src.data = data;
    g_src.size = size;
    static const uint8_t kEmpty = 0;
    // Null data is read as an empty file. Without a pointer here, readSource would turn to the
    // file handle instead.
    if (!g_src.data)
        g_src.data = &kEmpty, g_src.size = 0;
    const int result = loadWith(slot, path, true);
    g_src = Source{};
    return result;
}

// ---------------------------------------------------------------- raster header

namespace {
// Returns the value after the key and any blanks, or null if the line does not start with the key:
// "NROWS   1201" gives "1201". A key without a value gives an empty string, not null. The match is
// by prefix and case, so a new key must not be the beginning of another one.
const char* afterKey(const char* line, const char* key)
{
    const size_t n = strlen(key);
    if (strncmp(line, key, n) != 0)
        return nullptr;
    line += n;
    while (*line == ' ' || *line == '\t')
        ++line;
    return line;
}

// Stores the value of a known key and ignores other lines. If a key occurs twice, the later line
// wins.
void parseLine(const char* line, TrnRasterHeader* h)
{
    const char* v;
    if ((v = afterKey(line, "BYTEORDER"))) {
        h->byteOrder = *v;
        return;
    }
    if ((v = afterKey(line, "LAYOUT"))) {
        // Stops one short of the field's size to leave room for the terminator; a longer value is
        // cut.
        size_t n = 0;
        while (n + 1 < sizeof h->layout && v[n])
            h->layout[n] = v[n], ++n;
        h->layout[n] = 0;
        return;
    }
    struct IntKey {
        const char* key;
        int32_t TrnRasterHeader::*field;
    };
    static const IntKey ints[] = {
        {"NROWS", &TrnRasterHeader::nrows},
        {"NCOLS", &TrnRasterHeader::ncols},
        {"NBANDS", &TrnRasterHeader::nbands},
        {"NBITS", &TrnRasterHeader::nbits},
        {"BANDROWBYTES", &TrnRasterHeader::bandRowBytes},
        {"TOTALROWBYTES", &TrnRasterHeader::totalRowBytes},
        {"BANDGAPBYTES", &TrnRasterHeader::bandGapBytes},
        {"NODATA", &TrnRasterHeader::nodata},
    };
    // The tables pair each key with a member pointer, so a further numeric key needs just one more
    // row.
    for (const IntKey& k : ints) {
        if ((v = afterKey(line, k.key))) {
            // A value without digits gives 0, as strtol does.
            h->*k.field = int32_t(strtol(v, nullptr, 10));
            return;
        }
    }
    struct DoubleKey {
        const char* key;
        double TrnRasterHeader::*field;
    };
    static const DoubleKey doubles[] = {
        {"ULXMAP", &TrnRasterHeader::ulxmap},
        {"ULYMAP", &TrnRasterHeader::ulymap},
        {"XDIM", &TrnRasterHeader::xdim},
        {"YDIM", &TrnRasterHeader::ydim},
    };
    for (const DoubleKey& k : doubles) {
        if ((v = afterKey(line, k.key))) {
            h->*k.field = strtod(v, nullptr);
            return;
        }
    }
}
} // namespace

// The text need not end in a zero byte, since size bounds it. Fields whose key is absent keep
// their defaults.
int trnldrParseRasterHeader(const char* text, size_t size, TrnRasterHeader* header)
{
    *header = TrnRasterHeader{};
    char line[257];
    size_t i = 0;
    while (i < size) {
        size_t n = 0;
        while (i < size && text[i] != '\n' && text[i] != '\r') {
            // Keeps up to 256 characters and consumes the rest of the line unseen. Zero bytes are
            // dropped because they would end the string early.
            if (n < 256 && text[i] != 0)
                line[n++] = text[i];
            ++i;
        }
        line[n] = 0;
        // Takes CR, LF or CR LF as one line end. An empty line reaches parseLine but matches no
        // key.
        if (i < size && text[i] == '\r')
            ++i;
        if (i < size && text[i] == '\n')
            ++i;
        parseLine(line, header);
    }
    return 1;
}

// Success means that the file could be loaded, not that any key was found in it.
int trnldrReadRasterHeader(const char* path, TrnRasterHeader* header)
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!fsLoadFile(path, &data, &size)) {
        dbgPrintf("Unable to open raster header %s", path);
        return 0;
    }
    trnldrParseRasterHeader(reinterpret_cast<const char*>(data), size, header);
    free(data);
    return 1;
}
