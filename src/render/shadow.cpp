#include "render/shadow.h"

#include "fx/fx.h"
#include "render/glsl.h"
#include "render/ogl_local.h"
#include "render/oglmaterial.h"
#include "render/scn_entity.h"

int shadowReceivers = 53;

ShadowMap* ShadowMap::instance()
{
    static ShadowMap map;
    return &map;
}

void ShadowMap::init() {}
void ShadowMap::setCascadeParams(float, float) {}
void ShadowMap::renderSingle() {}
void ShadowMap::renderCascades() {}
void ShadowMap::renderObjects() {}

void shadowMarkFrame(bool) {}

bool ShadowMap::applyMaterial(oglMaterial* material, int slot)
{
    scnNotifyDraw(SCN_DRAW_SHADOW_APPLY, nullptr, slot);
    if (!material || !isActive())
        return true;
    material->setTextureName(unsigned(slot), depthTexture, GL_TEXTURE_2D);
    oglSetActiveTextureUnit(slot);
    if (glslProgram* program = material->getProgram())
        if (Uniform* u = program->findUniform("shadowambient"))
            u->setFloat(fxIsOvercast() ? 0.75f : 0.7f);
    return true;
}

void ShadowMap::endReceive(int unit)
{
    scnNotifyDraw(SCN_DRAW_SHADOW_END, nullptr, unit);
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglUseNoProgram();
    for (int u = unit; u <= unit + 1 && u < 8; ++u) {
        oglSetActiveTextureUnit(u);
        oglSetTextureMatrix(identity);
        oglUnbindTexture();
    }
    oglSetActiveTextureUnit(0);
    oglSetWorldMatrix(identity);
}
