// Invoker, controls, button, check box, tab view, slider, caption and mirror view.
#include "trel/control.h"
#include "trel/builder.h"
#include "trel/drawer.h"
#include "trel/viewport.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace Trel {

namespace {

// Takes two opposite corners, not a corner and a size, so callers holding a width and height must
// add them to the origin first.
void fillRect(GraphicsContext* gc, float x1, float y1, float x2, float y2)
{
    const Point q[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    gc->DrawQuad(q, nullptr);
}

void outlineRect(GraphicsContext* gc, float x1, float y1, float x2, float y2)
{
    const Point q[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    gc->DrawPolyline(4, q, true);
}

// Without a graphics context this and textWidth measure 0, so size queries still answer, with only
// the fixed parts such as insets.
float lineHeight(GraphicsContext* gc, int font) { return gc ? gc->LineHeight(font) : 0; }

float textWidth(GraphicsContext* gc, int font, const char16_t* text) { return gc && text ? gc->TextWidthW(font, text) : 0; }

// The array type admits only a four-character literal plus its terminator. A view without a loop
// posts nothing.
void post(View* view, const char (&what)[5])
{
    if (MessageLoop* loop = view->Loop())
        loop->PostMessage(Message(TypeCode(what)), view);
}

} // namespace

// --- Invoker / Control -----------------------------------------------------------------------

void Invoker::SetMessage(const Message& message)
{
    // An existing message is overwritten in place, so its address stays the same across calls.
    if (message_)
        *message_ = message;
    else
        message_ = std::make_unique<Message>(message);
}

// The loop is read from the handler now and kept. If the handler moves to another loop later,
// SetTarget has to be called again for Invoke to use it. A null handler clears both, and Invoke
// then returns -1.
void Invoker::SetTarget(MessageHandler* handler)
{
    target_ = handler;
    loop_ = handler ? handler->Loop() : nullptr;
}

// Posts the given message, or the stored one when null, to the target's loop. Returns -1 when
// there is no message or no live loop.
int Invoker::Invoke(const Message* message)
{
    if (!message)
        message = message_.get();
    if (!message)
        return -1;
    // loop_ is a plain pointer that may outlive its loop, so it is looked up with IsAlive before
    // being dereferenced.
    if (!loop_ || !MessageLoop::IsAlive(loop_))
        return -1;
    return loop_->PostMessage(*message, target_);
}

Control::Control() { enabled_ = true; }

int Control::Invoke(const Message* message)
{
    if (!message)
        message = message_.get();
    if (!message)
        return -1;
    // A closing control reports 0, unlike the -1 for a missing message, although nothing is
    // posted.
    if (closing_)
        return 0;
    // The fields go into a copy, so the stored message stays as it was set and can be sent again
    // without collecting old sources and values.
    Message copy(*message);
    // The pointer stored is the View part of the object. A receiver must read it back as a View*,
    // since the address of another base can differ.
    copy.addPointer("ui/source", static_cast<View*>(this));
    copy.addLong("ui/when", Loop() ? int32_t(Loop()->CurrentTime()) : 0);
    // The value is read at the time of the call, so handlers that change the value must do so
    // before they call Invoke.
    Value v = GetValue();
    copy.addScalar("ui/value", &v);
    return Invoker::Invoke(&copy);
}

// --- Button ------------------------------------------------------------------------------------

Button::Button() { SetInsets(10, 10, 0, 0); }

bool Button::MouseDown(float, float, int32_t)
{
    // armed_ records that the press began on this button; pressed_ that it also looks held down
    // right now. A disabled button sets neither but still consumes the press.
    if (enabled_)
        pressed_ = armed_ = true;
    return true;
}

// State 2 drops the pressed look and state 0 restores it if the press began here. Dragging off the
// button and back therefore still clicks, while letting go outside does not.
bool Button::MouseMoved(float x, float y, int32_t moveState)
{
    if (moveState == 0)
        pressed_ = armed_;
    else if (moveState == 2)
        pressed_ = false;
    View::MouseMoved(x, y, moveState);
    return true;
}

bool Button::MouseUp(float, float, int32_t)
{
    if (armed_ && pressed_) {
        // The toggle comes before Invoke so that "ui/value" in the message carries the new state.
        if (toggle_)
            SetValue(Value(!value_.AsBool()));
        Invoke();
    }
    pressed_ = armed_ = false;
    return true;
}

void Button::Draw()
{
    View::Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc || DrawerActive())
        return;
    const char* label = label_.ToString();
    const float lineH = gc->LineHeight(font_), textW = gc->TextWidthA(font_, label ? label : "");
    gc->DisableTexturing();
    // A toggle button also looks down while its value is true, not just while held.
    const bool down = pressed_ || (toggle_ && value_.AsBool());
    const float g = down ? 0.2f : 0.8f;
    gc->SetColor(g, g, g, 1);
    fillRect(gc, 0, 0, width_, height_);
    const float k = enabled_ ? 0 : 0.6f;
    gc->SetColor(k, k, k, 1);
    outlineRect(gc, 0, 0, width_, height_);
    // When disabled, no new colour is set, so the label is drawn in the 0.6 grey of the outline.
    if (enabled_)
        gc->SetColor(text_[0], text_[1], text_[2], text_[3]);
    gc->EnableTexturing();
    gc->Translate((width_ - textW) / 2, (height_ - lineH) / 2);
    gc->DrawTextA(font_, label ? label : "");
}

void Button::GetPreferredSize(float* width, float* height)
{
    // A preferred size counts only when both sides are at least 1; otherwise both are measured
    // from the label and the insets.
    if (preferredWidth_ >= 1 && preferredHeight_ >= 1) {
        *width = preferredWidth_;
        *height = preferredHeight_;
        return;
    }
    GraphicsContext* gc = GetGraphicsContext();
    const char* label = label_.ToString();
    *width = (gc ? gc->TextWidthA(font_, label ? label : "") : 0) + insets_[1] + insets_[0];
    *height = lineHeight(gc, font_) + insets_[2] + insets_[3];
}

// --- Checkbox ----------------------------------------------------------------------------------

Checkbox::Checkbox()
{
    value_ = Value(false);
    SetInsets(3, 3, 0, 0);
}

bool Checkbox::MouseDown(float, float, int32_t)
{
    if (enabled_)
        pressed_ = armed_ = true;
    return true;
}

bool Checkbox::MouseMoved(float x, float y, int32_t moveState)
{
    if (moveState == 0)
        pressed_ = armed_;
    else if (moveState == 2)
        pressed_ = false;
    View::MouseMoved(x, y, moveState);
    return true;
}

bool Checkbox::MouseUp(float, float, int32_t)
{
    // Testing pressed_ alone is enough: the handlers here set it only together with armed_ or from
    // it.
    if (pressed_) {
        // value_ is changed directly, not through SetValue, and before Invoke so that the message
        // reports the new state.
        value_.SetBool(!value_.AsBool());
        Invoke();
    }
    pressed_ = armed_ = false;
    return true;
}

void Checkbox::Draw()
{
    View::Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc || DrawerActive())
        return;
    const char* label = label_.ToString();
    const float lineH = gc->LineHeight(font_);
    gc->SetColor(text_[0], text_[1], text_[2], text_[3]);
    gc->EnableTexturing();
    // The box starts at insets_[1] and is 16 wide, and insets_[0] serves as the gap before the
    // label. With both at 3, the box covers 3 to 19 and the label starts at 22.
    const float tx = insets_[0] + insets_[1] + 16, ty = (height_ - lineH) / 2;
    gc->Translate(tx, ty);
    gc->DrawTextA(font_, label ? label : "");
    // Translations add up, so the label's offset is taken back before the box is placed from the
    // view's origin.
    gc->Translate(-tx, -ty);
    gc->DisableTexturing();
    const float bx = insets_[1], by = (height_ - 16) / 2;
    gc->Translate(bx, by);
    const float g = pressed_ ? 0.2f : 0.8f;
    gc->SetColor(g, g, g, 1);
    fillRect(gc, 0, 0, 16, 16);
    gc->SetColor(0, 0, 0, 1);
    // Two open lines along the diagonals form the cross of a checked box.
    if (value_.AsBool()) {
        const Point a[2] = {{0, 16}, {16, 0}}, b[2] = {{0, 0}, {16, 16}};
        gc->DrawPolyline(2, a, false);
        gc->DrawPolyline(2, b, false);
    }
    outlineRect(gc, 0, 0, 16, 16);
    gc->Translate(-bx, -by);
}

void Checkbox::GetPreferredSize(float* width, float* height)
{
    if (preferredWidth_ >= 1 && preferredHeight_ >= 1) {
        *width = preferredWidth_;
        *height = preferredHeight_;
        return;
    }
    GraphicsContext* gc = GetGraphicsContext();
    // The width counts insets_[1] three times: before the box, between box and label, and after
    // the label. With an inset of 3 and a label 40 wide, that is 9 + 40 + 16 = 65.
    const char* label = label_.ToString();
    *width = 3 * insets_[1] + (gc ? gc->TextWidthA(font_, label ? label : "") : 0) + 16;
    *height = lineHeight(gc, font_) + insets_[2] + insets_[3];
}

// --- TabView -----------------------------------------------------------------------------------

TabView::TabView()
{
    // The value of a tab view is the index of the selected tab, which is also the index of the
    // child shown as its page.
    value_ = Value(int32_t(0));
    SetInsets(5, 5, 5, 5);
}

// Places are stored in strip coordinates: x runs along the strip and y across it. For TABS_RIGHT
// the strip runs along the height, so width and height swap roles here and TabAtPoint converts
// back.
void TabView::LayoutTabs()
{
    layoutValid_ = true;
    GraphicsContext* gc = GetGraphicsContext();
    const float lineH = lineHeight(gc, font_), tabH = lineH + 4;
    const float extent = tabAlign_ == TABS_RIGHT ? width_ : height_;
    const float across = tabAlign_ == TABS_RIGHT ? height_ : width_;
    const float tabY = extent - lineH - 2;
    // Tabs with alignment 0 are packed from the start. With an inset of 5 and labels 30 and 50
    // wide, the first takes 5 to 45 and the second 45 to 105.
    float x = insets_[1];
    for (TabRecord& t : tabs_)
        if (t.alignment == 0) {
            t.height = tabH;
            t.width = textWidth(gc, font_, t.label.c_str()) + 10;
            t.x = x;
            t.y = tabY;
            x += t.width;
        }
    float r = across - insets_[0];
    // Tabs with alignment 1 are placed from the far end in reverse, which keeps their order. With
    // 300 across, an inset of 5 and widths 40 and 60, the last gets x 235 and the one before it
    // 195.
    for (auto it = tabs_.rbegin(); it != tabs_.rend(); ++it)
        if (it->alignment == 1) {
            it->height = tabH;
            it->width = textWidth(gc, font_, it->label.c_str()) + 10;
            it->y = tabY;
            r -= it->width;
            it->x = r;
        }
}

// The index is not checked, so callers test it with IsValidTab first. The reference points into
// tabs_ and may dangle after the next AddTab.
const TabRecord& TabView::Tab(int i)
{
    if (!layoutValid_)
        LayoutTabs();
    return tabs_[size_t(i)];
}

// Uses the places as they stand, without laying out. Returns -1 when no shown tab is hit.
int TabView::TabAtPoint(float x, float y)
{
    for (size_t i = 0; i < tabs_.size(); ++i) {
        const TabRecord& t = tabs_[i];
        if (!t.shown)
            continue;
        if (tabAlign_ == TABS_RIGHT) {
            const float c = height_ - insets_[1] - t.x;
            if (width_ - t.height <= x && x < width_ && c - t.width <= y && y < c + t.width)
                return int(i);
        } else if (t.x <= x && x < t.x + t.width && t.y <= y && y < t.y + t.height)
            return int(i);
    }
    return -1;
}

// Pages and tabs are matched by position: the child at index 2 belongs to tab 2. Null when the
// view is not a child, or is a child without a tab.
const TabRecord* TabView::TabOfPage(View* page)
{
    const std::vector<View*>* kids = Children();
    if (!kids)
        return nullptr;
    auto it = std::find(kids->begin(), kids->end(), page);
    if (it == kids->end())
        return nullptr;
    const int i = int(it - kids->begin());
    return IsValidTab(i) ? &Tab(i) : nullptr;
}

void TabView::AddTab(const TabRecord& tab)
{
    TabRecord copy = tab;
    // The index is the tab's position in the list, whatever the caller put in the record.
    copy.index = int(tabs_.size());
    tabs_.push_back(copy);
    layoutValid_ = false;
}

int TabView::AddChild(View* view)
{
    int rc = View::AddChild(view);
    if (rc == 0) {
        // The view has already been added here, so it can be compared with the selected child.
        // With the initial value 0 the first page is shown and later ones start hidden.
        if (ChildAt(int(value_.AsLong())) == view)
            view->Show();
        else
            view->Hide();
    }
    return rc;
}

void TabView::FitToFont(int baseSize)
{
    View::FitToFont(baseSize);
    // Tab widths depend on the font, so the strip is laid out again after the base class has done
    // its part, even if the layout was marked valid.
    LayoutTabs();
}

void TabView::SetValue(const Value& value)
{
    const int old = int(value_.AsLong());
    const int n = int(value.AsLong());
    // An index out of range becomes the tab count, which stands for no selection: with 3 tabs,
    // both -1 and 7 store 3. Tabs must therefore exist before they can be selected; with none, 2
    // is stored as 0.
    const int next = n >= 0 && n < int(tabs_.size()) ? n : int(tabs_.size());
    bool shown = false;
    if (next != old) {
        if (View* v = ChildAt(old))
            v->Hide();
        if (View* v = ChildAt(next)) {
            v->Show();
            shown = true;
        }
    }
    value_ = Value(int32_t(next));
    // "TABM" is posted only when a different page was really shown, not when the same tab is
    // chosen again, and after value_ holds the new index.
    if (shown)
        post(this, "TABM");
}

bool TabView::MouseDown(float x, float y, int32_t)
{
    pressedTab_ = TabAtPoint(x, y);
    if (pressedTab_ >= 0)
        pressed_ = true;
    return true;
}

bool TabView::MouseMoved(float x, float y, int32_t moveState)
{
    // The first tab's y is read directly below, so the layout must be valid by then.
    if (!layoutValid_)
        LayoutTabs();
    const int t = !tabs_.empty() && y > tabs_[0].y ? TabAtPoint(x, y) : -1;
    if (t != hoveredTab_) {
        // On a change of tab the old tooltip is cleared and hidden first, so it does not linger
        // when the pointer moves off the tabs.
        SetTooltip(u"");
        if (Viewport* vp = GetViewport())
            vp->HideTooltip();
        if (IsValidTab(t))
            SetTooltip(tabs_[size_t(t)].tooltip.c_str());
        hoveredTab_ = t;
    }
    if (moveState == 0 || moveState == 1) {
        // While a tab is held, it looks pressed only when the pointer is over that same tab, so
        // letting go elsewhere selects nothing.
        if (pressedTab_ >= 0)
            pressed_ = t == pressedTab_;
    } else if (moveState == 2)
        pressed_ = false;
    // The base class sees the move only over a tab; elsewhere it is consumed here.
    if (IsValidTab(t))
        return View::MouseMoved(x, y, moveState);
    return true;
}

bool TabView::MouseUp(float, float, int32_t)
{
    bool handled = false;
    if (pressedTab_ >= 0 && pressed_) {
        // The selection changes before Invoke so that the message carries the new index. The
        // message also goes out when the tab was already selected.
        SetValue(Value(int32_t(pressedTab_)));
        Invoke();
        handled = true;
    }
    pressedTab_ = -1;
    pressed_ = false;
    return handled;
}

void TabView::Show()
{
    // "SHOW" marks the change from hidden to visible, so it must be tested before visible_ is set.
    if (Loop() && !visible_)
        post(this, "SHOW");
    visible_ = true;
    // Only the selected page is shown along with the view; the others stay hidden.
    if (View* v = ChildAt(int(value_.AsLong())))
        v->Show();
}

void TabView::GetMinSize(float* width, float* height)
{
    if (!layoutValid_)
        LayoutTabs();
    const float tabH = lineHeight(GetGraphicsContext(), font_) + 4;
    float tabsW = 0, maxW = 0, maxH = 0;
    for (const TabRecord& t : tabs_)
        tabsW += t.width;
    // Hidden pages are measured too, so the minimum does not change with the selection. With a
    // widest page of 180, side insets of 5 and tabs totalling 100, the width is max(190, 100) =
    // 190.
    if (children_)
        for (View* c : *children_) {
            float w = 0, h = 0;
            c->GetMinSize(&w, &h);
            maxW = std::max(maxW, w);
            maxH = std::max(maxH, h);
        }
    *width = std::max(maxW + insets_[1] + insets_[0], tabsW);
    *height = maxH + insets_[2] + insets_[3] + tabH;
}

void TabView::Draw()
{
    if (!layoutValid_)
        LayoutTabs();
    View::Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc || DrawerActive())
        return;
    const float H = height_, lineH = gc->LineHeight(font_), textY = H - lineH - 2, tabH = lineH + 4;
    const int selected = int(value_.AsLong());
    gc->Translate(insets_[1], 0);
    for (size_t i = 0; i < tabs_.size(); ++i) {
        const TabRecord& t = tabs_[i];
        if (!t.shown)
            continue;
        const float w = t.width;
        gc->DisableTexturing();
        gc->Translate(0, H - tabH);
        const float g = pressed_ && int(i) == pressedTab_ ? 0.2f : 0.8f;
        gc->SetColor(g, g, g, 1);
        fillRect(gc, 0, 0, w, tabH);
        gc->SetColor(0, 0, 0, 1);
        // The points start and end at the side towards the page. The selected tab's outline is
        // left open there, so it joins its page; the others are closed.
        const Point edge[4] = {{w, 0}, {w, tabH}, {0, tabH}, {0, 0}};
        gc->DrawPolyline(4, edge, int(i) != selected);
        gc->Translate(0, -(H - tabH));
        gc->EnableTexturing();
        gc->Translate(5, textY);
        gc->SetColor(text_[0], text_[1], text_[2], text_[3]);
        gc->DrawTextW(font_, t.label.c_str());
        gc->Translate(-5, -textY);
        // This move is kept, so the next tab starts where this one ends.
        gc->Translate(w, 0);
    }
}

// --- Slider ------------------------------------------------------------------------------------

Slider::Slider(bool horizontal) : horizontal_(horizontal)
{
    value_ = Value(0.0f);
    SetInsets(10, 10, 0, 0);
    // The thumb is narrow along the track and long across it, so its sides swap with the
    // direction.
    thumbW_ = horizontal ? 10 : 24;
    thumbH_ = horizontal ? 24 : 10;
}

void Slider::SetSlideColor(float r, float g, float b, float a)
{
    slide_[0] = r, slide_[1] = g, slide_[2] = b, slide_[3] = a;
}
void Slider::SetThumbOnColor(float r, float g, float b, float a)
{
    thumbOn_[0] = r, thumbOn_[1] = g, thumbOn_[2] = b, thumbOn_[3] = a;
}
void Slider::SetThumbOffColor(float r, float g, float b, float a)
{
    thumbOff_[0] = r, thumbOff_[1] = g, thumbOff_[2] = b, thumbOff_[3] = a;
}

void Slider::SetThumbSize(float width, float height)
{
    // A size of zero or less falls back to a fixed one, so the thumb can always be hit and drawn.
    thumbW_ = width > 0 ? width : 7;
    thumbH_ = height > 0 ? height : 12;
}

// Fills x, y, width and height, not two corners. With a range of 0 to 100, a value of 25, a view
// 210 wide and a thumb 10 wide, x is 0.25 * 200 = 50.
void Slider::ThumbRect(float* rect)
{
    float v = value_.AsFloat();
    v = std::max(std::min(v, max_), min_);
    // A slider whose range is empty sits at its start.
    const float t = max_ != min_ ? (v - min_) / (max_ - min_) : 0;
    if (horizontal_) {
        rect[0] = t * (width_ - thumbW_);
        rect[1] = (height_ - thumbH_) / 2;
    } else {
        rect[0] = 0;
        rect[1] = t * (height_ - thumbH_);
    }
    rect[2] = thumbW_;
    rect[3] = thumbH_;
}

// The reverse of ThumbRect: the coordinate is taken as the thumb's start edge. With a range of 0
// to 100 and a track of 200, x = 50 gives 25, and x = 205 gives 102.5, cut to 100.
void Slider::valueAt(float x, float y)
{
    const float track = horizontal_ ? width_ - thumbW_ : height_ - thumbH_;
    // As wide as its thumb: the track has no length to map, so the value stays.
    if (track <= 0)
        return;
    const float t = (horizontal_ ? x : y) / track;
    float v = min_ + t * (max_ - min_);
    // The bounds are sorted first, so the cut also works when min_ is above max_.
    v = std::max(std::min(v, std::max(min_, max_)), std::min(min_, max_));
    value_ = Value(v);
}

bool Slider::MouseDown(float x, float y, int32_t)
{
    if (!enabled_)
        return true;
    float r[4];
    ThumbRect(r);
    // Only a press on the thumb starts a drag. A press elsewhere on the slider leaves the value
    // alone until MouseUp.
    dragging_ = r[0] <= x && x < r[0] + r[2] && r[1] <= y && y < r[1] + r[3];
    pressed_ = true;
    return true;
}

bool Slider::MouseDragged(float x, float y, int32_t, bool)
{
    if (enabled_ && dragging_)
        valueAt(x, y);
    return true;
}

bool Slider::MouseUp(float x, float y, int32_t)
{
    if (enabled_) {
        // After a drag the last value from MouseDragged stands. After a press beside the thumb,
        // the value jumps to the point of release.
        if (!dragging_)
            valueAt(x, y);
        if (pressed_)
            Invoke();
    }
    dragging_ = pressed_ = false;
    return true;
}

void Slider::GetPreferredSize(float* width, float* height)
{
    if (preferredWidth_ >= 1 && preferredHeight_ >= 1) {
        *width = preferredWidth_;
        *height = preferredHeight_;
        return;
    }
    *width = 200;
    *height = thumbH_;
}

void Slider::Draw()
{
    View::Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc || DrawerActive())
        return;
    static const float grey[4] = {0.8f, 0.8f, 0.8f, 0.8f};
    const float* on = enabled_ ? thumbOn_ : grey;
    const float* off = enabled_ ? thumbOff_ : grey;
    gc->DisableTexturing();
    const float tx = horizontal_ ? 0 : (width_ - 10) / 2, ty = horizontal_ ? (height_ - 10) / 2 : 0;
    const float tw = horizontal_ ? width_ : 5, th = horizontal_ ? 5 : height_;
    gc->Translate(tx, ty);
    gc->SetColor(on[0], on[1], on[2], on[3]);
    fillRect(gc, 0, 0, tw, th);
    gc->SetColor(off[0], off[1], off[2], off[3]);
    outlineRect(gc, 0, 0, tw, th);
    gc->Translate(-tx, -ty);
    float r[4];
    ThumbRect(r);
    // The thumb takes the track's fill colour while dragged and the outline colour otherwise.
    const float* fill = dragging_ ? on : off;
    gc->SetColor(fill[0], fill[1], fill[2], fill[3]);
    fillRect(gc, r[0], r[1], r[0] + r[2], r[1] + r[3]);
    gc->SetColor(off[0], off[1], off[2], off[3]);
    outlineRect(gc, r[0], r[1], r[0] + r[2], r[1] + r[3]);
}

// --- Caption -----------------------------------------------------------------------------------

Caption::Caption()
{
    value_ = Value::fromWString(u"");
    SetInsets(3, 3, 0, 0);
}

void Caption::SetValue(const Value& value)
{
    value_.Assign(value);
    // Resizing waits for Render, because measuring the text needs a graphics context.
    resizePending_ = true;
}

void Caption::Render()
{
    // The flag is cleared only when a resize happens, so a text set while autoSize_ is off still
    // resizes the caption once it is turned on. This comes before View::Render so that the frame
    // uses the new size.
    if (resizePending_ && autoSize_) {
        float w = 0, h = 0;
        GetPreferredSize(&w, &h);
        ResizeTo(w, h);
        resizePending_ = false;
    }
    View::Render();
}

// The size always follows the text; preferredWidth_ and preferredHeight_ are not consulted, unlike
// in Button.
void Caption::GetPreferredSize(float* width, float* height)
{
    GraphicsContext* gc = GetGraphicsContext();
    *width = textWidth(gc, font_, value_.ToWideString()) + insets_[1] + insets_[0];
    *height = lineHeight(gc, font_) + insets_[2] + insets_[3];
}

void Caption::Draw()
{
    View::Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc || DrawerActive())
        return;
    const float lineH = gc->LineHeight(font_);
    const char16_t* text = value_.ToWideString();
    gc->SetColor(text_[0], text_[1], text_[2], text_[3]);
    gc->EnableTexturing();
    const float textW = textWidth(gc, font_, text);
    // insets_[1] is the left margin and insets_[0] the right one. With a view 100 wide, text 40
    // wide and a right inset of 3, x is 30 when centred and 57 when aligned right.
    float x = insets_[1];
    if (align_ == ALIGN_CENTER)
        x = (width_ - textW) / 2;
    else if (align_ == ALIGN_RIGHT)
        x = width_ - insets_[0] - textW;
    const float y = (height_ - lineH) / 2;
    gc->Translate(x, y);
    gc->DrawTextW(font_, text ? text : u"");
    gc->Translate(-x, -y);
}

// --- MirrorView --------------------------------------------------------------------------------

MirrorView::~MirrorView()
{
    if (image_.texture > 0)
        ReleaseTexture(image_.texture);
}

// Only notes the rectangle, in frame buffer pixels; the next Draw copies it. A second request
// before that replaces the first.
void MirrorView::RequestSnapshot(float x, float y, float width, float height)
{
    snap_[0] = x, snap_[1] = y, snap_[2] = width, snap_[3] = height;
    requested_ = true;
}

void MirrorView::Draw()
{
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    if (requested_) {
        // Cleared first, so a request that yields no picture is not retried on each frame.
        requested_ = false;
        if (image_.texture > 0)
            ReleaseTexture(image_.texture);
        // Forgets the released texture, so that an empty rectangle or a failed creation below
        // leaves nothing to draw or release twice.
        image_ = ImageRef();
        // Only the part of the rectangle inside the frame buffer can be copied.
        GLint vp[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, vp);
        const int x0 = std::max(int(snap_[0]), 0), y0 = std::max(int(snap_[1]), 0);
        // With a viewport from 0 to 1024, a request at x = -10 with a width of 100 keeps 0 to 90,
        // so the texture is 90 wide, not 100.
        const int x1 = std::min(int(snap_[0]) + int(snap_[2]), int(vp[0] + vp[2]));
        const int y1 = std::min(int(snap_[1]) + int(snap_[3]), int(vp[1] + vp[3]));
        if (x1 > x0 && y1 > y0) {
            image_ = CreateTexture(x1 - x0, y1 - y0, 24);
            if (image_.texture >= 1) {
                gc->EnableTexturing();
                gc->BindTexture(image_.texture);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                // OpenGL's default minifying filter needs mipmaps; a linear one lets the texture
                // work with level 0 alone.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                // Copies what has been drawn so far into the current read buffer, so views drawn
                // later in the frame do not appear in the picture.
                glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x0, y0, x1 - x0, y1 - y0);
                gc->DisableTexturing();
            }
        }
    }
    if (image_.texture < 1)
        return;
    gc->SetColor(1, 1, 1, 1);
    gc->EnableTexturing();
    // The picture is stretched to the view's size, whatever part of the rectangle was copied.
    gc->DrawImage(image_, 0, 0, width_, height_);
    // A border with zero alpha is not drawn at all.
    if (border_[3] != 0) {
        gc->DisableTexturing();
        gc->SetColor(border_[0], border_[1], border_[2], border_[3]);
        float lw = 1;
        // The line width stays 1 unless the drawer is a CSSViewDrawer with a non-empty
        // "border-size". Only the leading number counts, so "3px" gives 3.
        if (auto* css = dynamic_cast<CSSViewDrawer*>(drawer_.get()))
            if (const char* v = css->StyleProperty("border-size"); v && *v)
                lw = float(ParseNumber(v));
        const Point q[4] = {{0, 0}, {width_, 0}, {width_, height_}, {0, height_}};
        gc->DrawPolylineWidth(4, q, true, lw);
    }
}

} // namespace Trel
