/*
 * Stores one leaf card, packs its corner colours and moves it through the tree file as a run of
 * tagged values. Colours arrive as floats, are scaled by the card's brightness and are kept as
 * packed bytes; later shading unpacks those bytes, scales them and packs them again through the
 * same setter. Corners therefore need their colours before they are shaded. Parse expects the
 * opening token to have been read already, while Save writes both the opening and closing tokens.
 */
#include "treekit/arb_billboard_leaf.h"

#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arb_math.h"

#include <cmath>

namespace {

float Unit(float w)
{
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(w > 0.0f))
        return 0.0f;
    return w >= 1.0f ? 1.0f : w;
}

} // namespace

float arbColorChannel(uint32_t color, int c)
{
    return static_cast<float>((color >> (8 * c)) & 0xFFu) / 255.0f;
}

CBillboardLeaf::CBillboardLeaf(const float position[3], uint8_t brightness, uint8_t rockingGroup, float windWeight1,
                               float windWeight2, int32_t windGroup1, int32_t windGroup2)
    : m_nRockingGroup(rockingGroup), m_nBrightness(brightness), m_afPosition{position[0], position[1], position[2]},
      m_fWindWeight1(Unit(windWeight1)), m_fWindWeight2(Unit(windWeight2)), m_nWindGroup1(windGroup1),
      m_nWindGroup2(windGroup2)
{
}

void CBillboardLeaf::SetCornerColor(const float color[3], int i)
{
    const float k = static_cast<float>(m_nBrightness) / 255.0f;
    uint32_t channels[3];
    for (int c = 0; c < 3; ++c)
        channels[c] = static_cast<uint32_t>(Unit(color[c] * k) * 255.0f);
    // The fraction is cut off, not rounded. With brightness 255, the colour (1, 0.5, 0) gives
    // bytes 255, 127 and 0, packed as 0xFF007FFF.
    m_anCornerColors[i] = 0xFF000000u + (channels[2] << 16) + (channels[1] << 8) + channels[0];
}

void CBillboardLeaf::ShadeByDirection(const float center[3], const float light[3], float floor)
{
    float d1[3], d2[3];
    for (int i = 0; i < 3; ++i) {
        d1[i] = m_afPosition[i] - center[i];
        d2[i] = light[i] - center[i];
    }
    arbNormalize(d1);
    arbNormalize(d2);
    float c = d1[0] * d2[0] + d1[1] * d2[1] + d1[2] * d2[2];
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN.
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    c = std::cos(std::acos(c));
    // Maps the cosine from [-1, 1] to [floor, 1]. With floor 0.4, a leaf at right angles to the
    // light gets 0.5 * 0.6 + 0.4 = 0.7.
    const float m = (c + 1.0f) * 0.5f * (1.0f - floor) + floor;
    for (int i = 0; i < 4; ++i) {
        // Starts from the stored colour, so a second call shades what the first one left.
        const uint32_t color = m_anCornerColors[i];
        const float shaded[3] = {arbColorChannel(color, 0) * m, arbColorChannel(color, 1) * m, arbColorChannel(color, 2) * m};
        SetCornerColor(shaded, i);
    }
}

void CBillboardLeaf::Parse(CTreeFileAccess& file)
{
    for (int32_t token = file.ReadInt(); token != 7005; token = file.ReadInt()) {
        switch (token) {
        case 7006:
            m_anCornerColors[0] = static_cast<uint32_t>(file.ReadInt());
            // Save fills this second word of the colour record with 0; it must be consumed to
            // reach the next token.
            file.Skip(4);
            break;
        case 7007: m_nRockingGroup = file.ReadByte(); break;
        case 7008: m_nBrightness = file.ReadByte(); break;
        case 7010: file.ReadVector3(m_afCornerNormals[0]); break;
        case 7011: m_nTextureSlot = file.ReadByte(); break;
        case 7012: m_fWindWeight1 = static_cast<float>(file.ReadByte()) / 255.0f; break;
        case 7013: m_nWindGroup1 = file.ReadInt(); break;
        case 7015: file.ReadVector3(m_afPosition); break;
        case 7016: file.Skip(4); break;
        default: throw ArbFileError("malformed billboard leaf");
        }
    }
}

void CBillboardLeaf::Save(CTreeFileAccess& file) const
{
    file.WriteInt(7004);
    file.WriteInt(7006);
    file.WriteInt(static_cast<int32_t>(m_anCornerColors[0]));
    file.WriteInt(0);
    file.WriteInt(7007);
    file.WriteByte(m_nRockingGroup);
    file.WriteInt(7008);
    file.WriteByte(m_nBrightness);
    file.WriteInt(7010);
    file.WriteVector3(m_afCornerNormals[0]);
    file.WriteInt(7011);
    file.WriteByte(m_nTextureSlot);
    file.WriteInt(7012);
    // Unit keeps the product within a byte. A weight of 0.5 is stored as 127 and read back as
    // about 0.498.
    file.WriteByte(m_fWindWeight1 > 1.0f ? 255 : static_cast<uint8_t>(Unit(m_fWindWeight1) * 255.0f));
    file.WriteInt(7013);
    file.WriteInt(m_nWindGroup1);
    file.WriteInt(7015);
    file.WriteVector3(m_afPosition);
    file.WriteInt(7016);
    file.WriteFloat(0.0f);
    file.WriteInt(7005);
}
