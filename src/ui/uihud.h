#pragma once
// The game's HUD and lobby view kinds: icons cut from icon sets, textured sub-rectangles,
// brigade decals, the world-target marker with its off-screen arrow, and the compasses. They
// draw in interface coordinates (origin at the view's lower left, y up). Main thread only.
#include "trel/graphics.h"
#include "trel/view.h"

#include <cstdint>

struct PersIconSet;
struct Vehicle;

// The icon set is read through the place that keeps it, so a set freed at shutdown is not drawn.
class DrawIconView : public Trel::View {
public:
    DrawIconView(PersIconSet* const* set, int32_t icon) : set_(set), icon_(icon) {}
    ~DrawIconView() override = default;
    void Draw() override;
    // Draws like Draw, the icon in the given colour.
    virtual void DrawTinted(float r, float g, float b, float a);
    void SetIcon(int32_t icon) { icon_ = icon; }
    int32_t Icon() const { return icon_; }

private:
    PersIconSet* const* set_;
    int32_t icon_;
};

class ImageUVView : public Trel::View {
public:
    ImageUVView() = default;
    ~ImageUVView() override = default;
    void Draw() override;
    int32_t texture = -1;
    float u1 = 0, v1 = 0, u2 = 0, v2 = 0;
};

class BrigadeDecalView : public ImageUVView {
public:
    BrigadeDecalView() = default;
    ~BrigadeDecalView() override = default;
};

class TargetView : public Trel::View {
public:
    TargetView() = default;
    ~TargetView() override = default;
    void Draw() override;
    // Reprojects the target through the game camera (reproject), then moves the first child over
    // the projected point and notes the off-screen side.
    void Update(bool reproject);

    int32_t side = 0; // 1 left, -1 right, 0 in front
    double targetSize = 100;
    double tx = 0, ty = 0, tz = 0; // world frame
    double px = 0, py = 0, depth = 0;
    Trel::ImageRef targetImage, arrowImage;
};

class CompassView : public Trel::View {
public:
    CompassView() = default;
    ~CompassView() override = default;
    void Draw() override;
    Trel::ImageRef image;
};

// Draws nothing; it only keeps its texture.
class BarCompassView : public Trel::View {
public:
    explicit BarCompassView(int32_t texture) : texture_(texture) {}
    ~BarCompassView() override = default;
    void Draw() override {}
    int32_t Texture() const { return texture_; }

private:
    int32_t texture_;
};

// Registers the HUD element kinds and the "imageuv" and "target" script classes.
void uiRegisterHudElements();

// The approximate square root the arrow test uses: the float's exponent halved around 1.0.
float uiApproxSqrt(float value);

// The vehicle's individual, personal and unit decals; and the release of the shared decals.
void uiApplyVehicleDecals(Vehicle* vehicle);
void uiFreeVehicleDecals();
