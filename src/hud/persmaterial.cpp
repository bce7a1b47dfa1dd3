#include "core/referenced.h"
#include "hud/persview.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"

namespace {
RefPtr<oglMaterial> g_basicColor;
}

void persInitBasicColorMaterial()
{
    if (oglIsLegacyProfile())
        return;
    OpenGLShader& shaders = OpenGLShader::instance();
    if (!shaders.findProgram("basiccolor")) {
        glslProgram* p = shaders.getProgram("basiccolor", "fx/shaders/GLSL+/draw/basiccolor.vert",
                                            "fx/shaders/GLSL+/draw/basiccolor.frag");
        if (p) {
            p->setAttributeLocation("in_pos", 0);
            p->setAttributeLocation("in_color", 8);
            p->apply(); // links now, so a broken program is reported at start-up
        }
    }
    // Slot 0 stays empty: the device binds its white texture there, so the colour is the vertex's.
    RefPtr<oglMaterial> m = new oglMaterial;
    m->setTexture(0, -1);
    m->setProgramName("basiccolor");
    g_basicColor = m;
}

oglMaterial* persGetBasicColorMaterial() { return g_basicColor.get(); }

void persReleaseBasicColorMaterial() { g_basicColor = nullptr; }
