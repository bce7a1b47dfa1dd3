// Progress bar, scroll bar, stack, stencil, panel, radio button and radio group.
#include "trel/widgets.h"

#include <GL/glew.h>

#include <algorithm>

namespace Trel {

namespace {

// Draws the simple widgets and handles their mouse input, in local coordinates with y up. For most
// of them value_ holds the state: the progress, the index of the shown child, the panel's title or
// whether a radio button is on. A scroll bar instead works out its thumb from the parent's content
// height and scroll position at each use, and mouse input writes a new scroll position back to the
// parent. Stack children and radio buttons are kept exclusive by their SetValue methods.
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

void segment(GraphicsContext* gc, float x1, float y1, float x2, float y2)
{
    const Point p[2] = {{x1, y1}, {x2, y2}};
    gc->DrawPolyline(2, p, false);
}

} // namespace

// --- ProgressBar -------------------------------------------------------------------------------

ProgressBar::ProgressBar() { value_ = Value(0.0f); }

float ProgressBar::Fraction()
{
    // An empty range has nothing to show.
    if (max_ == min_)
        return 0;
    // With a range of 20 to 60, a value of 30 gives 10 / 40 = 0.25. A reversed range works too:
    // from 100 down to 0, a value of 25 gives 0.75. Values outside the range are clamped to 0 or
    // 1.
    const float t = (value_.AsFloat() - min_) / (max_ - min_);
    return std::max(0.0f, std::min(1.0f, t));
}

// r receives left, bottom, right, top. At a fraction of 0.25 and a height of 100,
// PROGRESS_TOPBOTTOM fills from 75 to 100, so the fill grows down from the top edge.
void ProgressBar::FillRect(float* r)
{
    const float t = Fraction(), w = width_, h = height_;
    switch (orient_) {
    case PROGRESS_RIGHTLEFT:
        r[0] = (1 - t) * w, r[1] = 0, r[2] = w, r[3] = h;
        break;
    case PROGRESS_BOTTOMTOP:
        r[0] = 0, r[1] = 0, r[2] = w, r[3] = t * h;
        break;
    case PROGRESS_TOPBOTTOM:
        r[0] = 0, r[1] = (1 - t) * h, r[2] = w, r[3] = h;
        break;
    default:
        r[0] = 0, r[1] = 0, r[2] = t * w, r[3] = h;
    }
}

void ProgressBar::Draw()
{
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    gc->SetColor(1, 1, 1, 1);
    float r[4];
    FillRect(r);
    gc->EnableTexturing();
    gc->DrawImage(background_, 0, 0, width_, height_);
    // At a fraction of 0 the rectangle is empty and only the background is drawn.
    if (r[2] > r[0] && r[3] > r[1])
        gc->DrawImage(fill_, r[0], r[1], r[2], r[3]);
}

// --- Scrollbar ---------------------------------------------------------------------------------

Scrollbar::Scrollbar(bool horizontal) : horizontal_(horizontal)
{
    preferredWidth_ = 16;
    preferredHeight_ = 16;
}

// Gives half the thumb's height and its centre in the bar's coordinates, and keeps the centre in
// value_. On false neither output is written, so callers must test the result first.
bool Scrollbar::Thumb(float* half, float* centre)
{
    View* p = parent_;
    if (horizontal_ || !p)
        return false;
    const float C = p->ContentHeight(), V = p->Height();
    float sx, sy;
    // Also keeps C - V above zero for the divisions here and in scrollTo.
    if (!(C > V))
        return false;
    const float h = height_;
    const float t = std::max(minBar_, h * V / C) / 2;
    // A bar no taller than its thumb can't move it.
    if (h <= 2 * t)
        return false;
    p->GetScroll(&sx, &sy);
    // Scroll 0 puts the thumb at the top. With h 200, V 200, C 800 and t 25, the centre is 175 at
    // scroll 0, 100 at 300, and 25 at the full scroll of 600.
    const float c = h - t - (h - 2 * t) / (C - V) * sy;
    *half = t;
    *centre = c;
    value_ = Value(c);
    return true;
}

void Scrollbar::scrollTo(float y)
{
    float t, c;
    if (!Thumb(&t, &c))
        return;
    const float C = parent_->ContentHeight(), V = parent_->Height(), h = height_;
    // The inverse of the formula in Thumb, with y as the wanted centre: in the same example, y 100
    // gives 75 * 600 / 150 = 300. The clamp lets a pointer beyond either end stop at that end.
    float s = (h - t - y) * (C - V) / (h - 2 * t);
    s = std::max(0.0f, std::min(s, C - V));
    parent_->ScrollTo(0, s);
}

void Scrollbar::Render()
{
    if (!visible_)
        return;
    Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc || DrawerActive())
        return;
    // Undone by the opposite Translate at the end; without that, whatever is drawn next would be
    // shifted.
    gc->Translate(x_, y_);
    gc->SetClipRect(0, 0, width_, height_);
    gc->DisableTexturing();
    gc->SetColor(0, 0, 0, 1);
    outlineRect(gc, 0, 0, width_, height_);
    gc->SetColor(1, 1, 1, 1);
    fillRect(gc, 0, 0, width_, height_);
    float t, c;
    if (Thumb(&t, &c)) {
        gc->SetColor(0.8f, 0.8f, 0.8f, 1);
        fillRect(gc, 0, c - t, width_, c + t);
        gc->SetColor(0, 0, 0, 1);
        outlineRect(gc, 0, c - t, width_, c + t);
    }
    gc->Translate(-x_, -y_);
}

bool Scrollbar::MouseDown(float, float y, int32_t)
{
    float t, c;
    // A press outside the thumb centres it on the pointer as far as the ends allow. One inside
    // leaves it in place, so a drag can start without a jump.
    if (Thumb(&t, &c) && !(y > c - t && y < c + t))
        scrollTo(y);
    return true;
}

bool Scrollbar::MouseDragged(float, float y, int32_t, bool dragStart)
{
    float t, c;
    if (!Thumb(&t, &c))
        return true;
    if (dragStart) {
        if (!(y > c - t && y < c + t))
            return true;
        // Keeps the distance from pointer to centre for the whole drag: with the centre at 100,
        // grabbing at 110 stores -10, and moving to 90 then puts the centre at 80.
        grab_ = c - y;
        dragging_ = true;
    }
    if (dragging_)
        scrollTo(y + grab_);
    return true;
}

bool Scrollbar::MouseUp(float, float, int32_t)
{
    dragging_ = false;
    return true;
}

void Scrollbar::Attached()
{
    View::Attached();
    if (!parent_)
        return;
    // The parent's size is read only here, on attachment; follow_ covers later resizing.
    // preferredWidth_ is the bar's thickness in both directions.
    const float pw = parent_->Width(), ph = parent_->Height();
    if (!horizontal_) {
        MoveTo(pw - preferredWidth_, 0);
        ResizeTo(preferredWidth_, ph);
        follow_ = FOLLOW_RIGHT | FOLLOW_TOP | FOLLOW_BOTTOM;
    } else {
        MoveTo(0, ph - preferredWidth_);
        ResizeTo(pw, preferredWidth_);
        follow_ = FOLLOW_LEFT | FOLLOW_RIGHT | FOLLOW_BOTTOM;
    }
}

// --- StackView ---------------------------------------------------------------------------------

StackView::StackView() { value_ = Value(int32_t(0)); }

int StackView::AddChild(View* view)
{
    int rc = View::AddChild(view);
    if (rc == 0) {
        // Checked after the add, when the view has its index. With value_ at 0 the first child is
        // shown and those appended later are hidden.
        if (ChildAt(int(value_.AsLong())) == view)
            view->Show();
        else
            view->Hide();
    }
    return rc;
}

void StackView::SetValue(const Value& value)
{
    const int old = int(value_.AsLong()), next = int(value.AsLong());
    // Setting the same index again toggles nothing. An index without a child hides the old one and
    // shows none.
    if (old != next) {
        if (View* v = ChildAt(old))
            v->Hide();
        if (View* v = ChildAt(next))
            v->Show();
    }
    value_.Assign(value);
}

void StackView::Show()
{
    // SHOW is posted only on the change from hidden to visible, so this test must come before
    // visible_ is set.
    if (Loop() && !visible_)
        Loop()->PostMessage(Message(TypeCode("SHOW")), this);
    visible_ = true;
    if (View* v = ChildAt(int(value_.AsLong())))
        v->Show();
}

// --- StencilView -------------------------------------------------------------------------------

StencilView::StencilView() { acceptsMouseClicks_ = false; }

// Uses the image as a mask: the children appear only where drawing it left the stencil at 0, that
// is, outside the drawn image. Without a graphics context they are rendered unmasked.
void StencilView::RenderChildren()
{
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) {
        View::RenderChildren();
        return;
    }
    glEnable(GL_STENCIL_TEST);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    // The image must mark the stencil without appearing on screen. Colour writes have to be back
    // on before the children are rendered, or they would be invisible too.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gc->EnableTexturing();
    gc->DrawImage(image_, 0, 0, width_, height_);
    glStencilFunc(GL_NOTEQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    View::RenderChildren();
    glDisable(GL_STENCIL_TEST);
}

// --- Panel -------------------------------------------------------------------------------------

Panel::Panel()
{
    value_ = Value::fromWString(u"");
    SetInsets(3, 3, 0, 0);
}

void Panel::Draw()
{
    const float borderAlpha = border_[3];
    // View::Draw runs with a transparent border, because the panel draws its own, set inwards and
    // with a gap for the title. The alpha is restored straight after, as the test below reads it.
    border_[3] = 0;
    View::Draw();
    border_[3] = borderAlpha;
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc || DrawerActive())
        return;
    const char16_t* title = value_.ToWideString();
    const bool hasTitle = title && *title;
    const float w = width_, h = height_;
    // v is the border's distance from the edges, which leaves room for a title centred on the top
    // line. A line height of 20 gives v = 15, so the title spans h - 25 to h - 5.
    const float tw = hasTitle ? gc->TextWidthW(font_, title) : 0, lh = gc->LineHeight(font_), v = lh / 2 + 5;
    float x = 0.1f * w;
    if (align_ == ALIGN_CENTER)
        x = w / 2 - tw / 2;
    else if (align_ == ALIGN_RIGHT)
        x = w - 0.1f * w - tw;
    if (border_[3] != 0) {
        gc->SetColor(border_[0], border_[1], border_[2], border_[3]);
        gc->DisableTexturing();
        segment(gc, v, v, w - v, v);
        segment(gc, v, v, v, h - v);
        segment(gc, w - v, v, w - v, h - v);
        if (!hasTitle)
            segment(gc, v, h - v, w - v, h - v);
        else {
            // The top line stops 10 short of the title on both sides. With w 200, a centred title
            // 60 wide starts at 70, so the two pieces run from 15 to 60 and from 140 to 185.
            segment(gc, v, h - v, x - 10, h - v);
            segment(gc, x + tw + 10, h - v, w - v, h - v);
        }
    }
    if (hasTitle) {
        gc->SetColor(text_[0], text_[1], text_[2], text_[3]);
        gc->EnableTexturing();
        const float ty = h - v - lh / 2;
        gc->Translate(x, ty);
        gc->DrawTextW(font_, title);
        gc->Translate(-x, -ty);
    }
    gc->SetColor(1, 1, 1, 1);
}

// Without a graphics context the text counts as zero, which leaves just the insets.
void Panel::GetPreferredSize(float* width, float* height)
{
    GraphicsContext* gc = GetGraphicsContext();
    const char16_t* title = value_.ToWideString();
    *width = (gc && title ? gc->TextWidthW(font_, title) : 0) + insets_[1] + insets_[0];
    *height = (gc ? gc->LineHeight(font_) : 0) + insets_[2] + insets_[3];
}

// --- RadioButton / RadioGroup ------------------------------------------------------------------

RadioButton::RadioButton()
{
    value_ = Value(false);
    SetInsets(3, 3, 0, 0);
}

bool RadioButton::MouseDown(float, float, int32_t)
{
    // armed_ remembers that the press began on this button, while pressed_ is the look. A disabled
    // or already selected button gets neither.
    if (enabled_ && !value_.AsBool())
        pressed_ = armed_ = true;
    return true;
}

bool RadioButton::MouseMoved(float x, float y, int32_t moveState)
{
    if (!value_.AsBool()) {
        // Coming back onto the button restores the pressed look only if the press began here;
        // leaving clears the look but keeps armed_.
        if (moveState == 0)
            pressed_ = armed_;
        else if (moveState == 2)
            pressed_ = false;
    }
    View::MouseMoved(x, y, moveState);
    return true;
}

bool RadioButton::MouseUp(float, float, int32_t)
{
    if (enabled_ && !value_.AsBool()) {
        // The value is set before Invoke, so whatever that triggers finds this button on and its
        // siblings off.
        SetValue(Value(true));
        Invoke();
        pressed_ = armed_ = false;
    }
    return true;
}

void RadioButton::SetValue(const Value& value)
{
    if (value.AsLong() == 1 && parent_ && parent_->Children()) {
        // A copy, so the loop stays valid if the parent's list changes meanwhile. Siblings that
        // aren't radio buttons are passed over.
        const std::vector<View*> siblings = *parent_->Children();
        for (View* v : siblings)
            if (v != this)
                if (auto* r = dynamic_cast<RadioButton*>(v))
                    r->SetValue(Value(false));
    }
    value_.Assign(value);
}

void RadioButton::Draw()
{
    View::Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc || DrawerActive())
        return;
    const float lh = gc->LineHeight(font_);
    const char* label = label_.ToString();
    gc->SetColor(text_[0], text_[1], text_[2], text_[3]);
    gc->EnableTexturing();
    // With insets_[0] and insets_[1] both 3, the label starts at 18, and the circle of radius 6
    // around x = 9 covers 3 to 15.
    const float tx = insets_[1] + insets_[0] + 12, ty = (height_ - lh) / 2;
    gc->Translate(tx, ty);
    gc->DrawTextA(font_, label ? label : "");
    gc->Translate(-tx, -ty);
    gc->DisableTexturing();
    const float cx = insets_[1] + 6, cy = height_ / 2;
    gc->Translate(cx, cy);
    const float g = pressed_ ? 0.2f : 0.8f;
    gc->SetColor(g, g, g, 1);
    gc->DrawCircle(6, true);
    gc->SetColor(0, 0, 0, 1);
    gc->DrawCircle(6, false);
    if (value_.AsBool())
        gc->DrawCircle(4, true);
    gc->Translate(-cx, -cy);
}

void RadioButton::GetPreferredSize(float* width, float* height)
{
    GraphicsContext* gc = GetGraphicsContext();
    const char* label = label_.ToString();
    *width = 3 * insets_[1] + (gc ? gc->TextWidthA(font_, label ? label : "") : 0) + 12;
    *height = (gc ? gc->LineHeight(font_) : 0) + insets_[2] + insets_[3];
}

RadioGroup::RadioGroup() { value_ = Value(int32_t(0)); }

void RadioGroup::GetPreferredSize(float* width, float* height)
{
    // The first child alone decides the size; an empty group asks for none.
    if (View* first = ChildAt(0))
        first->GetPreferredSize(width, height);
    else
        *width = *height = 0;
}

} // namespace Trel
