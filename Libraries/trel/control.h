#pragma once
// Controls: views that post a message when the user fires them, and the simple widgets built
// on them (button, check box, tab view, slider), the caption and the mirror view.
//
// A fired control posts a copy of its message with "ui/source" (the view), "ui/when" (the
// loop's time, ms) and "ui/value" (its GetValue) to its target. Widgets draw their default
// look unless their style drawer is active. Main thread only.
#include "trel/view.h"

#include <memory>
#include <string>
#include <vector>

namespace Trel {

class Invoker {
public:
    Invoker() = default;
    virtual ~Invoker() = default;
    // Copies the message in.
    void SetMessage(const Message& message);
    const Message* GetMessage() const { return message_.get(); }
    // Takes the handler's loop with it.
    void SetTarget(MessageHandler* handler);
    MessageHandler* Target() const { return target_; }
    // Posts `message` (null: the held one) to the target: the loop's answer, or -1 without a
    // message or a living loop.
    virtual int Invoke(const Message* message = nullptr);

protected:
    std::unique_ptr<Message> message_;
    MessageLoop* loop_ = nullptr;
    MessageHandler* target_ = nullptr;
};

class Control : public View, public Invoker {
public:
    Control();
    // 0 without posting while the view is closing.
    int Invoke(const Message* message = nullptr) override;
    void SetLabel(const Value& label) { label_.Assign(label); }
    const Value& Label() const { return label_; }

protected:
    Value label_;
};

class Button : public Control {
public:
    Button();
    void Draw() override;
    bool MouseDown(float x, float y, int32_t button) override;
    bool MouseUp(float x, float y, int32_t button) override;
    bool MouseMoved(float x, float y, int32_t moveState) override;
    void GetPreferredSize(float* width, float* height) override;
    void GetMinSize(float* width, float* height) override { GetPreferredSize(width, height); }

    bool IsPressed() const { return pressed_; }
    bool IsToggle() const { return toggle_; }
    void SetToggle(bool toggle) { toggle_ = toggle; }

protected:
    bool pressed_ = false, armed_ = false, toggle_ = false;
};

class Checkbox : public Control {
public:
    Checkbox();
    void Draw() override;
    bool MouseDown(float x, float y, int32_t button) override;
    bool MouseUp(float x, float y, int32_t button) override;
    bool MouseMoved(float x, float y, int32_t moveState) override;
    void GetPreferredSize(float* width, float* height) override;
    void GetMinSize(float* width, float* height) override { GetPreferredSize(width, height); }
    bool IsPressed() const { return pressed_; }

protected:
    bool pressed_ = false, armed_ = false;
};

struct TabRecord {
    std::u16string label;
    std::u16string tooltip;
    int32_t alignment = 0; // 0 from the left, 1 from the right
    int32_t index = 0;
    float x = 0, y = 0, width = 0, height = 0;
    bool shown = true;
};

enum TabAlign : int32_t { TABS_LEFT = 0, TABS_RIGHT = 1, TABS_TOP = 2, TABS_BOTTOM = 3 };

// Child view i is the page of tab i; the value is the selected tab. Switching posts "TABM".
class TabView : public Control {
public:
    TabView();
    void Draw() override;
    int AddChild(View* view) override;
    void FitToFont(int baseSize) override;
    void SetValue(const Value& value) override;
    bool MouseDown(float x, float y, int32_t button) override;
    bool MouseUp(float x, float y, int32_t button) override;
    bool MouseMoved(float x, float y, int32_t moveState) override;
    void Show() override;
    void GetPreferredSize(float* width, float* height) override { GetMinSize(width, height); }
    void GetMinSize(float* width, float* height) override;

    int TabCount() const { return int(tabs_.size()); }
    bool IsValidTab(int i) const { return !tabs_.empty() && i >= 0 && i < int(tabs_.size()); }
    // Lays the tabs out first when needed; `i` must be valid.
    const TabRecord& Tab(int i);
    int TabAtPoint(float x, float y);
    // Null unless the view is child i and i is a valid tab.
    const TabRecord* TabOfPage(View* page);
    void AddTab(const TabRecord& tab);
    // `i` must be valid.
    void SetTabShown(int i, bool shown)
    {
        tabs_[size_t(i)].shown = shown;
        layoutValid_ = false;
    }
    void SetTabAlignment(int32_t align) { tabAlign_ = align; }
    int32_t TabAlignment() const { return tabAlign_; }
    void LayoutTabs();

protected:
    std::vector<TabRecord> tabs_;
    bool pressed_ = false, layoutValid_ = false;
    int pressedTab_ = -1, hoveredTab_ = -1;
    int32_t tabAlign_ = TABS_TOP;
};

class Slider : public Control {
public:
    explicit Slider(bool horizontal = true);
    void Draw() override;
    bool MouseDown(float x, float y, int32_t button) override;
    bool MouseUp(float x, float y, int32_t button) override;
    bool MouseDragged(float x, float y, int32_t button, bool dragStart) override;
    void GetPreferredSize(float* width, float* height) override;
    void GetMinSize(float* width, float* height) override { GetPreferredSize(width, height); }

    void SetRange(float minimum, float maximum)
    {
        min_ = minimum;
        max_ = maximum;
    }
    float Minimum() const { return min_; }
    float Maximum() const { return max_; }
    bool IsHorizontal() const { return horizontal_; }
    void SetSlideColor(float r, float g, float b, float a);
    void SetThumbOnColor(float r, float g, float b, float a);
    void SetThumbOffColor(float r, float g, float b, float a);
    const float* SlideColor() const { return slide_; }
    void GetThumbSize(float* width, float* height) const
    {
        *width = thumbW_;
        *height = thumbH_;
    }
    // A width <= 0 becomes 7, a height <= 0 becomes 12.
    void SetThumbSize(float width, float height);
    // (x, y, w, h) of the thumb for the current value.
    void ThumbRect(float* rect);

protected:
    void valueAt(float x, float y);

    bool dragging_ = false, pressed_ = false, horizontal_;
    float min_ = 0, max_ = 1;
    float thumbW_, thumbH_;
    float slide_[4] = {0, 0, 0, 1};
    float thumbOn_[4] = {0.2f, 0.2f, 0.2f, 1};
    float thumbOff_[4] = {0.8f, 0.8f, 0.8f, 1};
};

enum TextAlign : int32_t { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };

// One line of text (the value as wide text); auto-sized captions fit their text before they
// are drawn and after each SetValue.
class Caption : public View {
public:
    Caption();
    void Draw() override;
    void Render() override;
    void SetValue(const Value& value) override;
    void GetPreferredSize(float* width, float* height) override;
    void GetMinSize(float* width, float* height) override { GetPreferredSize(width, height); }
    void SetAlignment(int32_t align) { align_ = align; }
    int32_t Alignment() const { return align_; }
    void SetAutoSize(bool autoSize)
    {
        autoSize_ = autoSize;
        resizePending_ = autoSize;
    }

protected:
    int32_t align_ = ALIGN_LEFT;
    bool autoSize_ = false, resizePending_ = false;
};

// Copies a rectangle of the frame buffer into a texture from the host's texture hook and
// shows it.
class MirrorView : public View {
public:
    MirrorView() = default;
    ~MirrorView() override;
    void Draw() override;
    void RequestSnapshot(float x, float y, float width, float height);
    const ImageRef& Image() const { return image_; }

private:
    ImageRef image_;
    float snap_[4] = {0, 0, 0, 0};
    bool requested_ = false;
};

} // namespace Trel
