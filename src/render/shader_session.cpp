// Shader start-up and shutdown of the session.
#include "render/shader_session.h"

#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/oglobject.h"
#include "render/water.h"
#include "phys/cloth.h"

#include <GL/glew.h>

// ---------------------------------------------------------------- start-up and shutdown

const char* oglShaderDefinitionFile()
{
    // Each profile has its own program set, so a program added to one file isn't found under the
    // other profile.
    return oglIsLegacyProfile() ? "fx/xml/shadersdeprecated.xml" : "fx/xml/shaders.xml";
}

bool oglLoadShaders()
{
    if (oglIsLegacyProfile()) {
        oglCreateLegacyLightUniforms();
    } else {
        oglInitBaseIDMap();
        oglCreateBufferTexture("dynamicglobal", 65536, GL_RGBA32F, GL_DYNAMIC_DRAW);
    }
    // On failure the material and cloth set-up below is skipped.
    if (!oglReadShaderDefinitions(oglShaderDefinitionFile()))
        return false;
    oglUseNoProgram();
    oglInitNormalMapMaterial();
    oglInitSpecularMapMaterial();
    waterInitMaterials();
    clothInitShaders();
    return true;
}

void oglKillShaders()
{
    // GL puts off deleting a program while it is current, so it is unbound before the programs are
    // freed. The materials go before OpenGLShader drops its programs.
    oglUseNoProgram();
    waterKillMaterials();
    oglKillNormalMapMaterials();
    oglKillFpsNormalMaterial();
    OpenGLShader::instance().clear();
    oglFreeLegacyLightUniforms();
    oglResetStateUniforms();
    oglKillUniformBlocks();
    oglKillBlockBuffers();
    oglResetProgramState();
}
