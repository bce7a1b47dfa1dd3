/*
 * Keeps the shared table of wind matrices and turns strength, time and cluster number into rocking
 * rotations for leaves. The table, the clock and the count of engines live in the kit, so all
 * engines see the same ones. Parameters are set first, then the matrix methods read them through
 * Tilt or TableAngles without changing the engine. A strength change goes through ChangeStrength,
 * which shifts the phase to keep the motion continuous.
 */
#include "treekit/arb_wind.h"

#include "treekit/arb_mem.h"
#include "treekit/arbora_local.h"

#include <cmath>
#include <cstring>

void CWindMatrices::SetNumMatrices(uint32_t n)
{
    Release();
    // The count wraps at 16 bits, so 65536 leaves the table empty. Because Release has already
    // zeroed the members, a throwing allocation leaves an empty table too.
    const uint16_t count = static_cast<uint16_t>(n);
    if (count == 0)
        return;
    arbTransform* matrices = static_cast<arbTransform*>(arbAllocAligned(sizeof(arbTransform) * count));
    for (uint16_t i = 0; i < count; ++i)
        new (&matrices[i]) arbTransform();
    m_pMatrices = matrices;
    m_nCount = count;
}

void CWindMatrices::SetMatrix(uint32_t index, const float matrix[16])
{
    const uint16_t i = static_cast<uint16_t>(index);
    if (!matrix || i >= m_nCount)
        return;
    std::memcpy(m_pMatrices[i].m_afData, matrix, sizeof(float) * 16);
}

void CWindMatrices::Release()
{
    arbFree(m_pMatrices);
    m_pMatrices = nullptr;
    m_nCount = 0;
}

// The second matrix works on the first one's result, so their order matters. With rest x = 1, m1
// moving by 2 at weight 0.5 and m2 moving by 4 at weight 0.25, q is 2 and out is 3. rest is not
// read once out is being written, so both may be the same array.
void arbWindBlend(const float rest[3], const arbTransform* m1, float w1, const arbTransform* m2, float w2,
                  float out[3])
{
    float moved[3], q[3];
    if (m1)
        m1->TransformPoint(rest, moved);
    else
        std::memcpy(moved, rest, sizeof moved);
    for (int c = 0; c < 3; ++c)
        q[c] = rest[c] + w1 * (moved[c] - rest[c]);
    if (m2)
        m2->TransformPoint(q, moved);
    else
        std::memcpy(moved, q, sizeof moved);
    for (int c = 0; c < 3; ++c)
        out[c] = q[c] + w2 * (moved[c] - q[c]);
}

const float CWindEngine::kJitterTable[CWindEngine::kJitter] = {6,  -10, 16, -8, 2,  -18, -14, 0,  -4, 10,
                                                               -6, 8,   4,  -2, 14, -12, 14,  -16, 4, -18,
                                                               13, 9,   17, -9, 3,  -7,  -15, 7,  -5, 15};

CWindEngine::CWindEngine()
{
    SArbKit& kit = arbKit();
    // A table the application sized beforehand is kept. The engine is counted only after the
    // allocation, which may throw.
    if (kit.m_cWindMatrices.m_nCount == 0)
        kit.m_cWindMatrices.SetNumMatrices(4);
    ++kit.m_nWindEngines;
}

CWindEngine::~CWindEngine()
{
    m_pRockAngles = nullptr;
    m_pFlutterAngles = nullptr;
    SArbKit& kit = arbKit();
    if (--kit.m_nWindEngines == 0)
        kit.m_cWindMatrices.Release();
}

int32_t CWindEngine::EngineCount()
{
    return arbKit().m_nWindEngines;
}

void CWindEngine::SetRockParameters(float angleScale, float frequencyScale, float strength)
{
    m_fRockAngleScale = angleScale;
    m_fRockFrequencyScale = frequencyScale;
    m_fStrength = strength;
    // At strength 0.25 with both scales 1 the frequency is 2 radians per unit of kit time and the
    // amplitude 45 degrees.
    m_fRockFrequency = strength * 8.0f * frequencyScale;
    m_fRockAmplitude = strength * 180.0f * angleScale;
}

void CWindEngine::SetLocalMatrices(int32_t first, int32_t count)
{
    m_nFirstMatrix = first;
    m_nNumMatrices = count;
}

void CWindEngine::SetLeafAngles(float strength, const float* rockTable, const float* flutterTable, int32_t count)
{
    m_fStrength = strength;
    m_pRockAngles = rockTable;
    m_pFlutterAngles = flutterTable;
    m_nNumLeafAngles = count;
}

float CWindEngine::ChangeStrength(float strength, float oldStrength, float oldPhase)
{
    const float old = oldStrength == -1.0f ? m_fStrength : oldStrength;
    const float phase = oldPhase == -1.0f ? m_fPhase : oldPhase;
    const float f = m_fRockFrequencyScale;
    const float t = arbKit().m_fTime;
    m_fStrength = strength;
    m_fRockFrequency = strength * 8.0f * f;
    m_fRockAmplitude = strength * 180.0f * m_fRockAngleScale;
    // Solves old frequency * t + old phase = new frequency * t + new phase. Going from strength
    // 0.25 to 0.5 at t = 10 with scale 1 and phase 0 gives 20 - 40 = -20, and the sine's argument
    // stays 20.
    m_fPhase = old * 8.0f * f * t + phase - strength * 8.0f * f * t;
    m_nNumLeafAngles = 0;
    m_pRockAngles = nullptr;
    m_pFlutterAngles = nullptr;
    return m_fPhase;
}

void CWindEngine::ResetRocking()
{
    m_fPhase = 0.0f;
    m_fStrength = 0.25f;
    m_fRockFrequency = 0.0f;
    m_fRockAmplitude = 0.0f;
}

float CWindEngine::Tilt(float angle) const
{
    float s, lo, hi;
    if (m_bLeafRocking) {
        s = std::sin(arbKit().m_fTime * m_fRockFrequency + angle + m_fPhase);
        lo = -m_fRockAmplitude;
        hi = m_fRockAmplitude;
    } else {
        s = std::sin(angle);
        lo = -0.15f * m_fRockAngleScale;
        hi = 0.15f * m_fRockAngleScale;
    }
    // Maps the sine from [-1, 1] onto [lo, hi]: amplitude 45 and sine 0.5 give 22.5 degrees. With
    // rocking off, time plays no part and the tilt is fixed by the angle.
    return (s + 1.0f) * 0.5f * (hi - lo) + lo;
}

void CWindEngine::TableAngles(uint32_t cluster, float& rock, float& flutter) const
{
    rock = flutter = 0.0f;
    if (!m_bLeafRocking || m_nNumLeafAngles <= 0)
        return;
    const uint32_t i = cluster % static_cast<uint32_t>(m_nNumLeafAngles);
    if (m_pRockAngles)
        rock = m_pRockAngles[i] * m_fRockTableScale;
    if (m_pFlutterAngles)
        flutter = m_pFlutterAngles[i] * m_fFlutterTableScale;
}

void CWindEngine::ComputeLeafMatrix(float azimuth, float pitch, uint32_t cluster, float angle, float m[9]) const
{
    // One index reads the table from both ends, so azimuth and pitch get different offsets:
    // cluster 0 adds 6 and 15 degrees, cluster 1 adds -10 and -5.
    const uint32_t j = cluster % kJitter;
    arbRotateZ(m, azimuth + kJitterTable[j]);
    arbRotateY(m, pitch + kJitterTable[kJitter - 1 - j]);
    arbRotateX(m, Tilt(angle));
}

void CWindEngine::ComputeLeafMatrixFromTable(float azimuth, float pitch, uint32_t cluster, float m[9]) const
{
    float rock, flutter;
    TableAngles(cluster, rock, flutter);
    const uint32_t j = cluster % kJitter;
    arbRotateZ(m, azimuth + kJitterTable[j]);
    arbRotateY(m, pitch + kJitterTable[kJitter - 1 - j]);
    arbRotateZ(m, flutter);
    arbRotateX(m, rock);
}

void CWindEngine::ComputeRockMatrix(float angle, float m[9]) const
{
    arbRotateX(m, Tilt(angle));
}

void CWindEngine::ComputeRockMatrixFromTable(uint32_t cluster, float m[9]) const
{
    float rock, flutter;
    TableAngles(cluster, rock, flutter);
    arbRotateX(m, rock);
}
