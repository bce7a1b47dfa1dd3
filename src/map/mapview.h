#pragma once
// The strategic map view and the in-game map services that scripts and the key map call.
// Main thread only.
#include "trel/view.h"

#include <cstdint>

struct _xmlNode;
namespace StratDB {
class StratObject;
}

// stand-in: the strategic map view replaces this: centre, scale within limits, navigation
// scale, alpha, scale-bar step and a pan target, with the input handlers' least behaviour.
class SuperCellMapView : public Trel::View {
public:
    bool KeyDown(int32_t key, int32_t modifiers) override;
    bool KeyUp(int32_t key, int32_t modifiers) override;
    bool MouseDown(float x, float y, int32_t button) override;
    bool MouseMoved(float x, float y, int32_t moveState) override;
    bool MouseWheel(float x, float y, int32_t steps) override;
    bool MouseDragged(float x, float y, int32_t button, bool start) override;

    void SetPositionXY(float x, float y, bool keep);
    void SetPositionLatLon(float latitude, float longitude);
    void SetPositionSuperCell(int column, int row);
    void SetScale(float scale);
    // A pan toward (x, y) ending at the target scale; 0 keeps the current scale.
    void SetPanPositionXY(float x, float y, float scale);
    void SetAlpha(float alpha) { alpha_ = alpha; }
    void SetNavScale(float factor) { navScale_ = factor; }
    // The scale-bar step times the navigation scale; the step again with recompute (or none
    // cached); 1 while the width or the scale is 0.
    float MapScale(bool recompute);
    float NavScale() const { return navScale_; }
    float Scale() const { return scale_; }
    float PosX() const { return posX_; }
    float PosY() const { return posY_; }
    float Alpha() const { return alpha_; }
    void SetScaleLimits(float minimum, float maximum)
    {
        minScale_ = minimum;
        maxScale_ = maximum;
    }
    bool Panning() const { return panning_; }
    float PanTargetScale() const { return panScale_; }

private:
    void computeStep();
    void restartPan();

    float posX_ = 0, posY_ = 0;
    float scale_ = 1, minScale_ = 0.001f, maxScale_ = 1000;
    float navScale_ = 1, alpha_ = 1, step_ = 0;
    bool panning_ = false, panTargetSet_ = false;
    float panX_ = 0, panY_ = 0, panScale_ = 0;
    float dragX_ = 0, dragY_ = 0;
};

// Opens or closes the in-game map on a press (value not 0) unless locked; 0.
int uiMapToggleIngameMap(int value, unsigned code, unsigned source);
void uiMapHideIngameMap(bool close);
void uiMapLock(bool locked);
bool uiMapLocked();
void uiMapActivateWaypoint(const char* name);
// The text is cut to the record's 256 characters.
void uiMapAddWaypoint(const char* name, int kind, int detail, int x, int y, const char* text);
void uiMapRemoveWaypoint(const char* name);
void uiMapClearWaypoints();
void uiMapAddLayer(SuperCellMapView* view, _xmlNode* node);
void uiMapStratUpdate(StratDB::StratObject* object, int owner, int flags);
SuperCellMapView* uiMapFind(const char* name);
