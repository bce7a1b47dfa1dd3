// The tree engine's supplemental sections: tree-wide values, the per-branch-level sections and
// the leaf meshes.
#include "treekit/arb_engine.h"

#include "treekit/arb_error.h"
#include "treekit/arb_file.h"

#include <stdexcept>

namespace {

// Reads the next token; raises message unless it is expected.
void Expect(CTreeFileAccess& file, int32_t expected, const char* message)
{
    if (file.ReadInt() != expected)
        throw ArbFileError(message);
}

// A count read from the data: negative is the standard length error, and count records of at
// least minBytes each must fit in the bytes left.
size_t CheckedCount(const CTreeFileAccess& file, int32_t count, int32_t minBytes, const char* message)
{
    if (count < 0)
        throw std::length_error("vector too long");
    // The product is formed in 64 bits so that it cannot wrap: the largest count, 2147483647, at 8
    // bytes gives 17179869176. Checking before the caller reserves keeps a short file from asking
    // for a huge allocation.
    if (static_cast<uint64_t>(count) * static_cast<uint64_t>(minBytes) > file.BytesLeft())
        throw ArbFileError(message);
    return static_cast<size_t>(count);
}

// One map layer's texture coordinate controls, by token, in written order.
enum class Kind { Float, Bool };

// Ties a token to the member that holds its value. ParseLayer and SaveLayer both work from this
// table, so a new row extends reading and writing together.
struct LayerField {
    int32_t token;
    Kind kind;
    // Returns the address of the member inside the given controls; the type is lost here and
    // recovered from kind.
    void* (*at)(SArbTexControls&);
};

// The kind must match the member's real type, because the readers and writers cast the void
// pointer by kind alone and the compiler cannot check it.
#define ARB_LAYER(token, kind, member) \
    {token, Kind::kind, [](SArbTexControls& c) -> void* { return &c.member; }}

// The row order is the order SaveLayer writes, which is not numeric: 50009 comes before 50008, and
// 50017 before 50011. ParseLayer looks rows up by token and accepts any order.
const LayerField kLayerFields[] = {
    ARB_LAYER(50004, Float, m_fUScale),     ARB_LAYER(50005, Float, m_fVScale),
    ARB_LAYER(50006, Bool, m_bUAbsolute),   ARB_LAYER(50007, Bool, m_bVAbsolute),
    ARB_LAYER(50009, Bool, m_bRandomOffset), ARB_LAYER(50008, Float, m_fTwist),
    ARB_LAYER(50010, Float, m_fVOffset),    ARB_LAYER(50017, Float, m_fUOffset),
    ARB_LAYER(50011, Bool, m_bUWindow),     ARB_LAYER(50012, Bool, m_bVWindow),
    ARB_LAYER(50013, Float, m_afURange[0]), ARB_LAYER(50014, Float, m_afURange[1]),
    ARB_LAYER(50015, Float, m_afVRange[0]), ARB_LAYER(50016, Float, m_afVRange[1]),
    ARB_LAYER(50018, Bool, m_bCopyFirstLayer),
};

#undef ARB_LAYER

// Reads one layer framed by 50002 and 50003. Fields the data leaves out keep the value already in
// controls, and for a repeated field the last value stays.
void ParseLayer(CTreeFileAccess& file, SArbTexControls& controls)
{
    const char* const message = "malformed tex coord controls";
    Expect(file, 50002, message);
    for (int32_t token = file.ReadInt(); token != 50003; token = file.ReadInt()) {
        const LayerField* field = nullptr;
        for (const LayerField& f : kLayerFields)
            if (f.token == token)
                field = &f;
        // An unknown token cannot be skipped, since nothing in the data tells how many bytes its
        // value takes.
        if (!field)
            throw ArbFileError(message);
        void* p = field->at(controls);
        if (field->kind == Kind::Float)
            *static_cast<float*>(p) = file.ReadFloat();
        else
            *static_cast<bool*>(p) = file.ReadBool();
    }
}

void SaveLayer(CTreeFileAccess& file, const SArbTexControls& controls)
{
    file.WriteInt(50002);
    for (const LayerField& field : kLayerFields) {
        // The cast is needed only because the table's accessor takes a non-const reference; the
        // value is read through a const pointer and never changed.
        const void* p = field.at(const_cast<SArbTexControls&>(controls));
        file.WriteInt(field.token);
        if (field.kind == Kind::Float)
            file.WriteFloat(*static_cast<const float*>(p));
        else
            file.WriteBool(*static_cast<const bool*>(p));
    }
    file.WriteInt(50003);
}

// Per branch level, the fields of tokens first .. last strictly in the order given.
void ParseStrict(CTreeFileAccess& file, SArbBranchInfo& info, const int32_t* tokens, size_t count,
                 const char* message)
{
    for (size_t i = 0; i < count; ++i) {
        const int32_t token = file.ReadInt();
        // The token is compared first, so a field out of place fails before its value is read.
        // Passing the token as both limits narrows the accepted range to that single field.
        if (token != tokens[i] || !info.ReadSupplementalField(file, token, token, token))
            throw ArbFileError(message);
    }
}

// ParseFlareInfo demands these tokens in this order for each level, while SaveFlareInfo names the
// same span as 16002 to 16012. A change to one has to be made in the other.
const int32_t kFlareTokens[] = {16002, 16003, 16004, 16005, 16006, 16007, 16008, 16009, 16010, 16011, 16012};

} // namespace

// ---------------------------------------------------------------------------------------------
// Tree-wide values.

void CTreeEngine::SaveFlareSeed(CTreeFileAccess& file) const
{
    // A lone token and its value, with no end token to close it.
    file.WriteInt(16013);
    file.WriteInt(m_nFlareSeed);
}

// Accepts the fields in any order, and none at all: a section that goes straight to 27001 leaves
// the floor values as they were.
void CTreeEngine::ParseFloorInfo(CTreeFileAccess& file)
{
    for (int32_t token = file.ReadInt(); token != 27001; token = file.ReadInt()) {
        switch (token) {
        case 27002: m_bFloorEnabled = file.ReadBool(); break;
        case 27003: m_fFloorHeight = file.ReadFloat(); break;
        case 27004: m_nFloorLevel = file.ReadInt(); break;
        case 27005: m_fFloorExponent = file.ReadFloat(); break;
        case 27006: m_fFloorResistance = file.ReadFloat(); break;
        default: throw ArbFileError("malformed floor info");
        }
    }
}

void CTreeEngine::SaveFloorInfo(CTreeFileAccess& file) const
{
    file.WriteInt(27000);
    file.WriteInt(27002);
    file.WriteBool(m_bFloorEnabled);
    file.WriteInt(27003);
    file.WriteFloat(m_fFloorHeight);
    file.WriteInt(27004);
    file.WriteInt(m_nFloorLevel);
    file.WriteInt(27005);
    file.WriteFloat(m_fFloorExponent);
    file.WriteInt(27006);
    file.WriteFloat(m_fFloorResistance);
    file.WriteInt(27001);
}

// These settings live in the leaf information that the main block also fills, so this section
// touches only three of its members and leaves the rest alone.
void CTreeEngine::ParseLeafNormalSmoothing(CTreeFileAccess& file)
{
    for (int32_t token = file.ReadInt(); token != 28001; token = file.ReadInt()) {
        switch (token) {
        case 28002: m_cLeafInfo.m_bLeafNormals = file.ReadBool(); break;
        case 28003: m_cLeafInfo.m_fLeafNormalAngle = file.ReadFloat(); break;
        case 28004: m_cLeafInfo.m_nDarkeningDepth = file.ReadInt(); break;
        default: throw ArbFileError("malformed leaf normal smoothing info");
        }
    }
}

void CTreeEngine::SaveLeafNormalSmoothing(CTreeFileAccess& file) const
{
    file.WriteInt(28000);
    file.WriteInt(28002);
    file.WriteBool(m_cLeafInfo.m_bLeafNormals);
    file.WriteInt(28003);
    file.WriteFloat(m_cLeafInfo.m_fLeafNormalAngle);
    file.WriteInt(28004);
    file.WriteInt(m_cLeafInfo.m_nDarkeningDepth);
    file.WriteInt(28001);
}

void CTreeEngine::ParseClusterInfo(CTreeFileAccess& file)
{
    for (int32_t token = file.ReadInt(); token != 29001; token = file.ReadInt()) {
        // With a single known field, anything other than the end token must be 29002. Should it
        // occur more than once, the last value stays.
        if (token != 29002)
            throw ArbFileError("malformed cluster info");
        m_nGeometryStartLevel = file.ReadInt();
    }
}

void CTreeEngine::SaveClusterInfo(CTreeFileAccess& file) const
{
    file.WriteInt(29000);
    file.WriteInt(29002);
    file.WriteInt(m_nGeometryStartLevel);
    file.WriteInt(29001);
}

void CTreeEngine::ParseSupplementalGlobalInfo(CTreeFileAccess& file)
{
    for (int32_t token = file.ReadInt(); token != 74001; token = file.ReadInt()) {
        if (token != 74002)
            throw ArbFileError("malformed supplemental global info");
        m_fInitialRotation = file.ReadFloat();
    }
}

void CTreeEngine::SaveSupplementalGlobalInfo(CTreeFileAccess& file) const
{
    file.WriteInt(74000);
    file.WriteInt(74002);
    file.WriteFloat(m_fInitialRotation);
    file.WriteInt(74001);
}

// Unlike the sections that loop over tokens, this one has a fixed layout: both fields must be
// present, 24002 before 24003, and 24001 must follow at once.
void CTreeEngine::ParseSupplementalLeafPlacement(CTreeFileAccess& file)
{
    const char* const message = "malformed supplemental leaf placement info";
    Expect(file, 24002, message);
    m_cLeafInfo.m_fSupplementalPlacement = file.ReadFloat();
    Expect(file, 24003, message);
    m_cLeafInfo.m_nSupplementalPlacement = file.ReadInt();
    Expect(file, 24001, message);
}

// ---------------------------------------------------------------------------------------------
// Branch level sections.

void CTreeEngine::ParseTexCoordControls(CTreeFileAccess& file)
{
    const char* const message = "malformed tex coord controls";
    // Reads one group, meaning a framed block for each map layer of the given record. The same
    // lambda serves the branch levels and the root support.
    auto group = [&](SArbBranchInfo& info) {
        for (SArbTexControls& layer : info.m_aTexControls)
            ParseLayer(file, layer);
    };
    // The section stores no level count, so the branch levels must already have been read from the
    // main block. With three levels it expects three groups and then one more for the root
    // support; a different number in the data shows up as a wrong token at 50002 or 50001.
    for (SArbBranchInfo* info : m_aBranchLevels)
        group(*info);
    // The last group needs a record to be read into. The pointer is null once DeleteTransientData
    // has run, so this section has to be read before that.
    if (!m_pRootSupport)
        throw ArbFileError(message);
    group(*m_pRootSupport);
    Expect(file, 50001, message);
}

void CTreeEngine::SaveTexCoordControls(CTreeFileAccess& file) const
{
    file.WriteInt(50000);
    auto group = [&](const SArbBranchInfo& info) {
        for (const SArbTexControls& layer : info.m_aTexControls)
            SaveLayer(file, layer);
    };
    for (const SArbBranchInfo* info : m_aBranchLevels)
        group(*info);
    if (m_pRootSupport)
        group(*m_pRootSupport);
    file.WriteInt(50001);
}

void CTreeEngine::ParseTextureControls(CTreeFileAccess& file)
{
    // Both fields are required for each level, in this order, and there is no token between
    // levels. Two levels therefore read as 15002, 15003, 15002, 15003, 15001.
    const int32_t tokens[] = {15002, 15003};
    for (SArbBranchInfo* info : m_aBranchLevels)
        ParseStrict(file, *info, tokens, 2, "malformed texture controls");
    Expect(file, 15001, "malformed texture controls");
}

// Writes the random offset and twist of layer 0 only. SaveTexCoordControls writes the same two
// members under 50009 and 50008, along with those of the other layers.
void CTreeEngine::SaveTextureControls(CTreeFileAccess& file) const
{
    file.WriteInt(15000);
    for (const SArbBranchInfo* info : m_aBranchLevels) {
        file.WriteInt(15002);
        file.WriteBool(info->m_aTexControls[0].m_bRandomOffset);
        file.WriteInt(15003);
        file.WriteFloat(info->m_aTexControls[0].m_fTwist);
    }
    file.WriteInt(15001);
}

void CTreeEngine::ParseFlareInfo(CTreeFileAccess& file)
{
    for (SArbBranchInfo* info : m_aBranchLevels)
        ParseStrict(file, *info, kFlareTokens, sizeof kFlareTokens / sizeof kFlareTokens[0], "malformed flare info");
    Expect(file, 16001, "malformed flare info");
}

void CTreeEngine::SaveFlareInfo(CTreeFileAccess& file) const
{
    file.WriteInt(16000);
    // The range has to yield exactly the sequence in kFlareTokens, because the reader rejects a
    // gap or a different order.
    for (const SArbBranchInfo* info : m_aBranchLevels)
        info->SaveSupplementalFields(file, 16002, 16012);
    file.WriteInt(16001);
}

void CTreeEngine::ParseLightSeamReduction(CTreeFileAccess& file)
{
    const int32_t tokens[] = {23002, 23003};
    for (SArbBranchInfo* info : m_aBranchLevels)
        ParseStrict(file, *info, tokens, 2, "malformed light seam reduction info");
    Expect(file, 23001, "malformed light seam reduction info");
}

// Each level has its own frame, 26002 to 26003, so its fields may be left out or reordered, which
// the unframed flare and texture sections do not allow. The level count still comes from the
// branch levels already loaded.
void CTreeEngine::ParseSupplementalBranchInfo(CTreeFileAccess& file)
{
    const char* const message = "malformed supplemental branch info";
    for (SArbBranchInfo* info : m_aBranchLevels) {
        Expect(file, 26002, message);
        for (int32_t token = file.ReadInt(); token != 26003; token = file.ReadInt())
            if (!info->ReadSupplementalField(file, token, 26004, 26023))
                throw ArbFileError(message);
    }
    Expect(file, 26001, message);
}

void CTreeEngine::SaveSupplementalBranchInfo(CTreeFileAccess& file) const
{
    file.WriteInt(26000);
    for (const SArbBranchInfo* info : m_aBranchLevels) {
        file.WriteInt(26002);
        info->SaveSupplementalFields(file, 26004, 26023);
        file.WriteInt(26003);
    }
    file.WriteInt(26001);
}

// Has to run after the texture coordinate section, which supplies both the switches and layer 0's
// final values. The root support record is not touched.
void CTreeEngine::CopyFirstLayerControls()
{
    // Layer 0 is the source, so the inner loop starts at 1. The whole record is assigned, and the
    // copied layer's own switch is thereby replaced by layer 0's.
    for (SArbBranchInfo* info : m_aBranchLevels)
        for (int layer = 1; layer < SArbBranchInfo::kMapLayers; ++layer)
            if (info->m_aTexControls[layer].m_bCopyFirstLayer)
                info->m_aTexControls[layer] = info->m_aTexControls[0];
}

// ---------------------------------------------------------------------------------------------
// Leaf meshes.

namespace {

const char kMalformedMesh[] = "malformed mesh info";

// Called after 71005 and reads through 71011. The end token is tested only after a field, so a
// vertex needs at least one; members without a field stay 0.
void ParseMeshVertex(CTreeFileAccess& file, SArbMeshVertex& vertex)
{
    int32_t token = file.ReadInt();
    do {
        switch (token) {
        case 71006: file.ReadVector3(vertex.m_afPosition); break;
        case 71007: file.ReadVector3(vertex.m_afNormal); break;
        case 71008: file.ReadVector3(vertex.m_afFrame1); break;
        case 71009: file.ReadVector3(vertex.m_afFrame2); break;
        case 71010:
            vertex.m_afTexCoord[0] = file.ReadFloat();
            vertex.m_afTexCoord[1] = file.ReadFloat();
            break;
        default: throw ArbFileError(kMalformedMesh);
        }
        token = file.ReadInt();
    } while (token != 71011);
}

// Reads one mesh after its 71002. Names, vertices and indices may be interleaved, which is why the
// indices are checked only once the end token has been reached.
void ParseMesh(CTreeFileAccess& file, SArbMeshInfo& mesh)
{
    int32_t token = file.ReadInt();
    do {
        switch (token) {
        case 71003: file.ReadString(mesh.m_strName); break;
        // The stated count only reserves room. The vertices that exist are those with a 71005
        // record, so a count of 4 followed by three records gives three vertices.
        case 71004:
            // A vertex is at least its 71005 and 71011.
            mesh.m_aVertices.reserve(mesh.m_aVertices.size() + CheckedCount(file, file.ReadInt(), 8, kMalformedMesh));
            break;
        case 71005: {
            SArbMeshVertex vertex;
            ParseMeshVertex(file, vertex);
            mesh.m_aVertices.push_back(vertex);
            break;
        }
        case 71012:
            // An index is its 71013 and the int.
            mesh.m_aIndices.reserve(mesh.m_aIndices.size() + CheckedCount(file, file.ReadInt(), 8, kMalformedMesh));
            break;
        case 71013: mesh.m_aIndices.push_back(file.ReadInt()); break;
        default: throw ArbFileError(kMalformedMesh);
        }
        token = file.ReadInt();
    } while (token != 71014);
    // Leaf geometry reads the vertices through these indices.
    const size_t vertices = mesh.m_aVertices.size();
    // Runs after the loop because an index may come before the vertex it names. With 4 vertices
    // the accepted indices are 0 to 3, and a mesh with indices but no vertices is malformed.
    for (int32_t index : mesh.m_aIndices)
        if (index < 0 || static_cast<size_t>(index) >= vertices)
            throw ArbFileError(kMalformedMesh);
}

} // namespace

// Appends meshes in file order. That order is their identity: the index stored for a leaf map and
// the one given to GetMesh both count from the first mesh here.
void CTreeEngine::ParseMeshInfo(CTreeFileAccess& file)
{
    int32_t token = file.ReadInt();
    do {
        switch (token) {
        case 71001:
            // A mesh is at least its 71002 and 71014.
            m_aMeshes.reserve(m_aMeshes.size() + CheckedCount(file, file.ReadInt(), 8, kMalformedMesh));
            break;
        case 71002: {
            SArbMeshInfo* mesh = arbNew<SArbMeshInfo>();
            // Until push_back succeeds the mesh belongs to this block alone, so a parse error or a
            // failed allocation must delete it here. Afterwards the list owns it and DeleteMeshes
            // frees it; push_back is the last step in the try, so the two never both delete it.
            try {
                ParseMesh(file, *mesh);
                m_aMeshes.push_back(mesh);
            } catch (...) {
                arbDelete(mesh);
                throw;
            }
            break;
        }
        default: throw ArbFileError(kMalformedMesh);
        }
        token = file.ReadInt();
    } while (token != 71015);
}

// Each count goes out ahead of its records so that the reader can check it against the bytes left
// and reserve once.
void CTreeEngine::SaveMeshInfo(CTreeFileAccess& file) const
{
    file.WriteInt(71000);
    file.WriteInt(71001);
    file.WriteInt(static_cast<int32_t>(m_aMeshes.size()));
    for (const SArbMeshInfo* mesh : m_aMeshes) {
        file.WriteInt(71002);
        file.WriteInt(71003);
        file.WriteString(mesh->m_strName);
        file.WriteInt(71004);
        file.WriteInt(static_cast<int32_t>(mesh->m_aVertices.size()));
        for (const SArbMeshVertex& v : mesh->m_aVertices) {
            file.WriteInt(71005);
            file.WriteInt(71006);
            file.WriteVector3(v.m_afPosition);
            file.WriteInt(71007);
            file.WriteVector3(v.m_afNormal);
            file.WriteInt(71008);
            file.WriteVector3(v.m_afFrame1);
            file.WriteInt(71009);
            file.WriteVector3(v.m_afFrame2);
            file.WriteInt(71010);
            file.WriteFloat(v.m_afTexCoord[0]);
            file.WriteFloat(v.m_afTexCoord[1]);
            file.WriteInt(71011);
        }
        file.WriteInt(71012);
        file.WriteInt(static_cast<int32_t>(mesh->m_aIndices.size()));
        for (int32_t index : mesh->m_aIndices) {
            file.WriteInt(71013);
            file.WriteInt(index);
        }
        file.WriteInt(71014);
    }
    file.WriteInt(71015);
}

// Entries carry no map number; their position in the section selects the leaf map. The leaf
// information must therefore be loaded first, or there are no maps to receive the values.
void CTreeEngine::ParseLeafMeshInfo(CTreeFileAccess& file)
{
    ArbVector<SArbLeafMap>& maps = m_cLeafInfo.m_aMaps;
    size_t entry = 0;
    for (int32_t token = file.ReadInt(); token != 72004; token = file.ReadInt(), ++entry) {
        if (token != 7000)
            continue;
        // Entries past the leaf maps are read into this and dropped.
        SArbLeafMap dropped;
        // With two leaf maps, a third entry lands in the throwaway record. Its fields still have
        // to be read to reach the token that follows.
        SArbLeafMap& map = entry < maps.size() ? maps[entry] : dropped;
        int32_t field = file.ReadInt();
        do {
            switch (field) {
            case 72001: map.m_bUsesMesh = file.ReadBool(); break;
            // The value is stepped over and SaveLeafMeshInfo does not write this token, so it does
            // not survive a load and save.
            case 72002: file.Skip(4); break;
            case 72003: map.m_nMeshIndex = file.ReadInt(); break;
            case 72005: map.m_afPlacement[0] = file.ReadFloat(); break;
            case 72006: map.m_afPlacement[1] = file.ReadFloat(); break;
            default: throw ArbFileError("malformed leaf mesh info");
            }
            field = file.ReadInt();
        } while (field != 7001);
    }
}

void CTreeEngine::SaveLeafMeshInfo(CTreeFileAccess& file) const
{
    file.WriteInt(72000);
    // Maps without a mesh get an entry too, because leaving one out would shift the later entries
    // onto the wrong maps.
    for (const SArbLeafMap& map : m_cLeafInfo.m_aMaps) {
        file.WriteInt(7000);
        file.WriteInt(72001);
        file.WriteBool(map.m_bUsesMesh);
        file.WriteInt(72003);
        file.WriteInt(map.m_nMeshIndex);
        file.WriteInt(72005);
        file.WriteFloat(map.m_afPlacement[0]);
        file.WriteInt(72006);
        file.WriteFloat(map.m_afPlacement[1]);
        file.WriteInt(7001);
    }
    file.WriteInt(72004);
}

// The mesh index of a leaf map is stored as read, without a check against the mesh list, so this
// range test is what catches a bad one. The engine keeps ownership of the result, which is valid
// until DeleteMeshes runs.
const SArbMeshInfo* CTreeEngine::GetMesh(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_aMeshes.size())
        return nullptr;
    return m_aMeshes[static_cast<size_t>(index)];
}

// The list holds raw pointers, so each mesh is deleted by hand before the storage goes. The swap
// leaves the list empty, which makes a second call harmless and lets GetMesh return null from then
// on.
void CTreeEngine::DeleteMeshes()
{
    for (SArbMeshInfo* mesh : m_aMeshes)
        arbDelete(mesh);
    ArbVector<SArbMeshInfo*>().swap(m_aMeshes);
}
