/*
 * Lights a point or the corners of leaves from a table of lights and a material per kind of
 * surface, and reads and writes the lighting settings as numbered entries. The lights are one
 * table shared by the whole program and read at the time of each call, so they must be set before
 * anything is computed. Lighting leaves can replace the corner colours it starts from, so a second
 * run would light colours that are already lit.
 */
#include "treekit/arb_lighting.h"

#include "treekit/arb_billboard_leaf.h"
#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arb_math.h"

#include <algorithm>

namespace {

// The first three floats are diffuse, the next three ambient, and the rest stay zero.
void SetMaterial(SArbMaterial& material, float diffuse, float ambient)
{
    std::fill(material.m_af, material.m_af + 13, 0.0f);
    std::fill(material.m_af, material.m_af + 3, diffuse);
    std::fill(material.m_af + 3, material.m_af + 6, ambient);
}

float Clamp01(float x)
{
    // NaN fails both comparisons and comes out as 0.
    return x > 1.0f ? 1.0f : (x > 0.0f ? x : 0.0f);
}

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Float 12 decides how the first three are read: zero makes them a direction toward the light,
// anything else a position. Floats 3 to 5 are the diffuse colour, 6 to 8 the ambient colour and 13
// to 15 the attenuation terms.
bool Positional(const float light[16])
{
    return light[12] != 0.0f;
}

// The unit vector toward the light from position, and the approximate distance to it.
void TowardLight(const float light[16], const float position[3], float d[3], float& distance)
{
    distance = 0.0f;
    if (!Positional(light)) {
        std::copy(light, light + 3, d);
    } else {
        for (int c = 0; c < 3; ++c)
            d[c] = light[c] - position[c];
        // The distance has to be taken before d is normalized; a directional light keeps 0, which
        // the attenuation ignores.
        distance = arbApproxSqrt(Dot(d, d));
    }
    arbNormalize(d);
}

} // namespace

SArbLights::SArbLights()
{
    // The kit's own defaults: white directional lights from straight above with a little
    // ambient, light 0 on.
    for (uint32_t i = 0; i < kCount; ++i) {
        // The constant attenuation term is 1 and the other two are 0, so a light that is only
        // switched to positional does not fade with distance.
        const float record[16] = {0, 0, 1, 1, 1, 1, 0.2f, 0.2f, 0.2f, 0, 0, 0, 0, 1, 0, 0};
        std::copy(record, record + 16, m_afLights[i]);
        m_anStates[i] = i == 0 ? 1 : 0;
    }
}

SArbLights& arbLights()
{
    // Made at the first call; callers get a reference to the same table, so a change made through
    // it is seen by later lighting.
    static SArbLights lights;
    return lights;
}

CLightingEngine::CLightingEngine()
{
    SetMaterial(m_cBranchMaterial, 0.8f, 0.2f);
    SetMaterial(m_cLeafMaterial, 1.0f, 0.5f);
    SetMaterial(m_cFrondMaterial, 1.0f, 0.5f);
}

const SArbMaterial& CLightingEngine::Material(int32_t kind) const
{
    // Kind 1 is the leaf material, 2 the frond material, and any other value falls back to the
    // branch material.
    return kind == 1 ? m_cLeafMaterial : kind == 2 ? m_cFrondMaterial : m_cBranchMaterial;
}

float arbLightAttenuation(const float light[16], float distance)
{
    if (!Positional(light))
        return 1.0f;
    // Terms of 1, 0 and 0.25 at distance 2 give q = 2 and a factor of 0.5. A q of zero counts as
    // no fading, which avoids the division.
    const float q = light[13] + light[14] * distance + light[15] * distance * distance;
    return q == 0.0f ? 1.0f : 1.0f / q;
}

// Adds up the lights that are on and clamps only the total, so several dim lights can reach full
// brightness together. The normal should have unit length, as its dot product is used directly as
// the diffuse strength. With no light on the result is black with an alpha of 1.
void ComputeStaticLighting(const CLightingEngine& engine, const float normal[3], const float position[3],
                           float color[4], int32_t kind)
{
    const SArbMaterial& m = engine.Material(kind);
    const SArbLights& lights = arbLights();
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < SArbLights::kCount; ++i) {
        if (!lights.m_anStates[i])
            continue;
        const float* light = lights.m_afLights[i];
        float d[3], distance;
        TowardLight(light, position, d, distance);
        const float a = arbLightAttenuation(light, distance);
        // A light behind the surface adds no diffuse part but still gives its ambient.
        const float t = std::max(0.0f, Dot(d, normal));
        for (int c = 0; c < 3; ++c)
            sum[c] += m.Emissive()[c] + (t * light[3 + c] * m.Diffuse()[c] + m.Ambient()[c] * light[6 + c]) * a;
    }
    for (int c = 0; c < 3; ++c)
        color[c] = Clamp01(sum[c]);
    color[3] = 1.0f;
}

// Works only for leaf method 1. Bit 1 of the style lights each corner and writes its colour, bit 2
// shades the whole leaf by direction, and a style of 3 does both.
void CLightingEngine::ComputeLeafStaticLighting(const float center[3],
                                                ArbVector<ArbVector<CBillboardLeaf>>& levels) const
{
    if (m_nLeafMethod != 1 || m_nStaticStyle == 0)
        return;
    const SArbLights& lights = arbLights();
    const float a = m_fLeafAdjustment;
    const SArbMaterial& m = m_cLeafMaterial;
    for (ArbVector<CBillboardLeaf>& level : levels) {
        for (CBillboardLeaf& leaf : level) {
            const float* p = leaf.m_afPosition;
            float best[3] = {0.0f, 0.0f, 0.0f};
            for (int k = 0; k < 4; ++k) {
                // Read before the corner is written below; the leaf's own colour takes the place
                // of the material's diffuse.
                const float base[3] = {arbColorChannel(leaf.m_anCornerColors[k], 0),
                                       arbColorChannel(leaf.m_anCornerColors[k], 1),
                                       arbColorChannel(leaf.m_anCornerColors[k], 2)};
                const float* n = leaf.m_afCornerNormals[k];
                float bestDot = -1.0f;
                float sum[3] = {0.0f, 0.0f, 0.0f};
                for (uint32_t i = 0; i < SArbLights::kCount; ++i) {
                    if (!lights.m_anStates[i])
                        continue;
                    const float* light = lights.m_afLights[i];
                    float d[3], distance;
                    TowardLight(light, p, d, distance);
                    const float t = Dot(d, n);
                    // Starting from -1 with >=, even a light right behind the corner can be taken,
                    // and of equal lights the later one wins.
                    if (t >= bestDot) {
                        bestDot = t;
                        std::copy(light, light + 3, best);
                    }
                    if (m_nStaticStyle & 1) {
                        // The adjustment is the least diffuse strength: at 0.3 a corner facing
                        // away gets 0.3, a dot of 0.5 gives 0.65 and a dot of 1 stays 1.
                        const float lit = std::max(t, 0.0f) * (1.0f - a) + a;
                        const float f = arbLightAttenuation(light, distance);
                        for (int c = 0; c < 3; ++c)
                            sum[c] += (lit * light[3 + c] * base[c] + light[6 + c] * m.Ambient()[c]) * f +
                                      m.Emissive()[c];
                    }
                }
                if (m_nStaticStyle & 1) {
                    for (float& c : sum)
                        c = Clamp01(c);
                    leaf.SetCornerColor(sum, k);
                }
            }
            // Has to follow the corner loop, which finds best.
            if (m_nStaticStyle & 2)
                leaf.ShadeByDirection(center, best, a);
        }
    }
}

// Entries may come in any order, and one that is absent keeps the engine's present value. The end
// mark is tested only after an entry, so a block holding nothing but 8001 throws. An unknown
// number throws too, with the entries before it already stored.
void ParseLightingInfo(CLightingEngine& engine, CTreeFileAccess& file)
{
    auto material = [&file](SArbMaterial& m) {
        // Reads as many floats as the material holds, so that size is part of the file layout.
        for (float& value : m.m_af)
            value = file.ReadFloat();
    };
    int32_t token = file.ReadInt();
    do {
        switch (token) {
        case 8002: engine.m_nBranchMethod = file.ReadInt(); break;
        case 8003: material(engine.m_cBranchMaterial); break;
        case 8004: engine.m_nLeafMethod = file.ReadInt(); break;
        case 8005: material(engine.m_cLeafMaterial); break;
        case 8006: engine.m_fLeafAdjustment = file.ReadFloat(); break;
        case 8007: engine.m_nStaticStyle = file.ReadInt(); break;
        case 8008: engine.m_nFrondMethod = file.ReadInt(); break;
        case 8009: material(engine.m_cFrondMaterial); break;
        default: throw ArbFileError("malformed lighting information");
        }
        token = file.ReadInt();
    } while (token != 8001);
}

// Writes every setting under the number ParseLightingInfo expects. The opening 8000 is not among
// the entries the parser accepts, so whoever calls the parser must have read it already.
void SaveLightingInfo(const CLightingEngine& engine, CTreeFileAccess& file)
{
    auto material = [&file](int32_t token, const SArbMaterial& m) {
        file.WriteInt(token);
        for (float value : m.m_af)
            file.WriteFloat(value);
    };
    file.WriteInt(8000);
    file.WriteInt(8002);
    file.WriteInt(engine.m_nBranchMethod);
    material(8003, engine.m_cBranchMaterial);
    file.WriteInt(8004);
    file.WriteInt(engine.m_nLeafMethod);
    material(8005, engine.m_cLeafMaterial);
    file.WriteInt(8006);
    file.WriteFloat(engine.m_fLeafAdjustment);
    file.WriteInt(8007);
    file.WriteInt(engine.m_nStaticStyle);
    file.WriteInt(8008);
    file.WriteInt(engine.m_nFrondMethod);
    material(8009, engine.m_cFrondMaterial);
    file.WriteInt(8001);
}
