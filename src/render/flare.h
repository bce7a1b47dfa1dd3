#pragma once
// The sun's lens flare as the post filter sees it.
//
// Least behaviour until the flare lands: no glow target unless one is handed in, sun visibility
// as last set (0 at start). Main thread only.
class Texture;

class CFlare {
public:
    static CFlare* instance();
    // The glow texture the flare renders the sun into; null when it has no glow target.
    Texture* glowTexture() const;
    float sunVisibility() const { return m_visibility; }
    bool enabled() const { return m_enabled; }
    // Set by the flare's own passes (and tests).
    void setGlowTexture(Texture* texture);
    void setSunVisibility(float visibility) { m_visibility = visibility; }
    void setEnabled(bool on) { m_enabled = on; }

private:
    Texture* m_glow = nullptr;
    float m_visibility = 0.0f;
    bool m_enabled = false;
};
