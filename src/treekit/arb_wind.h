#pragma once
// Tree wind: the kit-wide table of wind matrices the application animates, and each tree's wind
// engine, which knows the tree's wind methods, its range of that table and how leaf clusters rock.

#include "treekit/arb_math.h"

#include <cstdint>

// The kit-wide wind matrix table: a count and that many 4x4 matrices (row vectors, translation in
// the fourth row). Made with 4 identities by the first wind engine; released with the last one
// and at exit.
class CWindMatrices {
public:
    // Frees the present matrices and makes n identities (n taken as 16 bits).
    void SetNumMatrices(uint32_t n);
    // Copies 16 floats into matrix index (taken as 16 bits); an index the table lacks is ignored.
    void SetMatrix(uint32_t index, const float matrix[16]);
    void Release();
    // Matrix index, or null when the table lacks it.
    const arbTransform* Get(int32_t index) const
    {
        return m_pMatrices && index >= 0 && index < m_nCount ? &m_pMatrices[index] : nullptr;
    }

    uint16_t m_nCount = 0;
    arbTransform* m_pMatrices = nullptr;
};

// The two-matrix blend of CPU wind: q = r + w1 (r M1 - r); out = q + w2 (q M2 - q). A null matrix
// leaves the point where it is.
void arbWindBlend(const float rest[3], const arbTransform* m1, float w1, const arbTransform* m2, float w2,
                  float out[3]);

class CWindEngine {
public:
    CWindEngine();
    ~CWindEngine();
    CWindEngine(const CWindEngine&) = delete;
    CWindEngine& operator=(const CWindEngine&) = delete;

    // Rock frequency = strength 8 frequencyScale, rock amplitude = strength 180 angleScale.
    void SetRockParameters(float angleScale, float frequencyScale, float strength);
    // The tree checks the range against the table first.
    void SetLocalMatrices(int32_t first, int32_t count);
    // The table method while count > 0; the tables stay the caller's.
    void SetLeafAngles(float strength, const float* rockTable, const float* flutterTable, int32_t count);
    // New strength keeping the rocking sine's value at the kit time; -1 takes the present strength
    // or phase. Forgets the angle tables. Answers the new phase.
    float ChangeStrength(float strength, float oldStrength, float oldPhase);
    // Phase 0, strength 0.25, rock frequency and amplitude 0.
    void ResetRocking();

    // Each pre-multiplies the 3x3 m by its rotations (degrees).
    void ComputeLeafMatrix(float azimuth, float pitch, uint32_t cluster, float angle, float m[9]) const;
    void ComputeLeafMatrixFromTable(float azimuth, float pitch, uint32_t cluster, float m[9]) const;
    void ComputeRockMatrix(float angle, float m[9]) const;
    void ComputeRockMatrixFromTable(uint32_t cluster, float m[9]) const;

    // The rocking tilt in degrees for an angle argument: the sine method's rotation about x.
    float Tilt(float angle) const;
    // Rock and flutter angles of a cluster from the tables (0 with rocking off or no table).
    void TableAngles(uint32_t cluster, float& rock, float& flutter) const;

    static constexpr int kJitter = 30;
    static const float kJitterTable[kJitter];
    static int32_t EngineCount();

    float m_fPhase = 0.0f;
    float m_fStrength = 0.25f;
    int32_t m_anMethods[3] = {2, 2, 2}; // branch, frond, leaf: 0 GPU, 1 CPU, 2 none
    bool m_bLeafRocking = true;
    float m_fRockAngleScale = 1.0f;
    float m_fRockFrequencyScale = 1.0f;
    float m_fRockFrequency = 0.0f;
    float m_fRockAmplitude = 0.0f;
    int32_t m_nFirstMatrix = 0;
    int32_t m_nNumMatrices = 4;
    int32_t m_nNumLeafAngles = 0;
    const float* m_pRockAngles = nullptr;
    const float* m_pFlutterAngles = nullptr;
    float m_fRockTableScale = 1.0f;    // 21000
    float m_fFlutterTableScale = 1.0f; // 21001
};
