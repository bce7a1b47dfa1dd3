#pragma once
// One leaf card: where it sits, its texture slot (slot / 2 is the leaf map) and rocking group,
// its brightness and the packed colours of its four corners. Saved as section 7004 .. 7005.

#include <cstdint>

class CTreeFileAccess;

// Channel c (0 red, 1 green, 2 blue) of a packed corner colour, as a value in [0, 1].
float arbColorChannel(uint32_t color, int c);

class CBillboardLeaf {
public:
    CBillboardLeaf() = default;
    // Weights are held to [0, 1] (not above 0 gives 0, 1 or more gives 1).
    CBillboardLeaf(const float position[3], uint8_t brightness, uint8_t rockingGroup, float windWeight1,
                   float windWeight2, int32_t windGroup1, int32_t windGroup2);

    // Corner i = 0xFF000000 + (b << 16) + (g << 8) + r of the colour times brightness / 255,
    // each channel held to [0, 1] before it becomes a byte.
    void SetCornerColor(const float color[3], int i);
    // Darkens the corners by how far the leaf faces away from light around centre; floor is
    // the factor of a leaf facing straight away. The brightness applies again.
    void ShadeByDirection(const float center[3], const float light[3], float floor);
    // Reads after 7004 through 7005; unknown tokens raise ArbFileError "malformed billboard leaf".
    void Parse(CTreeFileAccess& file);
    // Writes 7004 .. 7005: corner 0's colour and normal only.
    void Save(CTreeFileAccess& file) const;

    uint8_t m_nRockingGroup = 0;
    uint8_t m_nBrightness = 0;
    uint32_t m_anCornerColors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    float m_afCornerNormals[4][3] = {};
    float m_afCornerTangents[4][3] = {};
    float m_afCornerBinormals[4][3] = {};
    float m_afPosition[3] = {0.0f, 0.0f, 0.0f};
    uint8_t m_nTextureSlot = 0;
    float m_fWindWeight1 = 0.0f;
    float m_fWindWeight2 = 0.0f;
    int32_t m_nWindGroup1 = 0;
    int32_t m_nWindGroup2 = 0;
};
