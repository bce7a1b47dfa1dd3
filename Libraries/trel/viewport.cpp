// The root viewport: window input to view messages, hover tracking, press and drag, focus.
#include "trel/viewport.h"
#include "trel/builder.h"
#include "trel/textcontrol.h"

#include <GL/glew.h>

#include <algorithm>

namespace Trel {

namespace {
// Each mouse or key call picks its target by hit test, by the remembered pressed view or by focus,
// then queues a message for it on the message loop. A press records the target, and drags and the
// release go to that view wherever the pointer is by then. The views remembered between calls are
// plain pointers, which Forget clears when a subtree leaves. A tooltip takes two steps:
// ShowTooltip fills and places it, and Draw makes it visible once its delay has passed.
constexpr uint32_t W_MSDN = TypeCode("MSDN"), W_MSUP = TypeCode("MSUP"), W_MSMV = TypeCode("MSMV"),
                   W_MSDR = TypeCode("MSDR"), W_MSCR = TypeCode("MSCR"), W_KEYD = TypeCode("KEYD"),
                   W_KEYU = TypeCode("KEYU");

Message mouseMessage(uint32_t what, float x, float y, int32_t button)
{
    Message m(what);
    m.addLong("ui/button", button);
    m.addFloat("ui/x", x);
    m.addFloat("ui/y", y);
    return m;
}

uint32_t modifierOf(int32_t key)
{
    switch (key) {
    case KEY_RSHIFT:
    case KEY_LSHIFT:
        return MOD_SHIFT;
    case KEY_RCTRL:
    case KEY_LCTRL:
        return MOD_CONTROL;
    case KEY_RALT:
    case KEY_LALT:
        return MOD_ALT;
    default:
        return 0;
    }
}
} // namespace

void Quad::Set(float x, float y, float width, float height) { SetCorners(x, y, x + width, y + height); }

void Quad::SetCorners(float x1, float y1, float x2, float y2)
{
    corner[0] = {x1, y1};
    corner[1] = {x2, y1};
    corner[2] = {x2, y2};
    corner[3] = {x1, y2};
}

void Quad::Draw(const Quad* texture) const
{
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        if (texture)
            glTexCoord2f(texture->corner[k].x, texture->corner[k].y);
        glVertex2f(corner[k].x, corner[k].y);
    }
    glEnd();
}

Viewport::Viewport(GraphicsContext* context, float x, float y, float width, float height)
    : ownedContext_(context)
{
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    visible_ = true;
    // The root is its own viewport_. context_ is a plain alias of the pointer that ownedContext_
    // frees after the destructor body, so the context still exists while the children are deleted.
    viewport_ = this;
    context_ = context;
}

Viewport::~Viewport()
{
    // The tree goes first (in the view part); nothing below may be reached through it.
    pressed_ = dragged_ = popup_ = popupOwner_ = tooltipView_ = nullptr;
    hover_.clear();
    if (children_) {
        // The list is moved out and each parent_ cleared before the delete, so a child's
        // destructor can't get back to the viewport through either link.
        std::vector<View*> children = std::move(*children_);
        children_.reset();
        for (View* child : children) {
            child->parent_ = nullptr;
            delete child;
        }
    }
}

void Viewport::Forget(View* subtree)
{
    auto gone = [subtree](View* v) { return v && (v == subtree || subtree->IsAncestorOf(v)); };
    if (gone(pressed_))
        pressed_ = nullptr;
    if (gone(dragged_))
        dragged_ = nullptr;
    // Popup and owner are dropped as a pair, because SetPopup needs both to take the popup out
    // again.
    if (gone(popup_) || gone(popupOwner_))
        popup_ = popupOwner_ = nullptr;
    if (gone(tooltipView_)) {
        tooltipView_ = nullptr;
        tooltipShowTime_ = 0;
    }
    hover_.erase(std::remove_if(hover_.begin(), hover_.end(), gone), hover_.end());
}

// False when there is no loop or the loop refuses the message. The input methods ignore this, so
// their answer tells whether a target was found, not whether a message was queued.
bool Viewport::post(const Message& message, View* target)
{
    MessageLoop* loop = Loop();
    return loop && loop->PostMessage(message, target) == 0;
}

void Viewport::Draw()
{
    View::Draw();
    if (!tooltipsEnabled_ || !tooltipView_ || !Loop())
        return;
    // Visibility changes only when a frame is drawn. With a show time of 1500, the first draw at
    // 1500 or later shows the tooltip and the first at 6500 or later hides it.
    uint32_t t = Loop()->CurrentTime();
    if (t >= tooltipShowTime_ + 5000)
        HideTooltip();
    else if (t >= tooltipShowTime_)
        tooltipView_->Show();
}

bool Viewport::InputMouseDown(float x, float y, int32_t button)
{
    HideTooltip();
    View* target = ViewAt(x, y, true);
    if (popup_ && target != popup_)
        SetPopup(nullptr, nullptr);
    if (target) {
        target->MakeFocus(true);
        pressed_ = target;
        post(mouseMessage(W_MSDN, x, y, button), target);
        return true;
    }
    // A press that hits no view takes the focus away and is reported as not taken.
    if (View* focused = FocusedView())
        focused->MakeFocus(false);
    return false;
}

bool Viewport::InputMouseUp(float x, float y, int32_t button)
{
    dragged_ = nullptr;
    if (!pressed_)
        return false;
    // The release goes to the view that got the press, even if the pointer has moved off it.
    if (inTree(pressed_))
        post(mouseMessage(W_MSUP, x, y, button), pressed_);
    pressed_ = nullptr;
    return true;
}

// Compares the views now under the pointer with hover_; the move state is 0 on entering, 1 while
// staying and 2 on leaving. With hover_ {A, B} and now {A, C}, A gets 1 and is erased, C gets 0,
// and B, the one left over, gets 2.
bool Viewport::InputMouseMoved(float x, float y)
{
    Message m(W_MSMV);
    m.addFloat("ui/x", x);
    m.addFloat("ui/y", y);
    std::vector<View*> now;
    ViewsAt(x, y, now, true);
    for (View* v : now) {
        auto it = std::find(hover_.begin(), hover_.end(), v);
        int32_t state = 0;
        if (it != hover_.end()) {
            hover_.erase(it);
            state = 1;
        }
        m.ReplaceLong("ui/movestate", state);
        post(m, v);
    }
    for (View* v : hover_) {
        if (!inTree(v))
            continue;
        m.ReplaceLong("ui/movestate", 2);
        post(m, v);
    }
    hover_ = std::move(now);
    // The answer depends on the bounds alone, not on whether a view was hit; x equal to width_ is
    // already outside.
    return x >= 0 && x < width_ && y >= 0 && y < height_;
}

bool Viewport::InputMouseDragged(float x, float y, int32_t button)
{
    InputMouseMoved(x, y);
    if (pressed_ && inTree(pressed_)) {
        Message m = mouseMessage(W_MSDR, x, y, button);
        // True on the first drag after a press or after EndDrag, since both leave dragged_ null;
        // setting it below makes later messages continue the same drag.
        m.addBool("ui/dragstart", dragged_ == nullptr);
        post(m, pressed_);
        dragged_ = pressed_;
        return true;
    }
    dragged_ = nullptr;
    return false;
}

bool Viewport::InputMouseWheel(float x, float y, int32_t direction)
{
    View* target = ViewAt(x, y, true);
    if (!target)
        return false;
    Message m(W_MSCR);
    m.addFloat("ui/x", x);
    m.addFloat("ui/y", y);
    m.addLong("ui/scrolldir", direction);
    post(m, target);
    return true;
}

bool Viewport::InputKeyDown(int32_t key, int32_t character)
{
    View* focused = FocusedView();
    const bool control = modifiers_ & MOD_CONTROL, shift = modifiers_ & MOD_SHIFT;
    // Clipboard keys: copy (Control+C, Control+Insert), cut (Control+X), paste (Control+V,
    // Shift+Insert) on the focused text control; the keys are taken either way.
    const bool copy = control && (key == 'c' || key == KEY_INSERT), cut = control && key == 'x';
    const bool paste = (control && key == 'v') || (shift && !control && key == KEY_INSERT);
    if (copy || cut || paste) {
        // The next shortcut needs a new key-down of its modifier, as the held state is dropped
        // here.
        modifiers_ = 0;
        auto* field = dynamic_cast<TextControl*>(focused);
        if (!field)
            return true;
        if ((copy || cut) && field->HasSelection()) {
            // The text is read before the cut deletes it.
            const std::u16string text = field->GetText(true);
            if (cut)
                field->DeleteRange(-1, -1);
            Clipboard(text.c_str());
        } else if (paste) {
            std::u16string text = Clipboard(nullptr);
            if (const int max = field->MaxLength(); max > 0) {
                int s = -1, e = -1;
                field->NormaliseRange(s, e);
                // The range about to be replaced counts as free space: with a maximum of 10, a
                // length of 8 and a range of 3, room is 10 - (8 - 3) = 5, so a longer paste is cut
                // to 5. With no room the text becomes empty and nothing is replaced.
                const int room = max - (field->Length() - (e - s));
                text.resize(size_t(std::max(0, std::min(room, int(text.size())))));
            }
            if (!text.empty())
                field->ReplaceRange(text.c_str(), -1, -1);
        }
        return true;
    }
    modifiers_ |= modifierOf(key);
    Message m(W_KEYD);
    m.addLong("ui/keycode", key);
    m.addLong("ui/unicode", character & 0xFFFF);
    post(m, focused);
    return focused != nullptr;
}

bool Viewport::InputKeyUp(int32_t key, int32_t character)
{
    View* focused = FocusedView();
    modifiers_ &= ~modifierOf(key);
    Message m(W_KEYU);
    m.addLong("ui/keycode", key);
    m.addLong("ui/unicode", character & 0xFFFF);
    post(m, focused);
    return focused != nullptr;
}

void Viewport::SetPopup(View* owner, View* popup)
{
    if (popup == popup_)
        return;
    View* oldPopup = popup_;
    View* oldOwner = popupOwner_;
    // Cleared before RemoveChild, so the viewport no longer refers to the old popup while it
    // leaves the tree; the locals carry the pair through.
    popup_ = popupOwner_ = nullptr;
    if (oldPopup && oldOwner)
        oldOwner->RemoveChild(oldPopup);
    if (popup && owner && owner->AddChild(popup) == 0) {
        popup_ = popup;
        popupOwner_ = owner;
    }
}

bool Viewport::SetFont(const char* name, int size)
{
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc || !gc->SetFont(name, size))
        return false;
    FitToFont(size);
    return true;
}

bool Viewport::SetFontSize(int size)
{
    GraphicsContext* gc = GetGraphicsContext();
    return gc && SetFont(gc->FontName(gc->CurrentFont()), size);
}

void Viewport::ShowTooltip(View* view, float x, float y)
{
    if (!tooltipsEnabled_ || !view || !view->HasTooltip())
        return;
    // While a tooltip is pending or showing, further calls only move it. Text and delay stay as
    // first set until HideTooltip.
    if (!tooltipView_) {
        const char* path = *view->TooltipMarkup() ? view->TooltipMarkup() : TooltipMarkup();
        if (!path || !*path)
            return;
        View* found = FindView(path);
        if (!found) {
            found = ViewBuilder::LoadFile(path, nullptr, nullptr);
            if (!found)
                return;
            if (AddChild(found) != 0) {
                delete found;
                return;
            }
        }
        auto* text = dynamic_cast<TextView*>(found);
        if (!text)
            return;
        tooltipView_ = text;
        text->SetCaretAndAnchor(0, -1);
        text->SetText(view->TooltipText());
        text->ResizeToText();
        // A delay of 0 on the view means the viewport's own delay; a negative result counts as
        // none.
        const int32_t delay = view->TooltipDelay() ? view->TooltipDelay() : TooltipDelay();
        tooltipShowTime_ = (Loop() ? Loop()->CurrentTime() : 0) + uint32_t(std::max(0, delay));
    }
    float px = x, py = y;
    view->ConvertToRoot(&px, &py);
    const float tw = tooltipView_->Width(), th = tooltipView_->Height();
    // With y up, this puts the tooltip's top edge 30 below the pointer and its left edge 10 to the
    // right. In a width of 800, a pointer at 750 and a tooltip 100 wide give 760 + 100 + 10 > 800,
    // so it flips to 750 - 100 + 20 = 670.
    float tx = px + 10, ty = py - th - 30;
    if (width_ < tx + tw + 10)
        tx = px - tw + 20;
    else if (tx < 10)
        tx = 10;
    // Too near the bottom, it goes above the pointer instead: py 50 and height 20 give 0, so ty
    // becomes 60.
    if (ty < 10)
        ty = py + 10;
    tooltipView_->MoveTo(tx, ty);
}

void Viewport::HideTooltip()
{
    if (tooltipView_)
        tooltipView_->Hide();
    tooltipView_ = nullptr;
    tooltipShowTime_ = 0;
}

void Viewport::FocusNext() { View::FocusNext(); }

} // namespace Trel
