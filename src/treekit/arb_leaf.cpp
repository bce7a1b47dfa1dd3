/*
 * Reads and writes the leaf section of a tree file as a stream of integer tokens, each followed by
 * its value, and allocates the tables that leaf geometry later works on. Parse loops until the
 * closing token and hands each leaf map to a nested loop of the same form; Save writes the same
 * tokens back. BuildTables runs separately, once the group and level counts are set, and replaces
 * whatever tables an earlier call left.
 */
#include "treekit/arb_leaf.h"

#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arb_random.h"
#include "treekit/arbora.h"

namespace {

// The list markers 1006, 1007 and 1010 sit where the writer puts them; they are not checked.
constexpr int32_t kMarkerBytes = 4;

// Starts just after a map's opening marker and consumes its closing 1008. Tokens may come in
// whatever order; a field whose token is absent keeps its default from the struct.
void ParseMap(CTreeFileAccess& file, SArbLeafMap& map)
{
    for (int32_t token = file.ReadInt(); token != 1008; token = file.ReadInt()) {
        switch (token) {
        case 4000: map.m_bAlternate = file.ReadBool(); break;
        case 4001: file.ReadVector3(map.m_afColor); break;
        case 4002: map.m_fColorVariance = file.ReadFloat(); break;
        case 4003: {
            ArbString path;
            file.ReadString(path);
            // Only the file name is kept, whichever slash the path uses: "maps/oak.tga" becomes
            // "oak.tga".
            const size_t slash = path.find_last_of("/\\");
            map.m_strTexture = slash == ArbString::npos ? path : path.substr(slash + 1);
            break;
        }
        case 4004: file.ReadVector3(map.m_afOrigin); break;
        case 4005: file.ReadVector3(map.m_afRelativeSize); break;
        case 4006: file.ReadVector3(map.m_afSize); break;
        // This value is read only to move past it; Save derives it again from the relative size.
        case 4007: file.ReadFloat(); break;
        default: throw ArbFileError("malformed single leaf information");
        }
    }
}

} // namespace

SArbLeafInfo::~SArbLeafInfo()
{
    FreeTables();
}

// Each row goes before the array that holds it, since the rows are reached through it. The
// pointers are then nulled because both BuildTables and the destructor come through here.
void SArbLeafInfo::FreeTables()
{
    if (m_ppCards) {
        for (int64_t i = 0; i < arbCountOf(m_ppCards); ++i)
            arbFreeArray(m_ppCards[i]);
        arbFreeArray(m_ppCards);
        m_ppCards = nullptr;
    }
    arbFreeArray(m_pDefaultTexCoords);
    m_pDefaultTexCoords = nullptr;
    arbFreeArray(m_pRockingValues);
    m_pRockingValues = nullptr;
}

void SArbLeafInfo::Parse(CTreeFileAccess& file)
{
    for (int32_t token = file.ReadInt(); token != 1005; token = file.ReadInt()) {
        switch (token) {
        case 3000: m_fAlternateThreshold = file.ReadFloat(); break;
        // One stored value feeds two fields; Save writes back only the ancestor depth.
        case 3001: m_nAncestorDepth = m_nDarkeningDepth = file.ReadInt(); break;
        case 3002: m_fAlternateProbability = file.ReadFloat(); break;
        // The values of 3003 to 3006 are not kept, but their widths matter: one byte or four, or
        // the next token would be read from the wrong place.
        case 3003:
        case 3006: file.Skip(1); break;
        case 3004:
        case 3005: file.Skip(4); break;
        case 3007: m_fSpacingTolerance = file.ReadFloat(); break;
        case 3008: m_nPlacementTest = file.ReadInt(); break;
        case 3009: m_bDarkening = file.ReadBool(); break;
        case 3010: m_fDarkeningStrength = file.ReadFloat(); break;
        case 1009: {
            file.Skip(kMarkerBytes);
            const int32_t count = file.ReadInt();
            // Each map is at least its two markers: an impossible count is refused before any
            // record is made.
            file.CheckCount(count, 8);
            // Clearing first gives each record fresh defaults, so a second map list replaces the
            // first instead of mixing with it.
            m_aMaps.clear();
            m_aMaps.resize(static_cast<size_t>(count));
            for (SArbLeafMap& map : m_aMaps) {
                file.Skip(kMarkerBytes);
                ParseMap(file, map);
            }
            file.Skip(kMarkerBytes);
            break;
        }
        default: throw ArbFileError("malformed general leaf information");
        }
    }
}

void SArbLeafInfo::Save(CTreeFileAccess& file) const
{
    file.WriteInt(1004);
    file.WriteInt(3000);
    file.WriteFloat(m_fAlternateThreshold);
    file.WriteInt(3001);
    file.WriteInt(m_nAncestorDepth);
    file.WriteInt(3002);
    file.WriteFloat(m_fAlternateProbability);
    // Tokens whose values Parse skips get fixed fillers of the same width, a bool or a float.
    file.WriteInt(3003);
    file.WriteBool(false);
    file.WriteInt(3004);
    file.WriteFloat(-1.0f);
    file.WriteInt(3009);
    file.WriteBool(m_bDarkening);
    file.WriteInt(3010);
    file.WriteFloat(m_fDarkeningStrength);
    file.WriteInt(3005);
    file.WriteFloat(-1.0f);
    file.WriteInt(3006);
    file.WriteBool(false);
    file.WriteInt(3007);
    file.WriteFloat(m_fSpacingTolerance);
    file.WriteInt(3008);
    file.WriteInt(m_nPlacementTest);
    file.WriteInt(1009);
    file.WriteInt(1006);
    file.WriteInt(static_cast<int32_t>(m_aMaps.size()));
    for (const SArbLeafMap& map : m_aMaps) {
        file.WriteInt(1007);
        file.WriteInt(4000);
        file.WriteBool(map.m_bAlternate);
        file.WriteInt(4001);
        file.WriteVector3(map.m_afColor);
        file.WriteInt(4002);
        file.WriteFloat(map.m_fColorVariance);
        file.WriteInt(4003);
        file.WriteString(map.m_strTexture);
        file.WriteInt(4004);
        file.WriteVector3(map.m_afOrigin);
        file.WriteInt(4005);
        file.WriteVector3(map.m_afRelativeSize);
        file.WriteInt(4006);
        file.WriteVector3(map.m_afSize);
        file.WriteInt(4007);
        // Height over width, with 1 when the width is not positive, which avoids dividing by zero:
        // 0.2 by 0.1 gives 0.5.
        const float x = map.m_afRelativeSize[0];
        file.WriteFloat(x > 0.0f ? map.m_afRelativeSize[1] / x : 1.0f);
        file.WriteInt(1008);
    }
    file.WriteInt(1010);
    file.WriteInt(1005);
}

// Negative counts are treated as zero. Pointers taken from the tables earlier dangle after this
// call, so a leaf geometry built on them has to be built again.
void SArbLeafInfo::BuildTables(int32_t m)
{
    FreeTables();
    if (m < 0)
        m = 0;
    m_nMapCount = m;
    arbRandom random;
    const int32_t groups = m_nRockingGroups > 0 ? m_nRockingGroups : 0;
    m_pRockingValues = arbNewArray<float>(groups);
    for (int32_t i = 0; i < groups; ++i)
        m_pRockingValues[i] = random.GetUniform(0.0f, 10000.0f);

    const float v = CArboraRT::GetTextureFlip() ? -1.0f : 1.0f;
    // Two slots per map, each with four coordinate pairs: 16 floats a map.
    m_pDefaultTexCoords = arbNewArray<float>(16 * static_cast<int64_t>(m));
    const float corners[8] = {0.0f, v, v, v, v, 0.0f, 0.0f, 0.0f};
    for (int64_t slot = 0; slot < 2 * static_cast<int64_t>(m); ++slot)
        for (int k = 0; k < 8; ++k)
            m_pDefaultTexCoords[slot * 8 + k] = corners[k];

    const int32_t levels = m_nLodLevels > 0 ? m_nLodLevels : 0;
    int64_t cards = 0;
    // Two variants per map and 16 floats per card make 32 floats for each map and group; 3 maps
    // and 3 groups need 288 per level. An overflowing product is reported as a failed allocation
    // rather than wrapping to a small array.
    if (__builtin_mul_overflow(static_cast<int64_t>(m), static_cast<int64_t>(groups) * 32, &cards))
        throw std::bad_alloc();
    m_ppCards = arbNewArray<float*>(levels);
    for (int32_t i = 0; i < levels; ++i)
        m_ppCards[i] = arbNewArray<float>(cards);
}
