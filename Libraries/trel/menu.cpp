// Popup menus and the two cascading context menus.
#include "trel/menu.h"
#include "trel/viewport.h"

#include <algorithm>

namespace Trel {

namespace {

// Draws and runs a popup menu with its button, and two kinds of cascading menu. The button lends
// its menu to the viewport as a popup, and a click in the menu writes the item index back as the
// button's value. Both cascades keep their hierarchy in submenus_ and parentMenu_ while the views
// themselves hang flat under one host, so placing, showing and hiding walk those links instead of
// the view tree. ContextMenu reacts to mouse moves and a deadline; CtxMenu only notes the moves
// and decides in Draw.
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

// Gives 0 for a view without a loop, so time differences measured there do not advance.
uint32_t loopTime(View* v) { return v->Loop() ? v->Loop()->CurrentTime() : 0; }

} // namespace

// --- MenuItem ----------------------------------------------------------------------------------

void MenuItem::SetLabelBytes(const char* label)
{
    label_.clear();
    // Each byte becomes one character of the same value. The unsigned cast keeps byte 0xE9 as
    // 0x00E9; where char is signed, it would otherwise widen to 0xFFE9.
    for (const char* p = label; p && *p; ++p)
        label_ += char16_t(uint8_t(*p));
}

void MenuItem::Measure(float* width, float* height)
{
    GraphicsContext* gc = menu_ ? menu_->GetGraphicsContext() : nullptr;
    // Without a graphics context the item has no size, so a menu outside a drawable tree measures
    // as empty.
    if (!gc) {
        *width = *height = 0;
        return;
    }
    *height = gc->LineHeight(font_);
    *width = gc->TextWidthW(font_, label_.c_str()) + 6;
}

void MenuItem::Draw()
{
    GraphicsContext* gc = menu_ ? menu_->GetGraphicsContext() : nullptr;
    if (!gc)
        return;
    // The origin is the item's lower left corner, set by Menu::Draw. The bar spans the menu's
    // width, not just the label's.
    if (highlighted_) {
        gc->DisableTexturing();
        gc->SetColor(0.2f, 0.2f, 0.2f, 1);
        fillRect(gc, 0, 0, menu_->Width(), gc->LineHeight(font_));
    }
    gc->SetColor(0, 0, 0, 1);
    gc->EnableTexturing();
    // Half of the 6 units that Measure adds to the text width, leaving an equal margin on both
    // sides. The shift is undone below because the next item continues from the same origin.
    gc->Translate(3, 0);
    gc->DrawTextW(font_, label_.c_str());
    gc->Translate(-3, 0);
}

// --- Menu --------------------------------------------------------------------------------------

Menu::Menu() = default;

Menu::~Menu()
{
    // Tells the button that its menu is gone, so its destructor does not delete it again. A button
    // that already has another menu is left alone.
    if (button_ && button_->menu_ == this)
        button_->menu_ = nullptr;
}

int Menu::AddItem(MenuItem* item)
{
    // On -1 nothing was taken and the item stays with the caller; on 0 the menu owns it. An item
    // that already has a menu is refused, as two menus would both own it.
    if (!item || item->menu_)
        return -1;
    item->menu_ = this;
    item->font_ = font_;
    items_.emplace_back(item);
    return 0;
}

MenuItem* Menu::ItemAt(int index) const
{
    return index >= 0 && index < int(items_.size()) ? items_[size_t(index)].get() : nullptr;
}

int Menu::ItemAtY(float y)
{
    // Walks down from the top edge. With height 60 and three items of 20, y 45 gives 0 and y 20
    // gives 1, since an item includes its lower edge but not its upper one. Below the last item
    // the result is -1.
    float top = height_;
    for (size_t i = 0; i < items_.size(); ++i) {
        float w, h;
        items_[i]->Measure(&w, &h);
        const float bottom = top - h;
        if (bottom <= y && y < top)
            return int(i);
        top = bottom;
    }
    return -1;
}

// Keeps at most one item lit by clearing the old one first; -1 clears without lighting another.
void Menu::Highlight(int index)
{
    if (index == highlighted_)
        return;
    if (MenuItem* old = ItemAt(highlighted_))
        old->highlighted_ = false;
    highlighted_ = index;
    if (MenuItem* item = ItemAt(index))
        item->highlighted_ = true;
}

void Menu::GetPreferredSize(float* width, float* height)
{
    *width = *height = 0;
    for (auto& item : items_) {
        if (!item)
            break;
        float w, h;
        item->Measure(&w, &h);
        *width = std::max(*width, w);
        *height += h;
    }
}

void Menu::Draw()
{
    if (drawer_)
        return;
    View::Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    gc->DisableTexturing();
    gc->SetColor(0.8f, 0.8f, 0.8f, 1);
    fillRect(gc, 0, 0, width_, height_);
    gc->SetColor(0, 0, 0, 1);
    outlineRect(gc, 0, 0, width_, height_);
    // Moves the origin to the top edge and then down by each item's height, so every item draws
    // from its own lower left corner. The last translate takes back the sum, leaving the context
    // as it was.
    gc->Translate(0, height_);
    float moved = 0;
    for (auto& item : items_) {
        float w, h;
        item->Measure(&w, &h);
        gc->Translate(0, -h);
        moved += h;
        item->Draw();
    }
    gc->Translate(0, moved - height_);
}

bool Menu::MouseMoved(float, float y, int32_t moveState)
{
    // State 2 means the pointer has left, which clears the highlight whatever y says.
    Highlight(moveState == 2 ? -1 : ItemAtY(y));
    return true;
}

bool Menu::MouseDown(float, float y, int32_t)
{
    const int index = ItemAtY(y);
    if (button_ && index >= 0)
        button_->SetValue(Value(int32_t(index)));
    // Closes the popup even when the click met no item; the button's value then stays as it was.
    if (Viewport* vp = GetViewport())
        vp->SetPopup(nullptr, nullptr);
    return true;
}

bool Menu::MouseUp(float, float, int32_t) { return true; }

void Menu::Open(float x, float y, int index, PopupMenuButton* button)
{
    button_ = button;
    Highlight(index);
    // Places the menu so that the item at index covers the button. With y 100, menu height 60,
    // items of 20 and index 1, yy goes from 40 to 80, and item 1 then has its lower edge at 100.
    // The menu must have its final height before this call.
    float yy = y - height_;
    for (int i = 0; i <= index && i < int(items_.size()); ++i) {
        float w, h;
        items_[size_t(i)]->Measure(&w, &h);
        yy += h;
    }
    MoveTo(x, yy);
    Show();
}

// --- PopupMenuButton ---------------------------------------------------------------------------

PopupMenuButton::PopupMenuButton() : menu_(new Menu())
{
    value_ = Value(int32_t(0));
    menu_->SetButton(this);
}

PopupMenuButton::~PopupMenuButton()
{
    // An earlier ~Menu has cleared this pointer.
    if (!menu_) // deleted with the tree it was open in
        return;
    // An open menu sits in the tree as the viewport's popup: close it before it goes.
    if (Viewport* vp = GetViewport())
        if (vp->Popup() == menu_)
            vp->SetPopup(nullptr, nullptr);
    // Cleared first so that ~Menu does not reach back into a button that is being destroyed.
    menu_->SetButton(nullptr);
    // A parent that no longer lists the menu is being destroyed and deletes it itself.
    if (menu_->Parent() && menu_->Parent()->RemoveChild(menu_) != 0)
        return;
    delete menu_;
}

void PopupMenuButton::Draw()
{
    View::Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc || DrawerActive())
        return;
    gc->DisableTexturing();
    gc->SetColor(0.8f, 0.8f, 0.8f, 1);
    fillRect(gc, 0, 0, width_, height_);
    gc->SetColor(0, 0, 0, 1);
    outlineRect(gc, 0, 0, width_, height_);
    MenuItem* item = menu_ ? menu_->ItemAt(int(value_.AsLong())) : nullptr;
    if (!item)
        return;
    gc->SetColor(text_[0], text_[1], text_[2], text_[3]);
    gc->EnableTexturing();
    // Centres one line of text in the button's height; the same shift is taken back after drawing.
    const float ty = (height_ - gc->LineHeight(font_)) / 2;
    gc->Translate(3, ty);
    gc->DrawTextW(font_, item->Label().c_str());
    gc->Translate(-3, -ty);
}

bool PopupMenuButton::MouseDown(float, float, int32_t)
{
    if (!enabled_ || !menu_)
        return true;
    Viewport* vp = GetViewport();
    if (!vp || !parent_)
        return true;
    // The menu must be in the tree before it is measured: its items get their font sizes from the
    // graphics context, and ResizeTo and Open depend on the result.
    vp->SetPopup(parent_, menu_);
    float pw, ph;
    menu_->GetPreferredSize(&pw, &ph);
    // The menu is a child of the button's parent: it opens in the parent's coordinates.
    menu_->ResizeTo(width_, ph);
    menu_->Open(x_, y_, int(value_.AsLong()), this);
    return true;
}

bool PopupMenuButton::MouseUp(float, float, int32_t) { return true; }

// The width is that of the widest item, so any choice fits, while the height is a single text line
// and not the menu's.
void PopupMenuButton::GetPreferredSize(float* width, float* height)
{
    float pw = 0, ph = 0;
    if (!menu_) {
    } else if (!menu_->Parent()) {
        // Measured as a child so the items reach the button's graphics context.
        AddChild(menu_);
        menu_->GetPreferredSize(&pw, &ph);
        RemoveChild(menu_);
    } else
        menu_->GetPreferredSize(&pw, &ph);
    GraphicsContext* gc = GetGraphicsContext();
    *width = pw;
    *height = gc ? gc->LineHeight(font_) : 0;
}

// --- ContextMenu -------------------------------------------------------------------------------

ContextMenu::ContextMenu()
{
    visible_ = false;
    acceptsMouseClicks_ = true;
}

uint32_t ContextMenu::now() { return loopTime(this); }

// Views that are not a ContextMenu become ordinary children. Submenus at every depth become view
// children of the root, and only submenus_ and parentMenu_ record the nesting. Attach a submenu
// before giving it submenus of its own: while root_ is null it counts as a root and hosts them
// itself.
int ContextMenu::AddChild(View* view)
{
    auto* c = dynamic_cast<ContextMenu*>(view);
    if (!c)
        return View::AddChild(view);
    c->parentMenu_ = this;
    if (!root_) {
        c->Hide();
        c->root_ = this;
        c->SetWindow(true);
        submenus_.push_back(c);
        int rc = View::AddChild(c);
        if (rc != 0)
            submenus_.pop_back();
        return rc;
    }
    if (childX_ == 0)
        childX_ = width_;
    submenus_.push_back(c);
    c->Hide();
    c->root_ = root_;
    c->SetWindow(true);
    // The qualified call skips this override, which would enter the submenu a second time as a
    // direct submenu of the root.
    int rc = root_->View::AddChild(c);
    if (rc != 0) {
        submenus_.pop_back();
        return rc;
    }
    c->SetLayer(layer_ + 1);
    return rc;
}

void ContextMenu::MoveTo(float x, float y)
{
    if (root_) {
        View::MoveTo(x, y);
        return;
    }
    // The root is never moved itself; it keeps the position for its submenus. Moving to 0, 0 keeps
    // the old position and only lays the cascade out again.
    if (x != 0 || y != 0) {
        posX_ = x;
        posY_ = y;
    }
    layout(posX_, posY_);
}

void ContextMenu::layout(float x, float y)
{
    bool first = true;
    for (ContextMenu* m : submenus_) {
        if (!m->IsEnabled())
            continue;
        // The first enabled submenu takes y as it is and each later one goes below it by its own
        // height: from 100 with heights of 20 they land at 100, 80 and 60. Disabled ones take no
        // room.
        if (!first)
            y -= m->Height();
        first = false;
        m->View::MoveTo(x, y);
        m->layout(x + m->childX_, y + m->childY_);
    }
}

void ContextMenu::ShowChildren()
{
    for (ContextMenu* m : submenus_)
        if (m->IsEnabled())
            m->View::Show();
    childrenShown_ = true;
}

void ContextMenu::HideChildren()
{
    for (ContextMenu* m : submenus_)
        m->Hide();
    childrenShown_ = false;
}

void ContextMenu::Show()
{
    if (!enabled_)
        return;
    if (!root_)
        layout(posX_, posY_);
    // A plain show: the submenus open through ShowChildren only.
    if (Loop() && !visible_)
        Loop()->PostMessage(Message(TypeCode("SHOW")), this);
    visible_ = true;
    ShowChildren();
}

// Arms a timer that Draw checks, so it takes effect at the first draw 300 ms or more later. A
// submenu also cancels the root's timer; on the root itself root_ is null and its own deadline
// stands.
void ContextMenu::SetPending(bool open)
{
    pendingOpen_ = open;
    deadline_ = now() + 300;
    if (root_)
        root_->deadline_ = 0;
}

void ContextMenu::Draw()
{
    if (!enabled_)
        return;
    if (deadline_ != 0 && now() >= deadline_) {
        // Zero means no deadline, so clearing it makes the action happen once. An expired close
        // folds a submenu's children but hides a root entirely.
        deadline_ = 0;
        if (pendingOpen_)
            ShowChildren();
        else if (root_)
            HideChildren();
        else {
            Hide();
            return;
        }
    }
    Caption::Draw();
}

ContextMenu* ContextMenu::hitMenu(float rx, float ry)
{
    for (ContextMenu* m : submenus_) {
        // Deeper menus are asked first, so where a submenu overlaps its parent the submenu wins.
        if (ContextMenu* deeper = m->hitMenu(rx, ry))
            return deeper;
        if (!m->IsVisible() || !m->IsEnabled())
            continue;
        float lx = rx, ly = ry;
        m->ConvertFromRoot(&lx, &ly);
        if (lx >= 0 && ly >= 0 && lx < m->Width() && ly < m->Height())
            return m;
    }
    return nullptr;
}

bool ContextMenu::MouseMoved(float x, float y, int32_t moveState)
{
    if (!root_)
        return true;
    // The pointer is on or just leaving a submenu, so a close of the whole cascade armed earlier
    // is called off; it is armed again below if no menu is hit.
    root_->deadline_ = 0;
    if (moveState == 0 || moveState == 1) {
        ShowChildren();
        if (parentMenu_)
            for (ContextMenu* sib : parentMenu_->submenus_)
                if (sib != this && sib->childrenShown_)
                    sib->HideChildren();
        return true;
    }
    float rx = x, ry = y;
    ConvertToRoot(&rx, &ry);
    ContextMenu* hit = root_->hitMenu(rx, ry);
    if (!hit) {
        root_->SetPending(false);
        return true;
    }
    bool inOwn = hit == this;
    // Climbs from the menu under the pointer: meeting this menu on the way means the pointer went
    // into its own branch, which must stay open.
    for (ContextMenu* p = hit->parentMenu_; p && !inOwn; p = p->parentMenu_)
        inOwn = p == this;
    if (!inOwn) {
        // Moving to the parent, or to a menu at the same or a deeper layer outside this branch,
        // folds only this menu's children. Any other shallower menu folds the parent's children,
        // this menu among them.
        if (!parentMenu_ || hit == parentMenu_ || hit->layer_ >= layer_)
            HideChildren();
        else
            parentMenu_->HideChildren();
    }
    return true;
}

bool ContextMenu::MouseUp(float, float, int32_t)
{
    if (root_)
        root_->Hide();
    else
        Hide();
    return true;
}

// --- CtxMenu -----------------------------------------------------------------------------------

CtxMenu::CtxMenu()
{
    visible_ = false;
    window_ = true;
    acceptsMouseClicks_ = true;
}

uint32_t CtxMenu::now() { return loopTime(this); }

// The top menu is the one without a parent; calls on any level reach it through here.
CtxMenu* CtxMenu::root()
{
    CtxMenu* m = this;
    while (m->parentMenu_)
        m = m->parentMenu_;
    return m;
}

int CtxMenu::AddChild(View* view)
{
    auto* c = dynamic_cast<CtxMenu*>(view);
    if (!c)
        return View::AddChild(view);
    if (!parentMenu_ && childX_ == 0)
        childX_ = width_;
    c->parentMenu_ = this;
    c->Hide();
    c->SetWindow(true);
    CtxMenu* top = root();
    // Submenus become siblings of the top menu when it has a parent, otherwise its children. The
    // host is chosen at the time of the call, so the top menu should be attached first if all
    // submenus are to share its parent.
    View* host = top->Parent() ? top->Parent() : static_cast<View*>(top);
    submenus_.push_back(c);
    // Qualified because the host may be the top menu itself, whose override would call itself
    // again without end.
    int rc = host->View::AddChild(c);
    if (rc != 0)
        submenus_.pop_back();
    return rc;
}

void CtxMenu::Show()
{
    if (!parentMenu_) {
        if (Viewport* vp = GetViewport()) {
            savedTooltips_ = vp->TooltipsEnabled();
            vp->SetTooltipsEnabled(false);
            vp->EndDrag();
        }
        // Gives the pointer time to arrive: shown at 1000, the hover time is 6000 and Draw keeps
        // the cascade until 6500 if no menu is entered.
        if (hoverTime_ == 0)
            hoverTime_ = now() + 5000;
        LayoutCascade();
    }
    View::Show();
}

void CtxMenu::Hide()
{
    if (parentMenu_) {
        View::Hide();
        return;
    }
    // Taken before the base call clears it. A second Hide on a hidden top menu therefore neither
    // restores the tooltips nor closes again.
    const bool wasVisible = visible_;
    View::Hide();
    if (wasVisible) {
        if (Viewport* vp = GetViewport())
            vp->SetTooltipsEnabled(savedTooltips_);
        Close();
    }
}

void CtxMenu::Close()
{
    for (CtxMenu* m : submenus_)
        m->Close();
    View::Close();
}

bool CtxMenu::MouseMoved(float, float, int32_t moveState)
{
    // Only noted here; Draw acts on it, so a resting pointer that sends no more moves still counts
    // as hovering.
    lastMove_ = moveState;
    return true;
}

bool CtxMenu::MouseUp(float, float, int32_t)
{
    root()->Hide();
    return true;
}

void CtxMenu::showChildren()
{
    // Folds the other branches first, so one branch is open at each level.
    if (parentMenu_)
        for (CtxMenu* sib : parentMenu_->submenus_)
            if (sib != this && sib->childrenShown_)
                sib->hideChildren();
    for (CtxMenu* m : submenus_)
        m->View::Show();
    childrenShown_ = true;
}

void CtxMenu::hideChildren()
{
    for (CtxMenu* m : submenus_) {
        // Folds the deeper levels too, since they are not view children of this menu and would
        // stay on screen.
        m->hideChildren();
        m->View::Hide();
    }
    childrenShown_ = false;
}

void CtxMenu::Draw()
{
    if (!visible_)
        return;
    const uint32_t t = now();
    // Hovering refreshes every ancestor as well, so a pointer deep in the cascade keeps the whole
    // chain open. After it leaves, each menu has 500 ms before it folds.
    if (lastMove_ == 0 || lastMove_ == 1)
        for (CtxMenu* m = this; m; m = m->parentMenu_)
            m->hoverTime_ = t;
    if (t < hoverTime_ + 500) {
        showChildren();
        if (!parentMenu_)
            return;
    } else {
        hideChildren();
        if (!parentMenu_) {
            Hide();
            return;
        }
    }
    // Both branches return for the top menu, so parentMenu_ is not null here. The top menu never
    // draws itself.
    if (parentMenu_->IsVisible())
        Caption::Draw();
}

void CtxMenu::LayoutCascade()
{
    if (submenus_.empty())
        return;
    // Puts the first entry's upper left corner 5 left of and 5 above the menu's position: at 100,
    // 200 with height 20 it lands at 95, 185 and ends at 205.
    layoutColumn(x_ - 5, y_ - submenus_[0]->Height() + 5);
}

void CtxMenu::layoutColumn(float x, float y)
{
    if (submenus_.empty())
        return;
    GraphicsContext* gc = GetGraphicsContext();
    float w = 0, h = 0;
    for (CtxMenu* m : submenus_) {
        const float lw = gc ? gc->TextWidthW(font_, m->GetValue().ToWideString()) : 0;
        w = std::max(w, lw) + 37;
    }
    if (w == 0)
        w = 200;
    w += 10;
    for (CtxMenu* m : submenus_)
        h += m->Height();
    Viewport* vp = GetViewport();
    const float W = vp ? vp->Width() : 1024, H = vp ? vp->Height() : 768;
    // Turns the column round when it would cross an edge: with W 1024, x 950 and w 120, RIGHTWARD
    // becomes LEFTWARD.
    if ((direction_ & RIGHTWARD) && x + w > W)
        direction_ = (direction_ & ~RIGHTWARD) | LEFTWARD;
    else if ((direction_ & LEFTWARD) && x - w < 0)
        direction_ = (direction_ & ~LEFTWARD) | RIGHTWARD;
    // UPWARD steps towards smaller y and DOWNWARD towards larger y, so the first is tested against
    // 0 and the second against H.
    if ((direction_ & UPWARD) && y - h < 0)
        direction_ = (direction_ & ~UPWARD) | DOWNWARD;
    else if ((direction_ & DOWNWARD) && y + h > H)
        direction_ = (direction_ & ~DOWNWARD) | UPWARD;
    if (direction_ & LEFTWARD)
        x -= w;
    for (size_t i = 0; i < submenus_.size(); ++i) {
        CtxMenu* m = submenus_[i];
        m->ResizeTo(w, m->Height());
        if (i > 0)
            y += (direction_ & DOWNWARD) ? m->Height() : -m->Height();
        else if (parentMenu_)
            y -= m->Height();
        m->MoveTo(x, y);
        // Handed on before the nested column is laid out, so a cascade that has turned keeps its
        // new direction until it meets another edge.
        m->direction_ = direction_;
        m->layoutColumn(x + m->Width() - 5, y + m->Height() - 5);
    }
}

} // namespace Trel
