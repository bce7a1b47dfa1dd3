#pragma once
// Small widgets: progress bar, scroll bar, stack, stencil, panel, radio button and group.
// Main thread only.
#include "trel/control.h"

namespace Trel {

enum ProgressOrient : int32_t { PROGRESS_LEFTRIGHT, PROGRESS_RIGHTLEFT, PROGRESS_BOTTOMTOP, PROGRESS_TOPBOTTOM };

// Fills (value - minimum) / (maximum - minimum), clamped to 0..1; nothing when they're equal.
class ProgressBar : public View {
public:
    ProgressBar();
    void Draw() override;
    void SetOrientation(int32_t orient) { orient_ = orient; }
    void SetRange(float minimum, float maximum)
    {
        min_ = minimum;
        max_ = maximum;
    }
    ImageRef& Fill() { return fill_; }
    ImageRef& Background() { return background_; }
    // The filled fraction 0..1.
    float Fraction();
    // The fill rectangle x1, y1, x2, y2.
    void FillRect(float* rect);

private:
    int32_t orient_ = PROGRESS_LEFTRIGHT;
    ImageRef fill_, background_;
    float min_ = 0, max_ = 1;
};

// Scrolls its parent's content; only a vertical bar has a thumb.
class Scrollbar : public View {
public:
    explicit Scrollbar(bool horizontal = false);
    void Render() override;
    bool MouseDown(float x, float y, int32_t button) override;
    bool MouseUp(float x, float y, int32_t button) override;
    bool MouseDragged(float x, float y, int32_t button, bool dragStart) override;
    void Attached() override;

    bool IsHorizontal() const { return horizontal_; }
    void SetMinBarSize(float size) { minBar_ = size; }
    float MinBarSize() const { return minBar_; }
    // Half size and centre of the thumb; false without one (horizontal, no parent, content
    // fits, or the bar too short to move it). Stores the centre as the value.
    bool Thumb(float* half, float* centre);

private:
    void scrollTo(float y);

    bool horizontal_;
    float minBar_ = 20;
    float grab_ = 0;
    bool dragging_ = false;
};

// Shows only the child at its value (an index).
class StackView : public View {
public:
    StackView();
    int AddChild(View* view) override;
    void SetValue(const Value& value) override;
    void Show() override;
};

// Children show only where its image draws nothing (stencil test).
class StencilView : public View {
public:
    StencilView();
    void RenderChildren() override;
    ImageRef& Image() { return image_; }

private:
    ImageRef image_;
};

// A titled group frame; the title is the value.
class Panel : public View {
public:
    Panel();
    void Draw() override;
    void GetPreferredSize(float* width, float* height) override;
    void GetMinSize(float* width, float* height) override { GetPreferredSize(width, height); }
    void SetAlignment(int32_t align) { align_ = align; }

private:
    int32_t align_ = ALIGN_LEFT;
};

// Checking one unchecks its radio-button siblings.
class RadioButton : public Control {
public:
    RadioButton();
    void Draw() override;
    bool MouseDown(float x, float y, int32_t button) override;
    bool MouseUp(float x, float y, int32_t button) override;
    bool MouseMoved(float x, float y, int32_t moveState) override;
    void SetValue(const Value& value) override;
    void GetPreferredSize(float* width, float* height) override;
    void GetMinSize(float* width, float* height) override { GetPreferredSize(width, height); }
    bool IsPressed() const { return pressed_; }

private:
    bool pressed_ = false, armed_ = false;
};

class RadioGroup : public Control {
public:
    RadioGroup();
    void GetPreferredSize(float* width, float* height) override;
    void GetMinSize(float* width, float* height) override { GetPreferredSize(width, height); }
};

} // namespace Trel
