#pragma once
// The one wind model every tree shares: read from its definition text, it follows a strength and
// direction with gusts and turns time into branch wind matrices and leaf rocking and rustling
// angles (degrees). Update allocates nothing; one model is updated at a time, on one thread.

#include "treekit/arb_mem.h"

#include <cstdint>

class CArboraRT;

struct SWindOscillator {
    float m_fLowAngle = 10.0f;
    float m_fHighAngle = 4.0f;
    float m_fLowSpeed = 0.01f;
    float m_fHighSpeed = 0.3f;
    float m_fPhase = 0.0f;
    ArbVector<float> m_aAngles;

    // amplitude and speed between low and high by f; angle[i] = sin(i + phase) amplitude.
    void Step(float dt, float f);
};

struct SWindFollower {
    float m_fTarget = 0.0f;
    float m_fCurrent = 0.0f;
    float m_fLastChange = 0.0f;
    float m_fLastStep = 0.0f;

    // Moves toward the target by response min(dt, 0.03); a limit not 0 bounds the change's growth.
    void Step(float dt, float response, float limit);
};

class CArboraWind;

class CArboraWindDef {
public:
    explicit CArboraWindDef(CArboraWind* owner) : m_pOwner(owner) {}
    virtual ~CArboraWindDef() = default;

    CArboraWind* m_pOwner;
    SWindOscillator m_aOscillators[4]; // branch X, branch Y, leaf rocking, leaf rustling
    float m_fMaxBendAngle = 0.0f;
    float m_fWindResponse = 1.0f;
    float m_fResponseLimit = 0.0f;
    float m_fGustMin = 0.0f;
    float m_fGustMax = 0.0f;
    float m_fGustFrequency = 0.0f;
    float m_fGustDurationMin = 0.0f;
    float m_fGustDurationMax = 0.0f;
    float m_fBranchExponent = 1.0f;
    float m_fLeafExponent = 1.0f;
    float m_fLastTime = 0.0f;
    float m_fStrength = 0.0f;
    float m_fGust = 0.0f;
    float m_fGustEnd = 0.0f;
    SWindFollower m_cStrength;
    SWindFollower m_aDirection[3];
    float m_fBendAngle = 0.0f;
    ArbVector<float> m_aWindMatrices;     // 16 per matrix
    ArbVector<float> m_aLeafAngleMatrices; // 16 per matrix
    ArbVector<int32_t> m_aRandomTable;
    uint32_t m_nDraws = 0;
    bool m_bUseTable = false;
};

class CArboraWind {
public:
    // Counts above these fail a definition text.
    static constexpr int32_t kMaxWindMatrices = 65535;
    static constexpr int32_t kMaxLeafAngles = 65535;

    CArboraWind();
    CArboraWind(const CArboraWind& other);
    CArboraWind& operator=(const CArboraWind& other);
    virtual ~CArboraWind();

    void SetBranchOscillationX(float lowAngle, float highAngle, float lowSpeed, float highSpeed);
    void GetBranchOscillationX(float& lowAngle, float& highAngle, float& lowSpeed, float& highSpeed) const;
    void SetBranchOscillationY(float lowAngle, float highAngle, float lowSpeed, float highSpeed);
    void GetBranchOscillationY(float& lowAngle, float& highAngle, float& lowSpeed, float& highSpeed) const;
    void SetLeafRocking(float lowAngle, float highAngle, float lowSpeed, float highSpeed);
    void GetLeafRocking(float& lowAngle, float& highAngle, float& lowSpeed, float& highSpeed) const;
    void SetLeafRustling(float lowAngle, float highAngle, float lowSpeed, float highSpeed);
    void GetLeafRustling(float& lowAngle, float& highAngle, float& lowSpeed, float& highSpeed) const;
    void SetGusting(float strengthMin, float strengthMax, float frequency, float durationMin, float durationMax);
    void GetGusting(float& strengthMin, float& strengthMax, float& frequency, float& durationMin,
                    float& durationMax) const;
    void SetExponents(float branch, float leaf);
    void GetExponents(float& branch, float& leaf) const;
    void SetMaxBendAngle(float degrees);
    void GetMaxBendAngle(float& degrees) const;
    void SetWindResponseAndLimit(float response, float limit);
    void GetWindResponseAndLimit(float& response, float& limit) const;
    void GetStrengthAndDirection(float& strength, float& x, float& y, float& z) const;
    void GetNumWindMatricesAndLeafAngles(int32_t& matrices, int32_t& angles) const;

    // Counts of 0 or less become 1; tables reset to identities and zeros.
    void SetNumWindMatricesAndLeafAngles(int32_t matrices, int32_t angles);
    // Strength held to 0..1; the direction normalised unless it is (0, 0, 0).
    void SetStrengthAndDirection(float strength, float x, float y, float z);
    int32_t GetNumWindMatrices() const;
    int32_t GetNumLeafAngles() const;
    // Null for an index not below the count.
    const float* GetWindMatrix(uint32_t index) const;
    const float* GetLeafAngleMatrix(uint32_t index) const;
    bool GetLeafRockingAngles(float* angles) const;
    bool GetLeafRustlingAngles(float* angles) const;
    float GetCurrentStrength() const;
    float GetTime() const;

    void Update(float time, bool branchMatrices, bool leafMatrices, float cameraX, float cameraY, float cameraZ);
    void Reset();
    // With use and a seed not 0: 1024 draws of the process generator after seeding it.
    void SetRandomTable(bool use, uint32_t seed);
    void SetTreeWindMatrices() const;
    void ApplyToTree(CArboraRT& tree) const;

    // Settings as the weighted sum (weights not normalised) / the interpolation; direction normalised.
    void Blend(const CArboraWind* const* models, const float* weights, uint32_t count);
    void Interpolate(const CArboraWind* a, const CArboraWind* b, float t);
    void InterpolateOutputs(const CArboraWind* a, const CArboraWind* b, float t, bool branchMatrices,
                            bool leafMatrices, float cameraX, float cameraY, float cameraZ);

    // The definition text; false when incomplete or unreadable (values read so far stay).
    bool Load(const char* text, uint32_t length);
    // A new kit buffer (release with arbFree) without a terminating zero.
    char* Save(uint32_t& length) const;
    bool LoadFile(const char* path);
    bool SaveFile(const char* path) const;

    const CArboraWindDef& Definition() const { return *m_pDef; }

private:
    float Draw();
    void BuildWindMatrices(const float direction[3]);
    void BuildLeafMatrices(float cameraX, float cameraY, float cameraZ);

    CArboraWindDef* m_pDef;
};
