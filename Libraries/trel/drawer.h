#pragma once
// Style drawers: a view's background, nine-slice border, shadow and, for the standard
// widgets, the widget itself, drawn from style properties ("name: value" pairs of markup and
// scripts). A drawer is inactive until an image or a shadow colour with alpha is given; while
// inactive the view draws its own look. Main thread only.
#include "trel/view.h"

#include <map>
#include <string>

namespace Trel {

class Button;
class Checkbox;
class RadioButton;
class Scrollbar;
class Slider;
class TabView;
struct TabRecord;

// Fills *out (which arrives holding the default reference) for an image name; mode 1 for the
// edge images that repeat, 0 otherwise. Answers out.
using ImageLookup = ImageRef* (*)(ImageRef* out, const char* name, int mode);

enum StyleImage : int {
    IMG_BACKGROUND,
    IMG_BORDER_TOPLEFT,
    IMG_BORDER_TOPRIGHT,
    IMG_BORDER_TOP,
    IMG_BORDER_TOP_CORNER,
    IMG_BORDER_BOTTOM_CORNER,
    IMG_BORDER_LEFT,
    IMG_BORDER_RIGHT,
    IMG_BORDER_BOTTOMLEFT,
    IMG_BORDER_BOTTOM,
    IMG_BORDER_BOTTOMRIGHT,
    IMG_CONTROL_ON,
    IMG_CONTROL_OFF,
    IMG_CONTROL_ON_BACK,
    IMG_CONTROL_ON_ENDCAP,
    IMG_CONTROL_OFF_BACK,
    IMG_CONTROL_OFF_ENDCAP,
    IMG_BORDER_VERTICAL,
    IMG_BORDER_HORIZONTAL,
    IMG_BORDER_CORNER,
    IMG_BORDER_SIDES,
    IMG_CONTROL_DISABLED,
    IMG_COUNT
};

enum ShadowType : int32_t { SHADOW_NONE = 0, SHADOW_POINT = 1, SHADOW_SHADE = 2 };

class CSSViewDrawer : public ViewDrawer {
public:
    // `root` gives the graphics context for font loading (null: the view's own context).
    CSSViewDrawer(View* view, View* root, ImageLookup lookup);
    ~CSSViewDrawer() override = default;

    // Shadow, background, border.
    void Draw(View* view, GraphicsContext* context) override;
    virtual void SetStyleProperty(const char* name, const char* value);
    virtual void DrawBackground(float width, float height);
    virtual void DrawBorder(float width, float height);
    // In the parent's coordinates, outside the view's own clip.
    virtual void DrawShadow();

    // The last value given for the name, or null.
    const char* StyleProperty(const char* name) const;
    const std::map<std::string, std::string>& StyleProperties() const { return properties_; }
    const ImageRef& Image(int slot) const { return images_[slot]; }
    bool ImageSet(int slot) const { return images_[slot].texture >= 0; }
    const float* ShadowColor() const { return shadow_; }
    const float* ShadowBorderColor() const { return shadowBorder_; }
    const float* ControlOnColor() const { return controlOn_; }
    float ShadowX() const { return shadowX_; }
    float ShadowY() const { return shadowY_; }
    void SetShadowX(float x) { shadowX_ = x; }
    void SetShadowY(float y) { shadowY_ = y; }
    int32_t GetShadowType() const { return shadowType_; }
    View* GetView() const { return view_; }
    // Left, right, top, bottom.
    const float* BorderSizes() const { return borders_; }

protected:
    GraphicsContext* context() const;

    View* view_;
    View* root_;
    ImageLookup lookup_;
    float width_ = 0, height_ = 0;
    ImageRef images_[IMG_COUNT];
    float borders_[4] = {0, 0, 0, 0}; // left, right, top, bottom
    float controlOn_[4] = {0, 0, 0, 0};
    float shadow_[4] = {0, 0, 0, 0};
    float shadowBorder_[4] = {0, 0, 0, 0};
    std::map<std::string, std::string> properties_;
    float shadowX_ = 0, shadowY_ = 0;
    int32_t shadowType_ = SHADOW_NONE;
};

// Picks the widget drawer by the view's class. New drawers are inactive.
class CSSViewDrawerFactory : public ViewDrawerFactory {
public:
    CSSViewDrawerFactory(View* root, ImageLookup lookup) : root_(root), lookup_(lookup) {}
    ViewDrawer* MakeDrawer(View* view, _xmlNode* element) override;
    CSSViewDrawer* CreateDrawer(View* view);

private:
    View* root_;
    ImageLookup lookup_;
};

class ButtonDrawer : public CSSViewDrawer {
public:
    ButtonDrawer(Button* button, View* root, ImageLookup lookup);
    void Draw(View* view, GraphicsContext* context) override;

private:
    Button* button_;
};

class CheckboxDrawer : public CSSViewDrawer {
public:
    CheckboxDrawer(Checkbox* box, View* root, ImageLookup lookup);
    void Draw(View* view, GraphicsContext* context) override;

private:
    Checkbox* box_;
};

class RadioButtonDrawer : public CSSViewDrawer {
public:
    RadioButtonDrawer(RadioButton* radio, View* root, ImageLookup lookup);
    void Draw(View* view, GraphicsContext* context) override;

private:
    RadioButton* radio_;
};

class ScrollbarDrawer : public CSSViewDrawer {
public:
    ScrollbarDrawer(Scrollbar* bar, View* root, ImageLookup lookup);
    void Draw(View* view, GraphicsContext* context) override;

private:
    Scrollbar* bar_;
};

// Keeps the base look; feeds "slide-color", "thumb-on-color", "thumb-off-color" (any case)
// to the slider.
class SliderDrawer : public CSSViewDrawer {
public:
    SliderDrawer(Slider* slider, View* root, ImageLookup lookup);
    void SetStyleProperty(const char* name, const char* value) override;

private:
    Slider* slider_;
};

class TabViewDrawer : public CSSViewDrawer {
public:
    TabViewDrawer(TabView* tabs, View* root, ImageLookup lookup);
    void Draw(View* view, GraphicsContext* context) override;
    virtual void DrawTab(GraphicsContext* context, const TabRecord& tab, int font);

private:
    TabView* tabs_;
};

// "#rrggbb[aa]": red, green, blue 0 and alpha 1 by default; each complete pair / 255.
void ParseColor(const char* text, float* r, float* g, float* b, float* a = nullptr);

} // namespace Trel
