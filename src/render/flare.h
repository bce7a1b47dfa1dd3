#pragma once
// Sun glare and lens flare. While the sun is in front of the eye, the depth of a small square
// of screen around it is read before and after the world is drawn; the part that changed is the
// part covered, which dims the sun effects. The glare whitens the screen a little and draws
// flare sprites at the sun's screen position, into the glare target when post-processing is on
// (the post filter reads its texture), else straight onto the screen. The sky drives every
// step. Main thread only.
#include <cstdint>
#include <vector>

class Texture;
class Texture2D;
class FrameBufferObject;

constexpr int GLARE_SAMPLE = 20; // the depth square's side

// The flare sprites (GL texture, position on the flare axis, half width in pixels, colour).
class CFlare {
public:
    struct Element {
        uint32_t glName;
        float axis;
        float size;
        const float* colour; // RGBA
    };
    virtual ~CFlare() = default;
    static CFlare* instance();

    std::vector<Element> elements;

    // Thin forms over the glare for the sky, the scene passes and the post filter.
    bool loadTextures(const char* folder); // glareInit; true when the glare target exists
    Texture* glowTexture() const;          // glareGetTexture
    FrameBufferObject* glowTarget() const; // the glare target
    float sunVisibility() const;           // glareGetIntensity
    bool enabled() const;
    void setEnabled(bool on);
    void setScreenPosition(float x, float y); // glareSetScreenPosition
    void setIntensity(float first, float second); // glareSetIntensity
    void setSunVisible(bool on);
    bool sunVisible() const;
    float screenX() const;
    float screenY() const;
    float intensity(int i) const; // 0 the secondary, 1 the main intensity
    // Test seams: stand a texture in for the glare target's, or set the intensity.
    void setGlowTexture(Texture* texture);
    void setSunVisibility(float visibility);
    void releaseTargets(); // glareKill
};

struct SUN_GLARE {
    float size;                 // glow sprite size
    float screenX01, screenY01; // sun position / window size
    float screenX, screenY;     // sun position in pixels, origin bottom left
    float secondaryIntensity, intensity;
    uint8_t sunInFront, flareEnabled, whiteoutEnabled, samplesRead;
    CFlare* flare;
    float* referenceSamples; // GLARE_SAMPLE x GLARE_SAMPLE depths before the world
    float* currentSamples;   // and after it
    uint8_t enabled, glowEnabled;
    float maxIntensity;
    float colour[3];
    float glareAmount;
};
SUN_GLARE& glareState();

// The flare table's colours (8 entries of RGBA); glareSetColour rewrites the RGB of 0 to 6.
const float* glareElementColour(int element);

void glareConfigure(bool enabled, bool glowEnabled, float maxIntensity, const float colour[3]);
void glareSetSize(const char* texturePath, float size);
// Sprites from the folder ("<folder>/flare1.dds" ...) and, where the post filter is offered, the
// glare target: a quarter of the window, 2-D or rectangle texture as the driver allows.
void glareInit(const char* folder);
void glareSetScreenPosition(double x, double y);
void glareSetColour(const float colour[3]);
// Both clamped to [0, 1] and scaled by maxIntensity.
void glareSetIntensity(float secondary, float intensity);
// The depth square around the sun into the buffer; nothing (and samplesRead as it was) within
// 10 pixels of a viewport edge.
void glareReadDepth(float* samples);
// Measures the covered part: intensity (outside the reflection pass) and glareAmount.
void glareFinish();
void glareDrawFlare();
void glareDrawWhiteout(float intensity);
void glareDrawQuad(float x0, float y0, float x1, float y1, uint32_t colour);
Texture* glareGetTexture();
float glareGetIntensity();
void glareKill();

// Releases the glare target (shutdown).
void flareKill();
