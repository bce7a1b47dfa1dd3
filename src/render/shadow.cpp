#include "render/shadow.h"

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
