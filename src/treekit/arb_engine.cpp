/*
 * Reads and writes the main token block of a tree model, turns camera distance into a LOD value
 * and owns the data that loading and growth need. Parse hands each section to its reader, and
 * ParseGeneralInfo in turn nests the branch levels. Save emits the block in the same token
 * language, with fixed fillers for fields the readers discard. Branch levels and the root support
 * record are raw pointers that the engine holds until DeleteTransientData frees them, so saving
 * has to come before that call.
 */
#include "treekit/arb_engine.h"

#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arb_math.h"
#include "treekit/arb_random.h"
#include "treekit/arbora_local.h"

namespace {

const char kFormat[] = "__ArbAtf_02_";
constexpr size_t kFormatLength = sizeof kFormat - 1;

} // namespace

void CArbPosition::Assign(const CArbPosition& other)
{
    for (int i = 0; i < 3; ++i)
        m_afPosition[i] = other.m_afPosition[i];
}

// Fields may come in any order and an absent one keeps its current value. The end token is tested
// before the switch, so an empty section is accepted.
void ParseGeneralWindInfo(SArbWindInfo& wind, CTreeFileAccess& file)
{
    float dropped[3];
    for (int32_t token = file.ReadInt(); token != 1012; token = file.ReadInt()) {
        switch (token) {
        case 5000:
        case 5001:
        case 5003: file.ReadVector3(dropped); break;
        case 5002: file.ReadVector3(wind.m_afRange); break;
        case 5004: file.ReadVector3(wind.m_afParameters); break;
        case 5005: wind.m_fStrength = file.ReadFloat(); break;
        case 5006: file.Skip(1); break;
        default: throw ArbFileError("malformed general wind information");
        }
    }
}

void SaveGeneralWindInfo(const SArbWindInfo& wind, CTreeFileAccess& file)
{
    // Stands in for the three vectors the reader throws away, so whatever a loaded file held under
    // 5000, 5001 and 5003 is written back as zeros.
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    file.WriteInt(1011);
    file.WriteInt(5000);
    file.WriteVector3(zero);
    file.WriteInt(5001);
    file.WriteVector3(zero);
    file.WriteInt(5002);
    file.WriteVector3(wind.m_afRange);
    file.WriteInt(5003);
    file.WriteVector3(zero);
    file.WriteInt(5004);
    file.WriteVector3(wind.m_afParameters);
    file.WriteInt(5005);
    file.WriteFloat(wind.m_fStrength);
    file.WriteInt(5006);
    file.WriteBool(false);
    file.WriteInt(1012);
}

CTreeEngine::CTreeEngine(CIndexedGeometry* branchGeometry) : m_pBranchGeometry(branchGeometry)
{
    arbRandom seeded;
    (void)seeded;
    // Members made so far are destroyed by the language when this throws.
    m_pRootSupport = arbNew<SRootSupportInfo>();
}

CTreeEngine::~CTreeEngine()
{
    // The tree object releases the transient data first while it is intact; a tree engine made
    // alone (tests, failed construction of the tree) releases it here.
    if (m_bTransientIntact)
        DeleteTransientData();
}

bool CTreeEngine::Parse(CTreeFileAccess& file)
{
    if (file.ReadInt() != 1000)
        throw ArbFileError("missing begin_file token");
    ArbString format;
    file.ReadString(format);
    if (format.size() != kFormatLength || format.compare(0, kFormatLength, kFormat) != 0)
        throw ArbFileError("not a valid Arbora ATF file");
    int32_t token = file.ReadInt();
    // The end token is tested only after a section has been read, so a block with 1001 directly
    // after the format string is rejected.
    do {
        switch (token) {
        case 1002: ParseGeneralInfo(file); break;
        case 1004: m_cLeafInfo.Parse(file); break;
        case 1011: ParseGeneralWindInfo(m_cWind, file); break;
        default: throw ArbFileError("malformed Arbora ATF file");
        }
        token = file.ReadInt();
    } while (token != 1001);
    // The leaf LOD block is optional. Peeking leaves a token that belongs to someone else unread
    // for the caller, while 7000 itself is consumed because ParseLeafLodData starts after it.
    if (file.MoreData() && file.PeekInt() == 7000) {
        file.ReadInt();
        ParseLeafLodData(file);
    }
    return true;
}

void CTreeEngine::Save(CTreeFileAccess& file) const
{
    file.WriteInt(1000);
    file.WriteString(kFormat, kFormatLength);
    file.WriteInt(1002);
    file.WriteInt(2000);
    file.WriteString(m_strBranchTexture);
    file.WriteInt(2001);
    file.WriteFloat(m_fFarLod);
    file.WriteInt(2002);
    file.WriteBool(false);
    file.WriteInt(2003);
    file.WriteFloat(m_fNearLod);
    file.WriteInt(2005);
    file.WriteInt(m_nSeed);
    file.WriteInt(2006);
    file.WriteFloat(m_fSize);
    file.WriteInt(2004);
    // Four filler bytes, matching the Skip(4) that ParseGeneralInfo does for 2004.
    file.WriteInt(0);
    file.WriteInt(2007);
    file.WriteFloat(m_fSizeVariance);
    SaveBranchData(file);
    file.WriteInt(1003);
    m_cLeafInfo.Save(file);
    SaveGeneralWindInfo(m_cWind, file);
    file.WriteInt(1001);
}

void CTreeEngine::ParseGeneralInfo(CTreeFileAccess& file)
{
    int32_t token = file.ReadInt();
    do {
        switch (token) {
        case 2000: file.ReadString(m_strBranchTexture); break;
        case 2001: m_fFarLod = file.ReadFloat(); break;
        case 2002: file.Skip(1); break;
        case 2003: m_fNearLod = file.ReadFloat(); break;
        case 2004: file.Skip(4); break;
        case 2005: SetSeed(file.ReadInt()); break;
        case 2006: m_fSize = file.ReadFloat(); break;
        case 2007: m_fSizeVariance = file.ReadFloat(); break;
        case 1014: ParseBranchData(file); break;
        default: throw ArbFileError("malformed general tree information");
        }
        token = file.ReadInt();
    } while (token != 1003);
}

void CTreeEngine::ReleaseBranchLevels()
{
    for (SArbBranchInfo* info : m_aBranchLevels)
        SArbBranchInfo::Release(info);
    // Emptying the list drops the released pointers, so a repeated call finds nothing to release
    // twice.
    m_aBranchLevels.clear();
}

void CTreeEngine::ApplyDefaultCurves()
{
    auto apply = [](SArbBranchInfo& info) {
        for (arbBezierSpline* curve : {&info.m_cSideProfile, &info.m_cNormalSmoothing, &info.m_cRoughnessProfile,
                                       &info.m_cChildDensity, &info.m_cSmoothingStart, &info.m_cTwist})
            if (curve->m_nNumPoints <= 0)
                curve->Parse("BezierSpline 0 1 0 { 2 0 1 1 0 0.1 1 1 1 0 0.1 }");
    };
    if (m_pRootSupport)
        apply(*m_pRootSupport);
    for (SArbBranchInfo* info : m_aBranchLevels)
        apply(*info);
}

void CTreeEngine::ParseBranchData(CTreeFileAccess& file)
{
    // A repeated 1014 section replaces the earlier levels instead of adding to them.
    ReleaseBranchLevels();
    const int32_t count = file.ReadInt();
    // Each level is at least its 1016 and 1017.
    file.CheckCount(count, 8);
    // With the room reserved, push_back cannot fail on allocation and lose the level that ParseNew
    // has just returned. If a later level throws, the earlier ones are already in the list and are
    // released with it.
    m_aBranchLevels.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        m_aBranchLevels.push_back(SArbBranchInfo::ParseNew(file));
    if (file.ReadInt() != 1015)
        throw ArbFileError("malformed branch data");
}

void CTreeEngine::SaveBranchData(CTreeFileAccess& file) const
{
    file.WriteInt(1014);
    file.WriteInt(static_cast<int32_t>(m_aBranchLevels.size()));
    for (const SArbBranchInfo* info : m_aBranchLevels) {
        file.WriteInt(1016);
        info->SaveGeneral(file);
        file.WriteInt(1017);
    }
    file.WriteInt(1015);
}

void CTreeEngine::SetSeed(int32_t value)
{
    if (value == 0) {
        arbRandom random;
        random.Seed(-1);
        // The drawn number is stored, not the 0, so a later Save writes a seed that reproduces
        // this draw.
        m_nSeed = static_cast<int32_t>(random.GetUniform(2.0f, 1000000.0f));
    } else if (value != 1) {
        m_nSeed = value;
    }
}

// Falls linearly from 1 at the near limit to 0 at the far limit. With limits 100 and 1100, a
// distance of 600 gives 1 - 500 / 1000 = 0.5, and a distance of 50 gives 1.05, which is clamped to
// 1.
float CTreeEngine::LodAt(const float position[3]) const
{
    const float* camera = arbKit().m_afCameraPosition;
    float squared = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = camera[i] - position[i];
        squared += d * d;
    }
    const float distance = arbApproxSqrt(squared);
    float lod;
    // Equal or reversed limits leave no range to divide by, so the value becomes a step at the
    // near limit.
    if (m_fFarLod <= m_fNearLod)
        lod = distance <= m_fNearLod ? 1.0f : 0.0f;
    else
        lod = 1.0f - (distance - m_fNearLod) / (m_fFarLod - m_fNearLod);
    // Written as a negated test so that NaN, which fails every comparison, also ends up as 0.
    if (!(lod >= 0.0f))
        lod = 0.0f;
    if (lod > 1.0f)
        lod = 1.0f;
    return lod;
}

float CTreeEngine::ComputeLodLevel()
{
    m_fLodValue = LodAt(m_afPosition);
    return m_fLodValue;
}

void CTreeEngine::DeleteTransientData()
{
    if (!m_bTransientIntact)
        return;
    ReleaseBranches();
    ReleaseBranchLevels();
    m_aBranchLevels.shrink_to_fit();
    ReleaseLeafLods();
    DeleteMeshes();
    // Swapping with an empty vector gives the storage back, which clear would not promise.
    ArbVector<CBillboardLeaf>().swap(m_aLeaves);
    arbDelete(m_pRootSupport);
    // ApplyDefaultCurves and the texture coordinate sections test this pointer, so it must not
    // keep the freed address.
    m_pRootSupport = nullptr;
    m_bTransientIntact = false;
}
