#pragma once
// Full-screen post-processing of a legacy-path frame: the frame is copied into a scene texture,
// shrunk and blurred ("downsize", "filterx", "filtery"), the lens flare's glow image is blurred
// ("blur"), and "final" composes scene, glow and blurred scene over the window with a
// time-smoothed sun brightness. Built once at start-up on the legacy path only; on the core
// path nothing is built and run does nothing. Main thread only, GL context current.
#include "core/referenced.h"
#include "render/framebuffer.h"

#include <cstdint>

class glslProgram;
class glslShader;

class PostRenderFilter : public Referenced {
public:
    // The filter, made (not built, disabled) on first use.
    static PostRenderFilter* instance();
    // Releases the scene texture and the filter; the next instance call makes a new one.
    static void kill();

    // Chooses the texture kind for the client size and, on the legacy path, builds the filter.
    void setup();
    // Targets, frame buffers and programs; enabled when everything could be made.
    void build();
    // Gives the targets their sizes for the current client size (enabled filters only).
    void resizeTargets();
    // Copies the window's colour buffer into the scene texture.
    void captureScene();
    // The chain; nothing unless enabled, "app.postrenderfilter" is set and the flare has a glow
    // target.
    void run();
    // One brightness smoothing step at game time now (ms) toward the sun visibility.
    float smoothBrightness(uint32_t now, float visibility);

    bool enabled() const { return m_enabled; }
    FboTextureKind textureKind() const { return m_kind; }
    float adaptedBrightness() const { return m_brightness; }
    void setAdaptedBrightness(float value) { m_brightness = value; }
    Texture2D* sceneTexture() const { return m_scene.get(); }
    enum Target : int { DOWNSIZE, GLOW, FILTERX, FILTERY, TARGETS };
    Texture2D* target(Target which) const { return which >= 0 && which < TARGETS ? m_targets[which].get() : nullptr; }
    glslProgram* program(Target which) const;
    glslProgram* finalProgram() const { return m_final.get(); }
    // Element i of the blur offsets (16 vec2).
    void blurOffset(int i, float* x, float* y) const;

    // Forgets the last smoothing time (tests, new session).
    static void resetClock();

private:
    PostRenderFilter() = default;
    ~PostRenderFilter() override;
    Texture2D* newTarget(int width, int height, bool glow);
    void pass(FrameBufferObject* fbo, Texture* source, Texture2D* target, glslProgram* program, Texture* sizeOf);
    void drawQuad(Texture* sizeOf);

    RefPtr<Texture2D> m_scene;
    RefPtr<FrameBufferObject> m_fbos[TARGETS];
    RefPtr<glslShader> m_vertex;
    RefPtr<glslProgram> m_programs[TARGETS];
    RefPtr<glslProgram> m_final;
    RefPtr<Texture2D> m_targets[TARGETS];
    FboTextureKind m_kind = FBO_TEXTURE_2D;
    bool m_enabled = false;
    bool m_ranOnce = false; // the first run is logged
    float m_brightness = 0.0f;
    float m_offsets[32] = {};
};
