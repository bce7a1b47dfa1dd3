// The supplemental part of an ATF file: the register that dispatches each section to its
// reader, SaveTree's order, and the tree object's own sections with their records.
#include "treekit/arb_sections.h"

#include "treekit/arb_engine.h"
#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arb_indexed.h"
#include "treekit/arb_math.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Does not return, so a switch default or a failed check can call it with no break or return after
// it.
[[noreturn]] void Malformed(const char* message)
{
    throw ArbFileError(message);
}

// n groups of 8 floats into a new counted array (null for n <= 0); the bytes must be there.
float* ReadCoordinates(CTreeFileAccess& file, int32_t& count, bool flipV)
{
    // Count and array are set together: a zero or negative count in the file becomes 0 with a null
    // array, so later loops over count need no separate null test.
    count = file.ReadInt();
    if (count <= 0) {
        count = 0;
        return nullptr;
    }
    // Eight floats take 32 bytes. The product is formed in 64 bits because a count of 134217728
    // would wrap to 0 in 32 bits and pass. Testing before the allocation keeps a corrupt count
    // from asking for memory the file could never fill.
    if (static_cast<uint64_t>(count) * 32u > file.BytesLeft())
        Malformed("premature end of file reached parsing texture coordinate info");
    float* values = arbNewArray<float>(static_cast<int64_t>(count) * 8);
    for (int64_t i = 0; i < static_cast<int64_t>(count) * 8; ++i) {
        const float value = file.ReadFloat();
        // The odd positions are the V halves of the pairs. Flipping negates V, it does not take 1
        // - V, so 0.25 becomes -0.25 and a second negation on saving restores it exactly.
        values[i] = flipV && i % 2 ? -value : value;
    }
    return values;
}

// Mirror of ReadCoordinates, except that it also writes the block's token, which the reader's
// caller has already consumed. The flip argument must match the one used on loading, or V changes
// sign on a round trip.
void WriteCoordinates(CTreeFileAccess& file, int32_t token, int32_t count, const float* values, bool flipV)
{
    file.WriteInt(token);
    // A null array is saved as count 0 whatever count says, and reads back as null.
    const int32_t n = values ? count : 0;
    file.WriteInt(n);
    for (int64_t i = 0; i < static_cast<int64_t>(n) * 8; ++i)
        file.WriteFloat(flipV && i % 2 ? -values[i] : values[i]);
}

} // namespace

ArbString arbFileNamePart(const ArbString& path)
{
    // Both separators count, whatever the platform, because the path was written on the machine
    // that made the file. "maps/oak\bark.tga" gives "bark.tga", and a path ending in a separator
    // gives an empty string.
    const size_t last = path.find_last_of("/\\");
    return last == ArbString::npos ? path : path.substr(last + 1);
}

// The record owns its three coordinate arrays; the readers put arrays from arbNewArray here, so
// they go back through arbFreeArray.
SEmbeddedTexCoords::~SEmbeddedTexCoords()
{
    arbFreeArray(m_pLeafTexCoords);
    arbFreeArray(m_pBillboardTexCoords);
    arbFreeArray(m_pFrondTexCoords);
}

// ---------------------------------------------------------------------------------------------
// The map bank.

void CMapBank::ParseCollection(CTreeFileAccess& file, SMapCollection& collection)
{
    // Unlike the section readers, this one consumes its own begin token, since a collection is
    // nested behind another token such as 60002 or stands in a counted list.
    if (file.ReadInt() != 70000)
        Malformed("malformed map collection");
    for (int32_t token = file.ReadInt(); token != 70001; token = file.ReadInt()) {
        // This range check is also the bounds check of the next statement: tokens 70002 to 70008
        // become layers 0 to 6. Layers may come in any order or be absent, and a repeated layer
        // keeps the last name.
        if (token < 70002 || token > 70008)
            Malformed("malformed map collection");
        file.ReadString(collection.m_astrMaps[token - 70002]);
    }
}

void CMapBank::SaveCollection(CTreeFileAccess& file, const SMapCollection& collection)
{
    file.WriteInt(70000);
    // Empty names are written too, so the saved form has a fixed shape. The layer count must stay
    // at seven or below, because ParseCollection rejects a token above 70008.
    for (int k = 0; k < SMapCollection::kLayers; ++k) {
        file.WriteInt(70002 + k);
        file.WriteString(collection.m_astrMaps[k]);
    }
    file.WriteInt(70001);
}

namespace {

// Appends to the list and does not clear it, so two leaf blocks in one bank add up. LoadFromMemory
// relies on this by clearing the bank before a new file is read.
void ParseSets(CTreeFileAccess& file, int32_t countToken, const char* message, ArbVector<SMapCollection>& sets)
{
    if (file.ReadInt() != countToken)
        Malformed(message);
    // Zero or less is accepted as an empty list, which is what SaveSets writes for a tree without
    // such maps.
    const int32_t count = file.ReadInt();
    if (count <= 0)
        return;
    // A collection is at least its 70000 and 70001.
    if (static_cast<uint64_t>(count) * 8u > file.BytesLeft())
        Malformed("malformed map bank");
    for (int32_t i = 0; i < count; ++i) {
        SMapCollection collection;
        CMapBank::ParseCollection(file, collection);
        sets.push_back(std::move(collection));
    }
}

void SaveSets(CTreeFileAccess& file, int32_t headToken, int32_t countToken, const ArbVector<SMapCollection>& sets)
{
    file.WriteInt(headToken);
    file.WriteInt(countToken);
    file.WriteInt(static_cast<int32_t>(sets.size()));
    for (const SMapCollection& collection : sets)
        CMapBank::SaveCollection(file, collection);
}

} // namespace

// The register has already consumed 60000 when this starts. The blocks may follow in any order and
// may be missing; one that is missing leaves its part as it was, which after Clear is empty.
void CMapBank::Parse(CTreeFileAccess& file)
{
    for (int32_t token = file.ReadInt(); token != 60001; token = file.ReadInt()) {
        switch (token) {
        case 60002: ParseCollection(file, m_cBranchMaps); break;
        case 60003: ParseSets(file, 60007, "malformed map bank (expected num leaf maps)", m_aLeafMaps); break;
        case 60004: ParseSets(file, 60008, "malformed map bank (expected num frond maps)", m_aFrondMaps); break;
        case 60005: ParseCollection(file, m_cCompositeMaps); break;
        case 60006: file.ReadString(m_strSelfShadowMap); break;
        case 60009: ParseCollection(file, m_cBillboardMaps); break;
        default: Malformed("malformed map bank");
        }
    }
}

// Writes the begin token that Parse expects to be gone, then each block in a fixed order. Empty
// collections and lists are written as well, so a saved bank has all its blocks.
void CMapBank::Save(CTreeFileAccess& file) const
{
    file.WriteInt(60000);
    file.WriteInt(60002);
    SaveCollection(file, m_cBranchMaps);
    SaveSets(file, 60003, 60007, m_aLeafMaps);
    SaveSets(file, 60004, 60008, m_aFrondMaps);
    file.WriteInt(60005);
    SaveCollection(file, m_cCompositeMaps);
    file.WriteInt(60009);
    SaveCollection(file, m_cBillboardMaps);
    file.WriteInt(60006);
    file.WriteString(m_strSelfShadowMap);
    file.WriteInt(60001);
}

void CMapBank::Clear()
{
    m_cBranchMaps = SMapCollection();
    m_aLeafMaps.clear();
    m_aFrondMaps.clear();
    m_cCompositeMaps = SMapCollection();
    m_cBillboardMaps = SMapCollection();
    m_strSelfShadowMap.clear();
}

// ---------------------------------------------------------------------------------------------
// The projected shadow.

void CProjectedShadow::Parse(CTreeFileAccess& file)
{
    // The first token is read outside the loop and goes straight to the switch, so a section
    // holding nothing but its end token 18001 is rejected as malformed; at least one field has to
    // come first.
    int32_t token = file.ReadInt();
    do {
        switch (token) {
        case 18002:
        case 18003:
        case 18004: file.ReadVector3(m_afAxes[token - 18002]); break;
        case 18005: {
            ArbString name;
            file.ReadString(name);
            // The folder is dropped here, so the saved file and the map bank carry the bare file
            // name.
            m_strTexture = arbFileNamePart(name);
            break;
        }
        default: Malformed("malformed projected shadow info");
        }
        token = file.ReadInt();
    } while (token != 18001);
}

void CProjectedShadow::Save(CTreeFileAccess& file) const
{
    file.WriteInt(18000);
    for (int axis = 0; axis < 3; ++axis) {
        file.WriteInt(18002 + axis);
        file.WriteVector3(m_afAxes[axis]);
    }
    file.WriteInt(18005);
    file.WriteString(m_strTexture);
    file.WriteInt(18001);
}

// Projects p onto the endless line through a and b, without clamping to the stretch between them.
// With a = (0, 0, 0), b = (2, 0, 0) and p = (3, 4, 0), u is (1, 0, 0), r is 3 and the result (3,
// 0, 0) lies beyond b.
void ClosestPointZoDuve(const float a[3], const float b[3], const float p[3], float out[3])
{
    // Coinciding points define no direction to normalize, so the shared point is the answer.
    if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) {
        std::copy(a, a + 3, out);
        return;
    }
    float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    arbNormalize(u);
    const float r = (p[0] - a[0]) * u[0] + (p[1] - a[1]) * u[1] + (p[2] - a[2]) * u[2];
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + r * u[i];
}

// Gives each vertex a coordinate pair in set 7 by measuring its position across the sphere along
// the first two axes; the third axis is not used here. With corners given, the pair is then mapped
// into a part of the texture, otherwise the fractions are stored as they are.
void CProjectedShadow::ComputeTexCoords(CIndexedGeometry& geometry, const float centre[3], float radius,
                                        const float* corners) const
{
    // The distance along one axis line from its minus end, as a fraction of the diameter.
    auto along = [&](const float axis[3], const float p[3]) {
        // A sphere of no size has no extent to measure across.
        if (!(radius > 0.0f))
            return 0.0f;
        float start[3], end[3], nearest[3];
        for (int i = 0; i < 3; ++i) {
            // With a unit axis the two ends lie one diameter apart. For centre 0, radius 5 and the
            // x axis, a point at x = 2.5 is 7.5 from the minus end, which gives about 7.5 / 10 =
            // 0.75.
            start[i] = centre[i] - radius * axis[i];
            end[i] = centre[i] + radius * axis[i];
        }
        ClosestPointZoDuve(start, end, p, nearest);
        float squared = 0.0f;
        for (int i = 0; i < 3; ++i)
            squared += (nearest[i] - start[i]) * (nearest[i] - start[i]);
        return arbApproxSqrt(squared) / (2.0f * radius);
    };
    // SetTexCoord is not told the vertex number, so the cursor starts from zero and the vertices
    // are taken in order.
    geometry.m_nVertexCursor = 0;
    const int32_t count = geometry.VertexCount();
    for (int32_t v = 0; v < count; ++v) {
        const float* p = &geometry.m_aPositions[3 * static_cast<size_t>(v)];
        float s = along(m_afAxes[0], p);
        float t = along(m_afAxes[1], p);
        if (corners) {
            // Fraction 0 lands on corners[2] and corners[5], fraction 1 on corners[0] and
            // corners[1]. With corners[2] = 0.5 and corners[0] = 1, s = 0.25 becomes 0.625. The
            // other four values are not needed, since the mapping treats the area as upright.
            s = corners[2] + (corners[0] - corners[2]) * s;
            t = corners[5] + (corners[1] - corners[5]) * t;
        }
        geometry.SetTexCoord(7, s, t, -1);
    }
}

// ---------------------------------------------------------------------------------------------
// The register of supplemental sections: every token the supplemental part may start with. A
// row without a reader belongs to an engine that has not arrived yet (lighting, fronds): meeting
// it ends the supplemental part as an unknown token does.

struct SArbLoadFlags {
    // These live for one load. LoadFromMemory looks at them after ReadAll to decide whether the
    // map bank and the texture controls must be derived from older data in the same file.
    bool m_bMapBankRead = false;
    bool m_bTexControlsRead = false;
};

// Pairs a reader and a writer per section. ReadAll consumes the begin token before it calls a
// reader, so readers start at the first field, while writers have to put out the begin token
// themselves or call a Save that does. Adding a section means a reader row in the register and a
// writer in the save order.
struct SArbSections {
    // False: the section is not read here and the supplemental part ends at its token.
    using Reader = bool (*)(CArboraRT&, CTreeFileAccess&, SArbLoadFlags&);
    using Writer = void (*)(const CArboraRT&, CTreeFileAccess&);

    struct Row {
        int32_t m_nBegin;
        Reader m_pRead;
    };

    static void Load(CArboraRT& tree, const unsigned char* bytes, int32_t length)
    {
        tree.LoadFromMemory(bytes, length);
    }

    static void ReadAll(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags& flags);
    static void WriteAll(const CArboraRT& tree, CTreeFileAccess& file);

    // --- 8000, lighting information
    static bool ReadLighting(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        // The lighting engine is used without a null test, so it must exist before a load.
        ParseLightingInfo(*tree.m_pLightingEngine, file);
        return true;
    }
    static void WriteLighting(const CArboraRT& tree, CTreeFileAccess& file)
    {
        SaveLightingInfo(*tree.m_pLightingEngine, file);
    }

    // --- inline values
    static bool ReadFlareSeed(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        // Sections of this inline kind are a token and one value with no end token, so a reader
        // that took more or less than its value would leave ReadAll to treat data as the next
        // section token.
        tree.m_pTreeEngine->m_nFlareSeed = file.ReadInt();
        return true;
    }
    static bool ReadFadeHold(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        tree.m_fFadeHold = file.ReadFloat();
        return true;
    }
    static bool ReadRockTableScale(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        tree.m_pWindEngine->m_fRockTableScale = file.ReadFloat();
        return true;
    }
    static bool ReadFlutterTableScale(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        tree.m_pWindEngine->m_fFlutterTableScale = file.ReadFloat();
        return true;
    }
    static bool ReadWeightDecay(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        tree.m_pTreeEngine->m_bSecondaryWeightDecay = file.ReadBool();
        return true;
    }
    static void WriteFlareSeed(const CArboraRT& tree, CTreeFileAccess& file)
    {
        tree.m_pTreeEngine->SaveFlareSeed(file);
    }
    static void WriteFadeHold(const CArboraRT& tree, CTreeFileAccess& file)
    {
        file.WriteInt(16014);
        file.WriteFloat(tree.m_fFadeHold);
    }
    static void WriteWindValues(const CArboraRT& tree, CTreeFileAccess& file)
    {
        // One writer puts out three separate sections, which come back through three rows of the
        // register.
        file.WriteInt(21000);
        file.WriteFloat(tree.m_pWindEngine->m_fRockTableScale);
        file.WriteInt(21001);
        file.WriteFloat(tree.m_pWindEngine->m_fFlutterTableScale);
        file.WriteInt(22000);
        file.WriteBool(tree.m_pTreeEngine->m_bSecondaryWeightDecay);
    }

    // --- 9000, level of detail
    static bool ReadLod(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        // Fields may come in any order or be missing; a missing one keeps the tree's present
        // value. Field 9005 is a nested block whose content the tree engine reads.
        for (int32_t token = file.ReadInt(); token != 9001; token = file.ReadInt()) {
            switch (token) {
            case 9002: tree.m_nLodMode = file.ReadInt(); break;
            case 9003: tree.m_fTransition = file.ReadFloat(); break;
            case 9004: tree.m_fFadeExponent = file.ReadFloat(); break;
            case 9009: tree.m_fLeafSizeIncrease = file.ReadFloat(); break;
            case 9005: tree.m_pTreeEngine->ParseEngineLod(file); break;
            default: Malformed("malformed lod info");
            }
            // Something must follow each field, if only the end token. Checking here reports a
            // cut-off file with this section's own message before the loop reads the next token.
            if (!file.MoreData())
                Malformed("premature end of file reached parsing new lod info");
        }
        return true;
    }
    static void WriteLod(const CArboraRT& tree, CTreeFileAccess& file)
    {
        file.WriteInt(9000);
        file.WriteInt(9002);
        file.WriteInt(tree.m_nLodMode);
        file.WriteInt(9003);
        file.WriteFloat(tree.m_fTransition);
        file.WriteInt(9004);
        file.WriteFloat(tree.m_fFadeExponent);
        file.WriteInt(9009);
        file.WriteFloat(tree.m_fLeafSizeIncrease);
        // No 9005 is written here, so SaveEngineLod has to put out that token itself for ReadLod
        // to recognise the block.
        tree.m_pTreeEngine->SaveEngineLod(file);
        file.WriteInt(9001);
    }

    // --- 11000, wind value
    static bool ReadWind(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        int32_t token = file.ReadInt();
        // The wind level may be repeated, in which case the last one counts. The loop stops at the
        // first other token, which has to be the end token 11001.
        for (; token == 11002; token = file.ReadInt()) {
            tree.m_pTreeEngine->m_nWindLevel = file.ReadInt();
            if (!file.MoreData())
                Malformed("premature end of file reached parsing new wind info");
        }
        if (token != 11001)
            Malformed("malformed new wind info");
        return true;
    }
    static void WriteWind(const CArboraRT& tree, CTreeFileAccess& file)
    {
        file.WriteInt(11000);
        file.WriteInt(11002);
        file.WriteInt(tree.m_pTreeEngine->m_nWindLevel);
        file.WriteInt(11001);
    }

    // --- 10000 and 20000, embedded texture coordinates
    static bool ReadTexCoords(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        // A second section replaces the first.
        arbDelete(tree.m_pTexCoords);
        // The pointer is cleared before the allocation, so if arbNew throws, the tree is left with
        // no record and not with a pointer to freed memory. The collision, shadow and user data
        // readers follow the same steps.
        tree.m_pTexCoords = nullptr;
        tree.m_pTexCoords = arbNew<SEmbeddedTexCoords>();
        SEmbeddedTexCoords& t = *tree.m_pTexCoords;
        // The kit-wide flip applies to the billboard coordinates alone. WriteTexCoords undoes it
        // with the same flag, so changing the flag between loading and saving would alter the
        // file.
        const bool flip = arbKit().m_bTextureFlip;
        for (int32_t token = file.ReadInt(); token != 10001; token = file.ReadInt()) {
            switch (token) {
            // The new array is fully read before Replace frees the old one, so a repeated block
            // neither leaks the first array nor leaves the record pointing at a freed one.
            case 10002: Replace(t.m_pLeafTexCoords, ReadCoordinates(file, t.m_nNumLeafMaps, false)); break;
            case 10003: Replace(t.m_pBillboardTexCoords, ReadCoordinates(file, t.m_nNumBillboards, flip)); break;
            case 10004: Replace(t.m_pFrondTexCoords, ReadCoordinates(file, t.m_nNumFrondMaps, false)); break;
            // The composite name and the two billboard flags are accepted here, but saving puts
            // them in section 20000.
            case 10005: ReadName(file, t.m_strCompositeName); break;
            case 10006: tree.m_bHorizontalBillboard = file.ReadBool(); break;
            case 10007: tree.m_bSecondBillboard = file.ReadBool(); break;
            default: Malformed("malformed texture coord info");
            }
            if (!file.MoreData())
                Malformed("premature end of file reached parsing texture coordinate info");
        }
        return true;
    }
    static void Replace(float*& held, float* values)
    {
        arbFreeArray(held);
        held = values;
    }
    static void ReadName(CTreeFileAccess& file, ArbString& name)
    {
        ArbString path;
        file.ReadString(path);
        name = arbFileNamePart(path);
    }
    static void WriteTexCoords(const CArboraRT& tree, CTreeFileAccess& file)
    {
        const SEmbeddedTexCoords* t = tree.m_pTexCoords;
        // A tree without embedded coordinates gets no section at all, so loading it again leaves
        // the record null.
        if (!t)
            return;
        file.WriteInt(10000);
        WriteCoordinates(file, 10002, t->m_nNumLeafMaps, t->m_pLeafTexCoords, false);
        WriteCoordinates(file, 10003, t->m_nNumBillboards, t->m_pBillboardTexCoords, arbKit().m_bTextureFlip);
        WriteCoordinates(file, 10004, t->m_nNumFrondMaps, t->m_pFrondTexCoords, false);
        file.WriteInt(10001);
    }
    static bool ReadTexCoordExtras(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        // The fields belong to the record that section 10000 creates. Without it there is nowhere
        // to store them, so false ends the supplemental part at this token and later sections stay
        // unread.
        if (!tree.m_pTexCoords)
            return false;
        SEmbeddedTexCoords& t = *tree.m_pTexCoords;
        for (int32_t token = file.ReadInt(); token != 20001; token = file.ReadInt()) {
            switch (token) {
            case 20002: ReadName(file, t.m_strCompositeName); break;
            case 20003: tree.m_bHorizontalBillboard = file.ReadBool(); break;
            case 20004: tree.m_bSecondBillboard = file.ReadBool(); break;
            // No count is stored; the length of the array fixes how many floats are taken, so
            // resizing it would break the reading of existing files.
            case 20005:
                for (float& value : t.m_afShadowTexCoords)
                    value = file.ReadFloat();
                break;
            default: Malformed("malformed texture coord info");
            }
            if (!file.MoreData())
                Malformed("premature end of file reached parsing texture coordinate info");
        }
        return true;
    }
    static void WriteTexCoordExtras(const CArboraRT& tree, CTreeFileAccess& file)
    {
        const SEmbeddedTexCoords* t = tree.m_pTexCoords;
        if (!t)
            return;
        file.WriteInt(20000);
        file.WriteInt(20002);
        file.WriteString(t->m_strCompositeName);
        file.WriteInt(20003);
        file.WriteBool(tree.m_bHorizontalBillboard);
        file.WriteInt(20004);
        file.WriteBool(tree.m_bSecondBillboard);
        file.WriteInt(20005);
        for (float value : t->m_afShadowTexCoords)
            file.WriteFloat(value);
        file.WriteInt(20001);
    }

    // --- 12000 and 73000, collision objects
    static bool ReadCollision(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        arbDelete(tree.m_pCollision);
        tree.m_pCollision = nullptr;
        tree.m_pCollision = arbNew<SCollisionObjects>();
        ArbVector<SCollisionObject>& list = tree.m_pCollision->m_aObjects;
        for (int32_t token = file.ReadInt(); token != 12001; token = file.ReadInt()) {
            // The token carries the kind, so this check also limits the loop below to three
            // dimensions.
            if (token < 12002 || token > 12004)
                Malformed("malformed collision object info");
            SCollisionObject object;
            object.m_nKind = token - 12002;
            file.ReadVector3(object.m_afPosition);
            // A kind has one dimension more than its number. Token 12003 gives kind 1, so the loop
            // runs for i = 0 and 1 and reads two floats; WriteCollision uses the same rule.
            for (int i = 0; i <= object.m_nKind; ++i)
                object.m_afDimensions[i] = file.ReadFloat();
            list.push_back(object);
            if (!file.MoreData())
                Malformed("premature end of file reached parsing collision object info");
        }
        return true;
    }
    static void WriteCollision(const CArboraRT& tree, CTreeFileAccess& file)
    {
        // An empty list is not saved, and WriteCollisionAngles makes the same test, so the two
        // sections are written together or not at all.
        if (!tree.m_pCollision || tree.m_pCollision->m_aObjects.empty())
            return;
        file.WriteInt(12000);
        for (const SCollisionObject& object : tree.m_pCollision->m_aObjects) {
            file.WriteInt(12002 + object.m_nKind);
            file.WriteVector3(object.m_afPosition);
            for (int i = 0; i <= object.m_nKind; ++i)
                file.WriteFloat(object.m_afDimensions[i]);
        }
        file.WriteInt(12001);
    }
    static bool ReadCollisionAngles(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        // Angles extend objects that section 12000 has already created, so that section has to
        // come first.
        if (!tree.m_pCollision)
            return false;
        ArbVector<SCollisionObject>& list = tree.m_pCollision->m_aObjects;
        const char* const tooMany = "too many collision objects specified in supplemental info";
        if (list.empty())
            Malformed(tooMany);
        size_t opened = 0;
        for (;;) {
            const int32_t token = file.ReadInt();
            // Blocks carry no index: the first belongs to object 0, the next to object 1. The end
            // token is accepted once each object has had its block. With two objects, ending after
            // one block is malformed, and a third 73002 reports too many objects.
            if (token == 73001 && opened == list.size())
                return true;
            if (token != 73002)
                Malformed("malformed supplemental collision object info");
            if (opened == list.size())
                Malformed(tooMany);
            SCollisionObject& object = list[opened++];
            // Fields may come in any order, and an angle that is left out keeps its present value.
            for (int32_t field = file.ReadInt(); field != 73003; field = file.ReadInt())
                if (field >= 73004 && field <= 73006)
                    object.m_afAngles[field - 73004] = file.ReadFloat();
        }
    }
    static void WriteCollisionAngles(const CArboraRT& tree, CTreeFileAccess& file)
    {
        if (!tree.m_pCollision || tree.m_pCollision->m_aObjects.empty())
            return;
        file.WriteInt(73000);
        for (const SCollisionObject& object : tree.m_pCollision->m_aObjects) {
            file.WriteInt(73002);
            for (int i = 0; i < 3; ++i) {
                file.WriteInt(73004 + i);
                file.WriteFloat(object.m_afAngles[i]);
            }
            file.WriteInt(73003);
        }
        file.WriteInt(73001);
    }

    // --- 18000, projected shadow
    static bool ReadShadow(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        arbDelete(tree.m_pShadow);
        tree.m_pShadow = nullptr;
        tree.m_pShadow = arbNew<CProjectedShadow>();
        // The record is attached to the tree before it is parsed, so if Parse throws, the tree
        // still holds it and it can be released.
        tree.m_pShadow->Parse(file);
        return true;
    }
    static void WriteShadow(const CArboraRT& tree, CTreeFileAccess& file)
    {
        if (tree.m_pShadow)
            tree.m_pShadow->Save(file);
    }

    // --- 19000, user data
    static bool ReadUserData(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        // Tokens other than 19002 are passed over one integer at a time until the end token. When
        // the text occurs more than once, the last one is kept.
        for (int32_t token = file.ReadInt(); token != 19001; token = file.ReadInt()) {
            if (token != 19002)
                continue;
            ArbString text;
            file.ReadString(text);
            arbFree(tree.m_pUserData);
            tree.m_pUserData = nullptr;
            // The copy is made from a plain C string, so text after an embedded zero byte is lost.
            // The tree keeps its own copy because text ends with this block.
            tree.m_pUserData = arbCopyString(text.c_str());
        }
        return true;
    }
    static void WriteUserData(const CArboraRT& tree, CTreeFileAccess& file)
    {
        if (!tree.m_pUserData)
            return;
        file.WriteInt(19000);
        file.WriteInt(19002);
        file.WriteString(tree.m_pUserData, std::char_traits<char>::length(tree.m_pUserData));
        file.WriteInt(19001);
    }

    // --- 30000, shader support values: value k (1 to 8) at index k - 1
    static int ShaderIndex(int32_t token)
    {
        switch (token) {
        // The last two tokens are crossed: 30007 gives index 5, but 30008 gives 7 and 30009 gives
        // 6. Reader and writer both go through this function, so the crossing cannot differ
        // between them. Tokens outside the range give -1.
        case 30008: return 7;
        case 30009: return 6;
        default: return token >= 30002 && token <= 30007 ? token - 30002 : -1;
        }
    }
    static bool ReadShaderSupport(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        for (int32_t token = file.ReadInt(); token != 30001; token = file.ReadInt()) {
            const int index = ShaderIndex(token);
            if (index < 0)
                Malformed("malformed standard shader support info");
            // Values the section does not mention keep what the tree held before.
            tree.m_afShaderSupport[index] = file.ReadFloat();
            if (!file.MoreData())
                Malformed("premature end of file reached parsing standard shader support info");
        }
        return true;
    }
    static void WriteShaderSupport(const CArboraRT& tree, CTreeFileAccess& file)
    {
        file.WriteInt(30000);
        // Goes by token, not by index, so index 7 is written ahead of index 6 and the tokens in
        // the file rise without a gap.
        for (int32_t token = 30002; token <= 30009; ++token) {
            file.WriteInt(token);
            file.WriteFloat(tree.m_afShaderSupport[ShaderIndex(token)]);
        }
        file.WriteInt(30001);
    }

    // --- 75000, geometry options
    static bool ReadGeometryOptions(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        for (int32_t token = file.ReadInt(); token != 75001; token = file.ReadInt()) {
            switch (token) {
            // The file access has signed integers only in use here; the cast keeps the bit
            // pattern, and the writer casts back, so values above 2147483647 survive a round trip.
            case 75002: tree.m_nGeometryBranchValue = static_cast<uint32_t>(file.ReadInt()); break;
            case 75003: tree.m_nGeometryFrondValue = static_cast<uint32_t>(file.ReadInt()); break;
            case 75004: tree.m_bGeometryFrondFlag = file.ReadByte() != 0; break;
            case 75005: tree.m_fBillboardAlphaOffset = file.ReadFloat(); break;
            default: break;
            }
        }
        // Runs after the end token, so the order of the fields does not matter. The flag can
        // switch the frond engine's fading on but not off, and a tree without a frond engine just
        // keeps the flag.
        if (tree.m_bGeometryFrondFlag && tree.m_pFrondEngine)
            tree.m_pFrondEngine->m_bFadeLodTransitions = true;
        return true;
    }
    static void WriteGeometryOptions(const CArboraRT& tree, CTreeFileAccess& file)
    {
        file.WriteInt(75000);
        file.WriteInt(75002);
        file.WriteInt(static_cast<int32_t>(tree.m_nGeometryBranchValue));
        file.WriteInt(75003);
        file.WriteInt(static_cast<int32_t>(tree.m_nGeometryFrondValue));
        file.WriteInt(75004);
        file.WriteByte(tree.m_bGeometryFrondFlag ? 1 : 0);
        file.WriteInt(75005);
        file.WriteFloat(tree.m_fBillboardAlphaOffset);
        file.WriteInt(75001);
    }

    // --- 60000, map bank
    static bool ReadMapBank(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags& flags)
    {
        // Tells LoadFromMemory to keep this bank and not rebuild it from the single texture names.
        flags.m_bMapBankRead = true;
        tree.m_pMapBank->Parse(file);
        return true;
    }
    static void WriteMapBank(const CArboraRT& tree, CTreeFileAccess& file)
    {
        tree.m_pMapBank->Save(file);
    }

    // --- the frond engine's sections
    template <void (CFrondEngine::*Parse)(CTreeFileAccess&)>
    static bool Frond(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        // The method to call is a template argument, so each use in the register becomes a plain
        // function that fits Reader. A file with frond data for a tree without a frond engine is
        // an error, whereas FrondWrite merely leaves the section out.
        if (!tree.m_pFrondEngine)
            Malformed("malformed frond info");
        (tree.m_pFrondEngine->*Parse)(file);
        return true;
    }
    template <void (CFrondEngine::*Save)(CTreeFileAccess&) const>
    static void FrondWrite(const CArboraRT& tree, CTreeFileAccess& file)
    {
        if (tree.m_pFrondEngine)
            (tree.m_pFrondEngine->*Save)(file);
    }

    // --- the tree engine's sections
    template <void (CTreeEngine::*Parse)(CTreeFileAccess&)>
    static bool Engine(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        (tree.m_pTreeEngine->*Parse)(file);
        // The tree engine is used without a null test, here and in the other readers and writers,
        // so it must exist before a load or a save.
        return true;
    }
    template <void (CTreeEngine::*Save)(CTreeFileAccess&) const>
    static void EngineWrite(const CArboraRT& tree, CTreeFileAccess& file)
    {
        (tree.m_pTreeEngine->*Save)(file);
    }
    static bool ReadTexControls(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags& flags)
    {
        // Kept apart from the Engine template because this section must also leave a mark; without
        // it LoadFromMemory copies the first layer's controls.
        flags.m_bTexControlsRead = true;
        tree.m_pTreeEngine->ParseTexCoordControls(file);
        return true;
    }
    static bool ReadRootSupport(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags&)
    {
        // Root support data needs the engine's object to be there already, since nothing here
        // creates it.
        if (!tree.m_pTreeEngine->m_pRootSupport)
            Malformed("malformed root support info");
        tree.m_pTreeEngine->m_pRootSupport->Parse(file);
        return true;
    }
    static void WriteRootSupport(const CArboraRT& tree, CTreeFileAccess& file)
    {
        if (tree.m_pTreeEngine->m_pRootSupport)
            tree.m_pTreeEngine->m_pRootSupport->Save(file);
    }

    // Find matches by token, so the order of the rows has no effect; the tokens must be distinct,
    // or the later row would never be reached.
    static const Row kRegister[];
    // This order matters on loading: texture coordinates must precede their extras and collision
    // objects their angles, because those two readers stop the load of the supplemental part when
    // the record they extend is missing.
    static const Writer kSaveOrder[];

    static const Row* Find(int32_t token);
};

// An order of sections in a file other than SaveTree's is accepted too, as long as sections 10000
// and 12000 come ahead of 20000 and 73000.
const SArbSections::Row SArbSections::kRegister[] = {
    {8000, ReadLighting},
    {9000, ReadLod},
    {10000, ReadTexCoords},
    {11000, ReadWind},
    {12000, ReadCollision},
    {13000, Frond<&CFrondEngine::ParseFrondInfo>},
    {15000, Engine<&CTreeEngine::ParseTextureControls>},
    {16000, Engine<&CTreeEngine::ParseFlareInfo>},
    {16013, ReadFlareSeed},
    {16014, ReadFadeHold},
    {18000, ReadShadow},
    {19000, ReadUserData},
    {20000, ReadTexCoordExtras},
    {21000, ReadRockTableScale},
    {21001, ReadFlutterTableScale},
    {22000, ReadWeightDecay},
    {23000, Engine<&CTreeEngine::ParseLightSeamReduction>},
    {24000, Engine<&CTreeEngine::ParseSupplementalLeafPlacement>},
    {25000, Frond<&CFrondEngine::ParseSupplementalFrondInfo>},
    {26000, Engine<&CTreeEngine::ParseSupplementalBranchInfo>},
    {27000, Engine<&CTreeEngine::ParseFloorInfo>},
    {28000, Engine<&CTreeEngine::ParseLeafNormalSmoothing>},
    {29000, Engine<&CTreeEngine::ParseClusterInfo>},
    {30000, ReadShaderSupport},
    {40000, ReadRootSupport},
    {50000, ReadTexControls},
    {60000, ReadMapBank},
    {71000, Engine<&CTreeEngine::ParseMeshInfo>},
    {72000, Engine<&CTreeEngine::ParseLeafMeshInfo>},
    {73000, ReadCollisionAngles},
    {74000, Engine<&CTreeEngine::ParseSupplementalGlobalInfo>},
    {75000, ReadGeometryOptions},
};

// SaveTree's order after the main block; null marks a section whose engine has not arrived.
const SArbSections::Writer SArbSections::kSaveOrder[] = {
    WriteLighting,
    WriteLod,
    WriteWind,
    WriteTexCoords,
    WriteCollision,
    FrondWrite<&CFrondEngine::SaveFrondInfo>,
    EngineWrite<&CTreeEngine::SaveTextureControls>,
    EngineWrite<&CTreeEngine::SaveFlareInfo>,
    WriteFlareSeed,
    WriteFadeHold,
    WriteShadow,
    WriteUserData,
    WriteTexCoordExtras,
    WriteWindValues, // 21000, 21001, 22000
    FrondWrite<&CFrondEngine::SaveSupplementalFrondInfo>,
    EngineWrite<&CTreeEngine::SaveSupplementalBranchInfo>,
    EngineWrite<&CTreeEngine::SaveFloorInfo>,
    EngineWrite<&CTreeEngine::SaveLeafNormalSmoothing>,
    EngineWrite<&CTreeEngine::SaveClusterInfo>,
    WriteShaderSupport,
    WriteRootSupport,
    EngineWrite<&CTreeEngine::SaveTexCoordControls>,
    WriteMapBank,
    EngineWrite<&CTreeEngine::SaveMeshInfo>,
    EngineWrite<&CTreeEngine::SaveLeafMeshInfo>,
    WriteCollisionAngles,
    EngineWrite<&CTreeEngine::SaveSupplementalGlobalInfo>,
    WriteGeometryOptions,
};

// A linear search is enough for a table of this size, consulted once per section. Null means the
// token is unknown.
const SArbSections::Row* SArbSections::Find(int32_t token)
{
    for (const Row& row : kRegister)
        if (row.m_nBegin == token)
            return &row;
    return nullptr;
}

void SArbSections::ReadAll(CArboraRT& tree, CTreeFileAccess& file, SArbLoadFlags& flags)
{
    // A file that ends with its main block has no supplemental part and is complete as it is.
    if (!file.MoreData())
        return;
    int32_t token = file.ReadInt();
    for (;;) {
        const Row* row = Find(token);
        // An unknown token or a reader that returns false ends the part quietly: what was read so
        // far stays and no error is raised. Sections carry no length, so there is no way to skip
        // one and find the next. Damage inside a known section throws instead.
        if (!row || !row->m_pRead || !row->m_pRead(tree, file, flags))
            break;
        // The supplemental part has no end token of its own; running out of data between two
        // sections is its normal end.
        if (!file.MoreData())
            break;
        token = file.ReadInt();
    }
}

// Each writer decides by itself whether its section is needed, so a tree without shadow, collision
// or user data gets a shorter file. Nothing is written after the last section.
void SArbSections::WriteAll(const CArboraRT& tree, CTreeFileAccess& file)
{
    for (Writer write : kSaveOrder)
        if (write)
            write(tree, file);
}

// Lets errors such as ArbFileError pass to the caller, in contrast to calls wrapped in arbGuard.
void arbLoadUnguarded(CArboraRT& tree, const unsigned char* bytes, int32_t length)
{
    SArbSections::Load(tree, bytes, length);
}

// ---------------------------------------------------------------------------------------------
// Loading, saving and the queries of the tree object.

void CArboraRT::LoadFromMemory(const unsigned char* bytes, int32_t length)
{
    CTreeFileAccess file(bytes, length);
    // Meshes and map sets append within one file; a new load does not add to the last one's.
    m_pTreeEngine->DeleteMeshes();
    // Clearing comes before parsing, so a load that throws leaves the tree without its former map
    // bank and meshes.
    m_pMapBank->Clear();
    m_pTreeEngine->Parse(file);
    SArbLoadFlags flags;
    // The steps below depend on both parts of the file being read: they fill in defaults and
    // derive values, and running them earlier would let a later section overwrite the result or
    // leave them without their input.
    SArbSections::ReadAll(*this, file, flags);

    m_pTreeEngine->ApplyDefaultCurves();
    // The methods come from the lighting engine's fields as the file left them and are passed to
    // the setters once parsing is over.
    SetBranchLightingMethod(m_pLightingEngine->m_nBranchMethod);
    SetLeafLightingMethod(m_pLightingEngine->m_nLeafMethod);
    SetFrondLightingMethod(m_pLightingEngine->m_nFrondMethod);
    // Mode 2 exists in files but not in a loaded tree: it turns into mode 1 with a fade hold of
    // 0.5. This replaces a fade hold read from section 16014, and saving the tree afterwards
    // writes mode 1 and 0.5.
    if (m_nLodMode == 2) {
        m_nLodMode = 1;
        m_fFadeHold = 0.5f;
    }
    // By default the tree may use the kit's whole set of wind matrices, counted at the moment of
    // loading.
    m_pWindEngine->m_nFirstMatrix = 0;
    m_pWindEngine->m_nNumMatrices = arbKit().m_cWindMatrices.m_nCount;
    // A file without section 60000 still names its textures one by one in other sections, so the
    // bank is put together from those names.
    if (!flags.m_bMapBankRead)
        BuildMapBankFromNames();
    if (!flags.m_bTexControlsRead)
        m_pTreeEngine->CopyFirstLayerControls();
}

unsigned char* CArboraRT::Save(int32_t& length)
{
    CTreeFileAccess file;
    // The main block has no place in the register and must come first, because LoadFromMemory
    // parses it before it looks for section tokens.
    m_pTreeEngine->Save(file);
    SArbSections::WriteAll(*this, file);
    // The buffer is detached from the local file object, so it outlives this call and belongs to
    // the caller, with its size in length.
    return file.DetachBuffer(length);
}

void CArboraRT::BuildMapBankFromNames()
{
    CMapBank& bank = *m_pMapBank;
    bank.Clear();
    // Names known from the older sections go into layer 0; the other layers and the billboard
    // collection stay empty.
    bank.m_cBranchMaps.m_astrMaps[0] = m_pTreeEngine->m_strBranchTexture;
    // One set per leaf map, in the same order and without leaving out empty names, so set i
    // belongs to leaf map i. The frond sets below keep the same rule.
    for (const SArbLeafMap& map : m_pTreeEngine->m_cLeafInfo.m_aMaps) {
        SMapCollection set;
        set.m_astrMaps[0] = map.m_strTexture;
        bank.m_aLeafMaps.push_back(std::move(set));
    }
    if (m_pFrondEngine)
        for (const SFrondMap& map : m_pFrondEngine->m_aMaps) {
            SMapCollection set;
            set.m_astrMaps[0] = map.m_strName;
            bank.m_aFrondMaps.push_back(std::move(set));
        }
    if (m_pTexCoords)
        bank.m_cCompositeMaps.m_astrMaps[0] = m_pTexCoords->m_strCompositeName;
    if (m_pShadow)
        bank.m_strSelfShadowMap = m_pShadow->m_strTexture;
}

void CArboraRT::ComputeProjectedShadow()
{
    // Branches and fronds are done together or not at all, so both geometries must have been
    // built.
    if (!m_pShadow || !m_pBranchGeometry || !m_pFrondGeometry)
        return;
    // The sphere encloses the bounding box: its centre is the middle of the box and its radius
    // half the diagonal. A box from (0, 0, 0) to (2, 4, 4) gives centre (1, 2, 2), a squared
    // diagonal of 36 and a radius of about 3. Both geometries share this sphere, so their shadow
    // coordinates line up.
    float centre[3], squared = 0.0f;
    for (int i = 0; i < 3; ++i) {
        centre[i] = 0.5f * (m_pBounds[i] + m_pBounds[3 + i]);
        const float d = m_pBounds[3 + i] - m_pBounds[i];
        squared += d * d;
    }
    const float radius = 0.5f * arbApproxSqrt(squared);
    const float* corners = m_pTexCoords ? m_pTexCoords->m_afShadowTexCoords : nullptr;
    m_pShadow->ComputeTexCoords(*m_pBranchGeometry, centre, radius, corners);
    m_pShadow->ComputeTexCoords(*m_pFrondGeometry, centre, radius, corners);
}

SMapBank::~SMapBank()
{
    Release();
}

// Frees the arrays but not the strings, which are borrowed from the tree's map bank. Pointers and
// counts are reset as well, so the record can be filled again or released a second time by the
// destructor.
void SMapBank::Release()
{
    for (const char**** sets : {&m_pLeafMaps, &m_pFrondMaps}) {
        // The count comes from the array itself and not from the record's count fields, so the
        // release does not depend on those fields having been set yet.
        const int64_t count = arbCountOf(*sets);
        for (int64_t i = 0; i < count; ++i)
            arbFreeArray((*sets)[i]);
        arbFreeArray(*sets);
        *sets = nullptr;
    }
    for (const char*** maps : {&m_pBranchMaps, &m_pCompositeMaps, &m_pBillboardMaps}) {
        arbFreeArray(*maps);
        *maps = nullptr;
    }
    m_nNumLeafMapSets = 0;
    m_nNumFrondMapSets = 0;
    m_pSelfShadowMap = nullptr;
}

namespace {

// The caller owns the array, but its entries point into the collection's strings. They stay valid
// as long as those strings are neither changed nor destroyed, so loading another file into the
// tree makes them stale.
const char** CollectionView(const SMapCollection& collection)
{
    const char** view = arbNewArray<const char*>(SMapCollection::kLayers);
    for (int k = 0; k < SMapCollection::kLayers; ++k)
        view[k] = collection.m_astrMaps[k].c_str();
    return view;
}

const char*** SetsView(const ArbVector<SMapCollection>& sets)
{
    const char*** view = arbNewArray<const char**>(static_cast<int64_t>(sets.size()));
    // Clearing the entries first lets the handler below free the whole list without knowing how
    // far the loop got. If the second of three sets fails, entry 0 is real and entries 1 and 2 are
    // null.
    for (size_t i = 0; i < sets.size(); ++i)
        view[i] = nullptr;
    try {
        for (size_t i = 0; i < sets.size(); ++i)
            view[i] = CollectionView(sets[i]);
    } catch (...) {
        for (size_t i = 0; i < sets.size(); ++i)
            arbFreeArray(view[i]);
        arbFreeArray(view);
        // The caller has not received the outer array at this point, so it has to be freed here
        // before the error goes on.
        throw;
    }
    return view;
}

} // namespace

bool CArboraRT::GetMapBank(SMapBank& bank) const
{
    if (!Usable())
        return false;
    // A record that is used again gives up its former arrays first. When the tree is not usable,
    // the function has already returned and the record is unchanged.
    bank.Release();
    bool filled = false;
    arbGuard("CArboraRT::GetMapBank", [&] {
        const CMapBank& source = *m_pMapBank;
        // Each array is handed to the record as soon as it exists, so its release finds it.
        bank.m_pBranchMaps = CollectionView(source.m_cBranchMaps);
        bank.m_pLeafMaps = SetsView(source.m_aLeafMaps);
        bank.m_nNumLeafMapSets = static_cast<int32_t>(source.m_aLeafMaps.size());
        bank.m_pFrondMaps = SetsView(source.m_aFrondMaps);
        bank.m_nNumFrondMapSets = static_cast<int32_t>(source.m_aFrondMaps.size());
        bank.m_pCompositeMaps = CollectionView(source.m_cCompositeMaps);
        bank.m_pBillboardMaps = CollectionView(source.m_cBillboardMaps);
        bank.m_pSelfShadowMap = source.m_strSelfShadowMap.c_str();
        // Set as the last step, so it stays false if an error ended the work early. The partly
        // filled record is then emptied, and the caller gets a complete record or an empty one.
        filled = true;
    });
    if (!filled)
        bank.Release();
    return filled;
}

// Returns static strings that the caller must not free; a number outside 0 to 7, negative ones
// included, gives "Unknown" and not null.
const char* CArboraRT::MapTypeName(int32_t kind)
{
    static const char* const kNames[] = {"Diffuse", "Detail", "Normal", "Height", "Specular", "User 1", "User 2", "Shadow"};
    return kind >= 0 && kind < 8 ? kNames[kind] : "Unknown";
}

int32_t CArboraRT::GetCollisionObjectCount() const
{
    // Having no collision objects is an ordinary answer here and sets no error, whereas
    // GetCollisionObject reports it.
    if (!m_bRegistered || !m_pCollision)
        return 0;
    return static_cast<int32_t>(m_pCollision->m_aObjects.size());
}

bool CArboraRT::GetCollisionObject(uint32_t index, int32_t& kind, float* position, float* dimensions,
                                   float* angles) const
{
    if (!Usable())
        return false;
    if (!m_pCollision) {
        SetError("no collision objects are stored with this tree");
        return false;
    }
    const size_t count = m_pCollision->m_aObjects.size();
    // The index is unsigned, so a negative number passed by a caller arrives as a very large one
    // and is refused by this single test.
    if (index >= count) {
        char text[96];
        std::snprintf(text, sizeof text, "collision object index (%d) exceeds maximum index (%d)",
                      static_cast<int>(index), static_cast<int>(count));
        SetError(text);
        return false;
    }
    const SCollisionObject& object = m_pCollision->m_aObjects[index];
    kind = object.m_nKind;
    // Callers may pass null for the arrays they do not need; each of the others must have room for
    // three floats.
    if (position)
        std::copy(object.m_afPosition, object.m_afPosition + 3, position);
    // Three values are copied whatever the kind, though a section 12000 entry supplies just kind +
    // 1 of them. The caller should use kind to tell how many carry meaning.
    if (dimensions)
        std::copy(object.m_afDimensions, object.m_afDimensions + 3, dimensions);
    if (angles)
        std::copy(object.m_afAngles, object.m_afAngles + 3, angles);
    return true;
}

int32_t CArboraRT::GetCapsuleCount() const
{
    if (!m_bRegistered || !m_pCollision)
        return 0;
    // Capsules are the objects of kind 1, read from token 12003 with two dimensions.
    return static_cast<int32_t>(std::count_if(m_pCollision->m_aObjects.begin(), m_pCollision->m_aObjects.end(),
                                              [](const SCollisionObject& o) { return o.m_nKind == 1; }));
}

void CArboraRT::TransformCollisionObjects(const float m[16])
{
    if (!m_pCollision)
        return;
    // Dimensions follow the length the matrix gives the x axis (the matrices are uniform scales
    // with rotation and translation).
    const float scale = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    for (SCollisionObject& object : m_pCollision->m_aObjects) {
        const float* p = object.m_afPosition;
        // The result is built aside because p points at the position being replaced: writing x at
        // once would feed the new x into y and z. The translation is in m[12] to m[14], so (1, 2,
        // 3) under a scale of 2 and a shift of 10 in x becomes (12, 4, 6).
        float out[3];
        for (int j = 0; j < 3; ++j)
            out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
        std::copy(out, out + 3, object.m_afPosition);
        // Scales the dimensions that the object's kind uses; the second condition keeps the index
        // inside the array of three.
        for (int i = 0; i <= object.m_nKind && i < 3; ++i)
            object.m_afDimensions[i] *= scale;
    }
}

void CArboraRT::ScaleCollisionObjects(float factor)
{
    if (!Usable())
        return;
    if (!m_pCollision) {
        SetError("no collision objects are stored with this tree");
        return;
    }
    // A plain scale about the origin, so positions move away from or towards it as well. The
    // dimensions grow by the length of the first row, which is the absolute value of factor: with
    // -2 positions change sign while dimensions double.
    const float m[16] = {factor, 0, 0, 0, 0, factor, 0, 0, 0, 0, factor, 0, 0, 0, 0, 1};
    TransformCollisionObjects(m);
}

void CArboraRT::GetLightingAttributes(float values[8]) const
{
    if (!values)
        return;
    // The fourth stored value is handed out first and the first three move back by one. Stored
    // values 10, 11, 12, 13 come out as 13, 10, 11, 12, and the last four keep their places.
    static const int kOrder[8] = {3, 0, 1, 2, 4, 5, 6, 7};
    for (int i = 0; i < 8; ++i)
        values[i] = m_afShaderSupport[kOrder[i]];
}

const char* CArboraRT::GetUserData() const
{
    // The pointer leads to the tree's own copy, which ReadUserData frees when new text is loaded,
    // so callers must neither free it nor keep it across a load.
    return m_bRegistered ? m_pUserData : nullptr;
}
