#include "render/flare.h"

#include "render/texture.h"

CFlare* CFlare::instance()
{
    static CFlare flare;
    return &flare;
}

Texture* CFlare::glowTexture() const { return m_glow; }

void CFlare::setGlowTexture(Texture* texture)
{
    // The flare holds its glow target; the previous one is released.
    refTake(texture);
    refDrop(m_glow);
    m_glow = texture;
}
