// A tree's wind, lighting and material settings, and the kit-wide wind table, time and lights.

#include "treekit/arb_engine.h"
#include "treekit/arb_lighting.h"
#include "treekit/arb_wind.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

// Passes a tree's wind, lighting and material settings to the engines that hold them, and keeps
// the wind table, time and lights that trees share. Method, material and matrix range setters go
// through BeforeCompute, so they must come before Compute; wind strength may change at any time on
// a usable tree. A strength change goes to the wind engine, then MarkWindStale flags geometry
// whose wind runs on the processor, and a later ComputeWindEffects moves its vertices. A new
// matrix or time instead reaches the trees through event 0. Refusals leave their reason in the
// kit's error text.
constexpr const char* kStrengthRefused = "SetWindStrength() expects new wind strength >= 0.0";

// The level of one kind for a LOD value: truncate((1 - v) n), the last level for v = 0.
int32_t PlainLevel(float value, int32_t levels)
{
    // With no levels the answer is still 0, so a caller must check that level 0 exists before
    // indexing with it.
    if (levels <= 0)
        return 0;
    const float x = (1.0f - value) * static_cast<float>(levels);
    // Written as a negated test so that NaN, like any value of 1 or more, gives level 0.
    if (!(x > 0.0f))
        return 0;
    // The comparison comes before the cast because a far negative value could give an x too large
    // for int32_t. With 4 levels, value 0.5 gives x = 2 and level 2; value 0 gives x = 4, which
    // the next line pulls back to 3.
    const int32_t i = x >= static_cast<float>(levels) ? levels : static_cast<int32_t>(x);
    return i == levels ? levels - 1 : i;
}

// Here 1 is leaves, 2 fronds and anything else branches, as in SetLightingMethod. The wind methods
// number them differently: 1 is fronds and 2 leaves.
SArbMaterial* MaterialOf(CLightingEngine& engine, int32_t kind)
{
    return kind == 1 ? &engine.m_cLeafMaterial : kind == 2 ? &engine.m_cFrondMaterial : &engine.m_cBranchMaterial;
}

} // namespace

// The shared gate of the setters that Compute reads from. The name goes into the message, so it
// must be the public method's own. An unusable tree is refused without a message from here.
bool CArboraRT::BeforeCompute(const char* name) const
{
    if (!Usable())
        return false;
    if (!m_bComputed)
        return true;
    SetError((std::string(name) + "() has no effect after Compute() has been called").c_str());
    return false;
}

// Callers must have checked Usable, since the wind engine is read untested. Branch and frond
// geometry may be absent and are skipped then.
void CArboraRT::MarkWindStale()
{
    const int32_t* methods = m_pWindEngine->m_anMethods;
    if (methods[0] == 1 && m_pBranchGeometry)
        m_pBranchGeometry->m_bWindCurrent = false;
    if (methods[1] == 1 && m_pFrondGeometry)
        m_pFrondGeometry->m_bWindCurrent = false;
    // Rocking leaves go stale under any wind method, not just the processor one.
    if (methods[2] == 1 || m_pWindEngine->m_bLeafRocking)
        m_pLeafGeometry->Invalidate();
}

void CArboraRT::SetNumWindMatrices(int32_t count)
{
    // Clamped while still signed: -1 becomes 1 instead of a huge unsigned count, and 70000 becomes
    // 65535.
    arbKit().m_cWindMatrices.SetNumMatrices(static_cast<uint32_t>(std::clamp(count, 1, 65535)));
}

void CArboraRT::SetWindMatrix(uint32_t index, const float* matrix)
{
    CWindMatrices& table = arbKit().m_cWindMatrices;
    if (!matrix) {
        SetError("SetWindMatrix() requires a non-NULL matrix pointer");
        return;
    }
    // There is no return value, so the error text is the caller's one sign that the table was left
    // as it was.
    if (index >= table.m_nCount) {
        SetError("SetWindMatrix() - matrix index out of range");
        return;
    }
    table.SetMatrix(index, matrix);
    // Sent after the matrix is stored, so that trees reacting to the event find the new one. It
    // goes out for each matrix set.
    NotifyAllTreesOfEvent(0);
}

bool CArboraRT::SetLocalMatrices(uint32_t first, uint32_t count)
{
    if (!BeforeCompute("SetLocalMatrices"))
        return false;
    // In 64 bits: a range of no matrices, or one wrapping past 2^32, is refused too.
    const uint64_t last = static_cast<uint64_t>(first) + count;
    // The end is exclusive: first 2 with count 3 needs a table of at least 5. First 4294967295
    // with count 2 gives 4294967297 here and is refused; in 32 bits it would wrap to 1 and pass.
    if (count == 0 || last > arbKit().m_cWindMatrices.m_nCount) {
        SetError("SetLocalMatrices() parameters exceed available wind matrices");
        return false;
    }
    m_pWindEngine->SetLocalMatrices(static_cast<int32_t>(first), static_cast<int32_t>(count));
    return true;
}

void CArboraRT::GetLocalMatrices(uint32_t& first, uint32_t& count) const
{
    // Both outputs are cleared first, so an unusable tree reports an empty range, which
    // SetLocalMatrices never accepts.
    first = count = 0;
    if (!Usable())
        return;
    first = static_cast<uint32_t>(m_pWindEngine->m_nFirstMatrix);
    count = static_cast<uint32_t>(m_pWindEngine->m_nNumMatrices);
}

void CArboraRT::SetTime(float time)
{
    arbKit().m_fTime = time;
    NotifyAllTreesOfEvent(0);
}

bool CArboraRT::SetWindStrength(float strength, const float* rockAngles, const float* flutterAngles, int32_t angles)
{
    if (!Usable())
        return false;
    if (strength < 0.0f) {
        SetError(kStrengthRefused);
        return false;
    }
    // A negative angle count is passed on as 0, meaning no table entries.
    m_pWindEngine->SetLeafAngles(strength, rockAngles, flutterAngles, std::max(angles, 0));
    MarkWindStale();
    return true;
}

float CArboraRT::SetWindStrength(float strength, float oldStrength, float oldPhase)
{
    if (!Usable())
        return 0.0f;
    if (strength < 0.0f) {
        SetError(kStrengthRefused);
        return 0.0f;
    }
    // The engine works out the phase that keeps the sine continuous; the caller keeps it to pass
    // as oldPhase at the next change. Geometry is marked stale only after the new strength is in
    // place.
    const float phase = m_pWindEngine->ChangeStrength(strength, oldStrength, oldPhase);
    MarkWindStale();
    return phase;
}

float CArboraRT::GetWindStrength() const
{
    return Usable() ? m_pWindEngine->m_fStrength : 0.0f;
}

void CArboraRT::ResetWindState()
{
    if (Usable())
        m_pWindEngine->ResetRocking();
}

bool CArboraRT::SetWindMethod(int32_t kind, int32_t method, const char* name)
{
    if (!BeforeCompute(name))
        return false;
    CIndexedGeometry* geometry = kind == 0 ? m_pBranchGeometry : kind == 1 ? m_pFrondGeometry : nullptr;
    // A reference into the engine's array, so the test below must read the old method before the
    // assignment overwrites it.
    int32_t& current = m_pWindEngine->m_anMethods[kind];
    if (geometry && method == 2 && current == 1) {
        // Leaving processor wind: the positions settle once at the present matrices.
        geometry->m_bWindCurrent = false;
        // Level 0 is the nearest level. This must run before m_bKeepWind is cleared and the method
        // changes below.
        geometry->ComputeWindEffects(0);
    }
    current = method;
    if (geometry) {
        // The geometry holds its own copy of the choice, which has to agree with the engine's
        // entry. Leaves take only the keep flag.
        geometry->m_bKeepWind = method != 2;
        geometry->m_nWindMethod = method;
    } else if (kind == 2) {
        m_pLeafGeometry->m_bKeepWind = method != 2;
    }
    return true;
}

bool CArboraRT::SetBranchWindMethod(int32_t method)
{
    return SetWindMethod(0, method, "SetBranchWindMethod");
}

bool CArboraRT::SetFrondWindMethod(int32_t method)
{
    return SetWindMethod(1, method, "SetFrondWindMethod");
}

bool CArboraRT::SetLeafWindMethod(int32_t method)
{
    return SetWindMethod(2, method, "SetLeafWindMethod");
}

int32_t CArboraRT::GetBranchWindMethod() const
{
    // The 0 for an unusable tree is also the code for GPU wind, so it does not tell the two apart.
    // The other method getters share this.
    return Usable() ? m_pWindEngine->m_anMethods[0] : 0;
}

int32_t CArboraRT::GetFrondWindMethod() const
{
    return Usable() ? m_pWindEngine->m_anMethods[1] : 0;
}

int32_t CArboraRT::GetLeafWindMethod() const
{
    return Usable() ? m_pWindEngine->m_anMethods[2] : 0;
}

bool CArboraRT::SetNumLeafRockingGroups(uint32_t groups)
{
    if (!BeforeCompute("SetNumLeafRockingGroups"))
        return false;
    // Zero groups become 1, and the cap keeps the cast in range: 3000000000 is stored as
    // 2147483647.
    m_pTreeEngine->m_cLeafInfo.m_nRockingGroups =
        groups == 0 ? 1 : static_cast<int32_t>(std::min<uint32_t>(groups, INT32_MAX));
    return true;
}

void CArboraRT::SetLeafRockingState(bool on)
{
    if (Usable())
        m_pWindEngine->m_bLeafRocking = on;
}

bool CArboraRT::GetLeafRockingState() const
{
    return Usable() && m_pWindEngine->m_bLeafRocking;
}

void CArboraRT::ComputeWindEffects(bool branches, bool leaves, bool fronds)
{
    if (!Usable())
        return;
    arbGuard("CArboraRT::ComputeWindEffects", [&] {
        // The LOD value picks the level handed to the geometry. An instance goes by its own value
        // alone, although the vertices it moves are shared with the whole model.
        float value = m_pTreeEngine->m_fLodValue;
        if (m_pInstance) {
            value = m_pInstance->m_fLodValue;
        } else {
            // A base tree takes the highest value among itself and its instances, so the nearest
            // one decides. With 4 levels, a base at 0.2 alone gives level 3, but an instance at
            // 0.9 brings it to level 0.
            for (const CArboraRT* instance : *m_pInstances)
                if (instance->m_pInstance)
                    value = std::max(value, instance->m_pInstance->m_fLodValue);
        }
        const int32_t* methods = m_pWindEngine->m_anMethods;
        if (branches && methods[0] == 1 && m_pBranchGeometry)
            m_pBranchGeometry->ComputeWindEffects(PlainLevel(value, m_pBranchGeometry->LevelCount()));
        if (fronds && methods[1] == 1 && m_pFrondGeometry)
            m_pFrondGeometry->ComputeWindEffects(PlainLevel(value, m_pFrondGeometry->LevelCount()));
        if (leaves && methods[2] == 1)
            m_pLeafGeometry->Invalidate();
    });
}

bool CArboraRT::SetMaterial(int32_t kind, const float* material, const char* name)
{
    if (!BeforeCompute(name))
        return false;
    if (!material) {
        SetError((std::string(name) + "() requires a non-NULL material pointer").c_str());
        return false;
    }
    // Copies the whole record, so the caller's array must hold all 13 floats and may be freed
    // afterwards.
    std::memcpy(MaterialOf(*m_pLightingEngine, kind)->m_af, material, sizeof(SArbMaterial::m_af));
    return true;
}

bool CArboraRT::SetBranchMaterial(const float* material)
{
    return SetMaterial(0, material, "SetBranchMaterial");
}

bool CArboraRT::SetLeafMaterial(const float* material)
{
    return SetMaterial(1, material, "SetLeafMaterial");
}

bool CArboraRT::SetFrondMaterial(const float* material)
{
    return SetMaterial(2, material, "SetFrondMaterial");
}

const float* CArboraRT::GetBranchMaterial() const
{
    // Points into the lighting engine, not at a copy: a later SetBranchMaterial shows through it,
    // and it must not outlive the model.
    return Usable() ? m_pLightingEngine->m_cBranchMaterial.m_af : nullptr;
}

const float* CArboraRT::GetLeafMaterial() const
{
    return Usable() ? m_pLightingEngine->m_cLeafMaterial.m_af : nullptr;
}

const float* CArboraRT::GetFrondMaterial() const
{
    return Usable() ? m_pLightingEngine->m_cFrondMaterial.m_af : nullptr;
}

bool CArboraRT::SetLightingMethod(int32_t kind, int32_t method, const char* name)
{
    if (!BeforeCompute(name))
        return false;
    // Only 1 counts as static. Any other number is stored as given and treated as dynamic by the
    // geometry flag.
    const bool statically = method == 1;
    switch (kind) {
    case 0:
        // The engine keeps the method even when there is no branch geometry to flag; fronds work
        // the same way.
        m_pLightingEngine->m_nBranchMethod = method;
        if (m_pBranchGeometry)
            m_pBranchGeometry->m_bStaticLighting = statically;
        break;
    case 1:
        m_pLightingEngine->m_nLeafMethod = method;
        m_pLeafGeometry->m_bStaticLighting = statically;
        break;
    default:
        m_pLightingEngine->m_nFrondMethod = method;
        if (m_pFrondGeometry)
            m_pFrondGeometry->m_bStaticLighting = statically;
        break;
    }
    return true;
}

bool CArboraRT::SetBranchLightingMethod(int32_t method)
{
    return SetLightingMethod(0, method, "SetBranchLightingMethod");
}

bool CArboraRT::SetLeafLightingMethod(int32_t method)
{
    return SetLightingMethod(1, method, "SetLeafLightingMethod");
}

bool CArboraRT::SetFrondLightingMethod(int32_t method)
{
    return SetLightingMethod(2, method, "SetFrondLightingMethod");
}

int32_t CArboraRT::GetBranchLightingMethod() const
{
    return Usable() ? m_pLightingEngine->m_nBranchMethod : 0;
}

int32_t CArboraRT::GetLeafLightingMethod() const
{
    return Usable() ? m_pLightingEngine->m_nLeafMethod : 0;
}

int32_t CArboraRT::GetFrondLightingMethod() const
{
    return Usable() ? m_pLightingEngine->m_nFrondMethod : 0;
}

bool CArboraRT::SetLeafLightingAdjustment(float adjustment)
{
    if (!BeforeCompute("SetLeafLightingAdjustment"))
        return false;
    m_pLightingEngine->m_fLeafAdjustment = adjustment;
    return true;
}

float CArboraRT::GetLeafLightingAdjustment() const
{
    return Usable() ? m_pLightingEngine->m_fLeafAdjustment : 0.0f;
}

bool CArboraRT::SetStaticLightingStyle(int32_t style)
{
    if (!BeforeCompute("SetStaticLightingStyle"))
        return false;
    m_pLightingEngine->m_nStaticStyle = style;
    return true;
}

int32_t CArboraRT::GetStaticLightingStyle() const
{
    return Usable() ? m_pLightingEngine->m_nStaticStyle : 0;
}

bool CArboraRT::SetLightAttributes(uint32_t index, const float* record)
{
    // The index is unsigned, so a negative number passed by a caller turns into a large one and is
    // refused here too.
    if (index >= SArbLights::kCount) {
        SetError("SetLightAttributes() - light index out of range");
        return false;
    }
    if (!record) {
        SetError("SetLightAttributes() requires a non-NULL light pointer");
        return false;
    }
    // Reads 16 floats. No event is sent, so leaf colours already computed stay as they are until
    // ComputeLeafStaticLighting runs again.
    std::memcpy(arbLights().m_afLights[index], record, sizeof(float) * 16);
    return true;
}

const float* CArboraRT::GetLightAttributes(uint32_t index)
{
    if (index >= SArbLights::kCount) {
        SetError("GetLightAttributes() - light index out of range");
        return nullptr;
    }
    // A live pointer into the shared table, so later SetLightAttributes calls change what it
    // shows.
    return arbLights().m_afLights[index];
}

bool CArboraRT::SetLightState(uint32_t index, uint8_t on)
{
    if (index >= SArbLights::kCount) {
        SetError("SetLightState() - light index out of range");
        return false;
    }
    arbLights().m_anStates[index] = on;
    return true;
}

uint8_t CArboraRT::GetLightState(uint32_t index)
{
    if (index >= SArbLights::kCount) {
        SetError("GetLightState() - light index out of range");
        return 0;
    }
    return arbLights().m_anStates[index];
}

void CArboraRT::ComputeLeafStaticLighting()
{
    if (Usable())
        arbGuard("CArboraRT::ComputeLeafStaticLighting", [this] {
            LightLeaves();
            // LightLeaves works on the tree engine's leaves. Once computed, the leaf geometry has
            // colours of its own, which must be refreshed from them, and only after the lighting
            // is done.
            if (m_bComputed)
                m_pLeafGeometry->CopyColors(*m_pTreeEngine);
        });
}

// Finds the centre of the tree's box and has the lighting engine light every leaf level from it.
// It catches nothing itself, so errors pass to the caller's guard.
void CArboraRT::LightLeaves()
{
    {
        // Inside Compute the bounds are not taken yet: the box is measured from what has grown.
        arbRegion box;
        if (m_bComputed) {
            // The bounds hold the minimum corner in floats 0 to 2 and the maximum in 3 to 5, so
            // two points restore the box.
            box.Extend(m_pBounds);
            box.Extend(m_pBounds + 3);
        } else {
            if (m_pBranchGeometry)
                for (size_t i = 0; i + 2 < m_pBranchGeometry->m_aPositions.size(); i += 3)
                    box.Extend(&m_pBranchGeometry->m_aPositions[i]);
            for (const ArbVector<CBillboardLeaf>& level : m_pTreeEngine->m_aLeafLods)
                for (const CBillboardLeaf& leaf : level)
                    box.Extend(leaf.m_afPosition);
        }
        float center[3] = {0.0f, 0.0f, 0.0f};
        // With no branch vertices and no leaves the box is unset and the centre stays at the
        // origin. Otherwise a box from (-2, 0, 0) to (4, 2, 10) gives (1, 1, 5).
        if (box.IsSet())
            for (int c = 0; c < 3; ++c)
                center[c] = 0.5f * (box.m_cMin[c] + box.m_cMax[c]);
        m_pLightingEngine->ComputeLeafStaticLighting(center, m_pTreeEngine->m_aLeafLods);
    }
}

bool CArboraRT::SetTreeSize(float size, float variance)
{
    if (!Usable())
        return false;
    if (!m_pTreeEngine->m_bTransientIntact) {
        SetError("SetTreeSize() has no effect after DeleteTransientData() has been called");
        return false;
    }
    // The negated test also turns away NaN, which size <= 0 would let through.
    if (!(size > 0.0f)) {
        SetError("SetTreeSize() is only valid for size values greater than 0.0");
        return false;
    }
    // Only the numbers are stored; geometry already built keeps its size.
    m_pTreeEngine->m_fSize = size;
    m_pTreeEngine->m_fSizeVariance = variance;
    return true;
}

void CArboraRT::GetTreeSize(float& size, float& variance) const
{
    size = variance = 0.0f;
    if (!Usable())
        return;
    size = m_pTreeEngine->m_fSize;
    variance = m_pTreeEngine->m_fSizeVariance;
}

int32_t CArboraRT::GetSeed() const
{
    if (!Usable())
        return 0;
    // The seed counts as transient data, so after DeleteTransientData the answer is 0 even though
    // the tree is still usable.
    if (!m_pTreeEngine->m_bTransientIntact) {
        SetError("SetTreeSize() has no effect after DeleteTransientData() has been called");
        return 0;
    }
    return m_pTreeEngine->m_nSeed;
}

void CArboraRT::SetAlphaTestValue(uint8_t value)
{
    // The byte keeps the value within 0 to 255; it is held as a float, the type GetAlphaTestValue
    // answers with.
    if (Usable())
        m_fAlphaTest = static_cast<float>(value);
}
