#pragma once
// The sun's lens flare as the post filter sees it.
//
// Least behaviour until the flare lands: loadTextures makes the occlusion and glow targets (no
// sprites are drawn, so the glow stays black); sun visibility as last set (0 at start). Main
// thread only.
class Texture;
class Texture2D;
class FrameBufferObject;

class CFlare {
public:
    static CFlare* instance();
    // The sprites of the folder (none yet) and, where frame buffers, programs and a window-sized
    // texture kind exist, the occlusion and glow targets of a quarter of the client size. False
    // when the targets couldn't be made (the flare then has no glow target).
    bool loadTextures(const char* folder);
    Texture2D* occlusionTexture() const;
    FrameBufferObject* glowTarget() const { return m_glowFbo; }
    // The glow texture the flare renders the sun into; null when it has no glow target.
    Texture* glowTexture() const;
    float sunVisibility() const { return m_visibility; }
    bool enabled() const { return m_enabled; }
    // Set by the flare's own passes (and tests).
    void setGlowTexture(Texture* texture);
    void setSunVisibility(float visibility) { m_visibility = visibility; }
    void setEnabled(bool on) { m_enabled = on; }
    // The sky's inputs: sun position in pixels, the two intensities (each clamped to 0..1) and
    // whether the sun is in front of the camera.
    void setScreenPosition(float x, float y) { m_x = x, m_y = y; }
    void setIntensity(float first, float second)
    {
        m_intensity[0] = first < 0 ? 0 : (first > 1 ? 1 : first);
        m_intensity[1] = second < 0 ? 0 : (second > 1 ? 1 : second);
    }
    void setSunVisible(bool on) { m_sunVisible = on; }
    bool sunVisible() const { return m_sunVisible; }
    float screenX() const { return m_x; }
    float screenY() const { return m_y; }
    float intensity(int i) const { return m_intensity[i & 1]; }

    // Releases the targets (flareKill).
    void releaseTargets();

private:
    Texture* m_glow = nullptr;
    Texture2D* m_occlusion = nullptr;
    FrameBufferObject* m_occlusionFbo = nullptr;
    FrameBufferObject* m_glowFbo = nullptr;
    float m_visibility = 0.0f;
    bool m_enabled = false;
    bool m_sunVisible = false;
    float m_x = 0, m_y = 0;
    float m_intensity[2] = {0, 0};
};

// Releases the flare's targets (shutdown).
void flareKill();
