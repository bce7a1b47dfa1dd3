#pragma once
// Tree lighting: each tree's lighting choices (methods, materials, leaf adjustment, static style),
// the kit-wide table of eight lights, and the colours baked into leaves and vertices when a tree
// asks for static lighting.

#include "treekit/arb_mem.h"

#include <cstdint>

class CBillboardLeaf;
class CTreeFileAccess;

// 13 floats: diffuse RGB, ambient RGB, a third colour RGB (stored only), emissive RGB, one more
// value (stored only).
struct SArbMaterial {
    float m_af[13] = {};

    const float* Diffuse() const { return m_af; }
    const float* Ambient() const { return m_af + 3; }
    const float* Emissive() const { return m_af + 9; }
};

// The kit-wide lights: 16 floats each (position or direction toward the light; diffuse RGB;
// ambient RGB; a third colour; 0 directional, else positional; constant, linear and quadratic
// attenuation) and an on/off byte each.
struct SArbLights {
    static constexpr uint32_t kCount = 8;
    SArbLights();

    float m_afLights[kCount][16];
    uint8_t m_anStates[kCount];
};

SArbLights& arbLights();

class CLightingEngine {
public:
    CLightingEngine();

    // Lights every leaf of every list once, seen from the tree centre (style flag 1: corner
    // colours from the lights; flag 2: shading by direction). Nothing unless the leaf method is
    // static and the style is not 0.
    void ComputeLeafStaticLighting(const float center[3], ArbVector<ArbVector<CBillboardLeaf>>& levels) const;

    // Material kinds: 0 branch, 1 leaf, 2 frond; any other reads the branch material.
    const SArbMaterial& Material(int32_t kind) const;

    int32_t m_nBranchMethod = 0; // 0 dynamic, 1 static
    SArbMaterial m_cBranchMaterial;
    int32_t m_nLeafMethod = 0;
    SArbMaterial m_cLeafMaterial;
    float m_fLeafAdjustment = 0.5f;
    int32_t m_nStaticStyle = 0; // bit 1: colours from the lights; bit 2: shade by direction
    int32_t m_nFrondMethod = 0;
    SArbMaterial m_cFrondMaterial;
};

// Attenuation 1 / (constant + linear d + quadratic d^2), or 1 when that sum is 0 or the light is
// directional.
float arbLightAttenuation(const float light[16], float distance);

// One RGBA colour for a vertex at position with unit normal, from the enabled lights and the
// material of that kind; channels held to [0, 1], alpha 1.
void ComputeStaticLighting(const CLightingEngine& engine, const float normal[3], const float position[3],
                           float color[4], int32_t kind);

// Section 8000: entered after its begin token, reads through 8001; "malformed lighting
// information" (ArbFileError) for any other token, fields read before it kept.
void ParseLightingInfo(CLightingEngine& engine, CTreeFileAccess& file);
void SaveLightingInfo(const CLightingEngine& engine, CTreeFileAccess& file);
