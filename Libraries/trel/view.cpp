// The view tree: ownership, layout, hit tests, focus, drawing and input dispatch.
#include "trel/view.h"
#include "trel/control.h"
#include "trel/drawer.h"
#include "trel/viewport.h"

#include <algorithm>
#include <cstring>

namespace Trel {

namespace {

// One focus for the whole program. MakeFocus sets it, and the destructor and Detached clear it so
// that it does not outlive its view or point outside the tree.
View* g_focused = nullptr;

constexpr uint32_t W_KEYD = TypeCode("KEYD"), W_KEYU = TypeCode("KEYU"), W_MSDN = TypeCode("MSDN"),
                   W_MSUP = TypeCode("MSUP"), W_MSMV = TypeCode("MSMV"), W_MSDR = TypeCode("MSDR"),
                   W_MSCR = TypeCode("MSCR"), W_CLOS = TypeCode("CLOS"), W_SHOW = TypeCode("SHOW"),
                   W_HIDE = TypeCode("HIDE");

// The result starts at 0 so that a field FindLong does not fill in reads as 0.
int32_t findLong(const Message* m, const char* name)
{
    int32_t v = 0;
    m->FindLong(name, &v);
    return v;
}

float findFloat(const Message* m, const char* name)
{
    float v = 0;
    m->FindFloat(name, &v);
    return v;
}

// A view without a message loop sends nothing, so changes made before it is attached go
// unannounced.
void post(View* view, uint32_t what)
{
    if (MessageLoop* loop = view->Loop())
        loop->PostMessage(Message(what), view);
}

// Walks the parent links each time instead of using the cached pointer, and gives null when the
// topmost view is not a Viewport.
Viewport* rootViewport(View* view)
{
    View* root = view;
    while (root->Parent())
        root = root->Parent();
    return dynamic_cast<Viewport*>(root);
}

} // namespace

View::View() = default;

// Deletes the children along with the view, so a child is owned by its parent from AddChild until
// RemoveChild. Named objects that are bound to the view are told first, while its parent and
// children are still in place.
View::~View()
{
    if (g_focused == this)
        g_focused = nullptr;
    focused_ = false;
    if (named_)
        for (auto& [name, object] : *named_)
            if (auto* bound = dynamic_cast<ViewBound*>(object.get()))
                bound->ViewDestroyed(this);
    if (parent_) // deleted while still listed: leave the parent's list first
        parent_->RemoveChild(this);
    filePath_.reset();
    if (children_) {
        // The list is moved out and each parent_ cleared before the delete. Otherwise the child's
        // destructor would call RemoveChild on this half-destroyed view and alter the list during
        // the loop.
        std::vector<View*> children = std::move(*children_);
        children_.reset();
        for (View* child : children) {
            child->parent_ = nullptr;
            delete child;
        }
    }
    drawer_.reset();
    properties_.reset();
    named_.reset();
}

View* View::ChildAt(int index) const
{
    if (!children_ || index < 0 || index >= int(children_->size()))
        return nullptr;
    return (*children_)[size_t(index)];
}

// The answer is cached once an ancestor supplies one; a null is looked up again next time.
// RemoveChild and Detached clear the cache so that a moved view does not keep its former viewport.
Viewport* View::GetViewport()
{
    if (!viewport_ && parent_)
        viewport_ = parent_->GetViewport();
    return viewport_;
}

GraphicsContext* View::GetGraphicsContext()
{
    if (!context_ && parent_)
        context_ = parent_->GetGraphicsContext();
    return context_;
}

// The search begins with the view itself, so a window is its own window.
View* View::FindWindow()
{
    for (View* v = this; v; v = v->parent_)
        if (v->window_)
            return v;
    return nullptr;
}

// The view's own modal flag is not tested. A child with the excluded name, or a hidden one when
// visibleOnly is set, is skipped together with everything below it.
bool View::HasModalDescendant(const char* excluded, bool visibleOnly)
{
    if (!children_)
        return false;
    for (View* child : *children_) {
        if (excluded && strcmp(child->Name(), excluded) == 0)
            continue;
        if (visibleOnly && !child->visible_)
            continue;
        if (child->modal_ || child->HasModalDescendant(excluded, visibleOnly))
            return true;
    }
    return false;
}

void View::ConvertFromRoot(float* x, float* y) const
{
    // Subtracts the position of every view up to and including the root; scroll offsets play no
    // part. For a view at (10, 5) in a parent at (100, 50) under a root at (0, 0), the root point
    // (115, 60) becomes (5, 5).
    for (const View* v = this; v; v = v->parent_) {
        *x -= v->x_;
        *y -= v->y_;
    }
}

void View::ConvertToRoot(float* x, float* y) const
{
    for (const View* v = this; v; v = v->parent_) {
        *x += v->x_;
        *y += v->y_;
    }
}

bool View::ContainsPoint(float x, float y) const
{
    // The point is in the parent's coordinates, unlike ViewAt, which takes the view's own. The far
    // edges are excluded, so two views that touch do not both claim the shared edge.
    return x >= x_ && y >= y_ && x < x_ + width_ && y < y_ + height_;
}

// Orders children from back to front: later ones are drawn over earlier ones and are hit first.
// The sort has to be stable so that children on the same layer keep the order in which they were
// added or reordered.
void View::SortChildren()
{
    if (children_)
        std::stable_sort(children_->begin(), children_->end(),
                         [](const View* a, const View* b) { return a->layer_ < b->layer_; });
}

void View::SetLayer(int32_t layer)
{
    layer_ = layer;
    if (parent_)
        parent_->SortChildren();
}

// Lists a view before its children, in drawing order. A hidden view drops its whole subtree.
void View::collectFocusable(std::vector<View*>& out)
{
    if (!visible_)
        return;
    if (acceptsFocus_)
        out.push_back(this);
    if (children_)
        for (View* child : *children_)
            child->collectFocusable(out);
}

void View::FocusNext()
{
    std::vector<View*> views;
    collectFocusable(views);
    if (views.empty())
        return;
    // If none in this subtree has the focus, or the last one does, the focus goes to the first, so
    // repeated calls cycle.
    auto it = std::find_if(views.begin(), views.end(), [](View* v) { return v->focused_; });
    View* next = (it == views.end() || it + 1 == views.end()) ? views.front() : *(it + 1);
    next->MakeFocus(true);
}

// Attached clears a view's focused_ flag without touching g_focused, so the flag is tested again
// here, as is visibility.
View* View::FocusedView() { return g_focused && g_focused->visible_ && g_focused->focused_ ? g_focused : nullptr; }

void View::GetClip(float* l, float* b, float* r, float* t) const
{
    *l = clip_[0];
    *b = clip_[1];
    *r = clip_[2];
    *t = clip_[3];
}

void View::GetScroll(float* x, float* y) const
{
    *x = scrollX_;
    *y = scrollY_;
}

void View::SetInsets(float right, float left, float top, float bottom)
{
    // The order is right, left, top, bottom. FitToFont reads the array by index and depends on it.
    insets_[0] = right;
    insets_[1] = left;
    insets_[2] = top;
    insets_[3] = bottom;
}

#define TREL_COLOUR_ACCESSORS(Set, Get, field)                                                                         \
    void View::Set(float r, float g, float b, float a)                                                                 \
    {                                                                                                                  \
        field[0] = r;                                                                                                  \
        field[1] = g;                                                                                                  \
        field[2] = b;                                                                                                  \
        field[3] = a;                                                                                                  \
    }                                                                                                                  \
    void View::Get(float* r, float* g, float* b, float* a) const                                                       \
    {                                                                                                                  \
        *r = field[0];                                                                                                 \
        *g = field[1];                                                                                                 \
        *b = field[2];                                                                                                 \
        *a = field[3];                                                                                                 \
    }
TREL_COLOUR_ACCESSORS(SetBackgroundColor, GetBackgroundColor, background_)
TREL_COLOUR_ACCESSORS(SetBorderColor, GetBorderColor, border_)
TREL_COLOUR_ACCESSORS(SetTextColor, GetTextColor, text_)
#undef TREL_COLOUR_ACCESSORS

void View::SetDrawer(ViewDrawer* drawer)
{
    // The view owns its drawer. Without this return, setting the drawer it already has would
    // delete the object and keep a pointer to it.
    if (drawer_.get() == drawer)
        return;
    drawer_.reset(drawer);
}

void View::SetTooltip(const char16_t* text)
{
    tooltip_ = text ? text : u"";
    // Searches for a backslash followed by the letter n, as written in markup, and puts a real
    // line break there. Each pass removes one such pair, so the loop ends.
    for (size_t at; (at = tooltip_.find(u"\\n")) != std::u16string::npos;)
        tooltip_.replace(at, 2, u"\n");
}

void View::SetFilePath(const char* path)
{
    // A null or empty path leaves the present one in place.
    if (path && *path)
        filePath_ = std::make_unique<std::string>(path);
}

const char* View::FindFilePath() const
{
    // The nearest path wins, starting with the view's own. The pointer belongs to the view that
    // holds the path.
    for (const View* v = this; v; v = v->parent_)
        if (v->filePath_)
            return v->filePath_->c_str();
    return nullptr;
}

Message* View::Properties()
{
    // Created on first use, so callers get a usable message and views without properties carry
    // none.
    if (!properties_)
        properties_ = std::make_unique<Message>();
    return properties_.get();
}

void View::SetNamed(const char* name, Referenced* object)
{
    if (!name)
        return;
    // The map holds a counted reference, so the object lives at least as long as its entry.
    // Setting a name again replaces the earlier object.
    if (!named_)
        named_ = std::make_unique<std::map<std::string, ref_ptr<Referenced>>>();
    (*named_)[name] = object;
}

Referenced* View::LookupNamed(const char* name) const
{
    if (!named_ || !name)
        return nullptr;
    auto it = named_->find(name);
    return it == named_->end() ? nullptr : it->second.get();
}

void View::RestoreValues(const Message& message)
{
    const void* data = nullptr;
    uint32_t size = 0;
    // The data is read as a Value object, the form in which SaveValues hands it over. Views
    // without a name are skipped, but their children are still visited.
    if (*Name() && message.FindData(Name(), SCALAR_TYPE, &data, &size, 0) == 0 && data)
        SetValue(*static_cast<const Value*>(data));
    if (children_)
        for (View* child : *children_)
            child->RestoreValues(message);
}

void View::SaveValues(Message* message)
{
    if (!message)
        return;
    // Saving is limited to controls that have a name and a value, whereas RestoreValues sets any
    // named view that has an entry.
    if (dynamic_cast<Control*>(this) && *Name() && value_.Kind() != Value::NONE)
        message->ReplaceScalar(Name(), &value_);
    if (children_)
        for (View* child : *children_)
            child->SaveValues(message);
}

void View::SetStyleProperty(const char* name, const char* value, bool recursive)
{
    // A view with another kind of drawer, or none, ignores the property; the recursion still
    // reaches its children.
    if (auto* css = dynamic_cast<CSSViewDrawer*>(drawer_.get()))
        css->SetStyleProperty(name, value);
    if (recursive && children_)
        for (View* child : *children_)
            child->SetStyleProperty(name, value, true);
}

// --- layout factors --------------------------------------------------------------------------

float ScaleByFlags(int axis, float value, uint32_t flags, float scale, float aspect)
{
    // Axes 1 and 3 are horizontal, 2 and 4 vertical, and any other is left unscaled. If both flags
    // of a direction are set, aspect wins: 100 with scale 2 and aspect 1.5 gives 150.
    const bool horizontal = axis == 1 || axis == 3, vertical = axis == 2 || axis == 4;
    if (horizontal)
        return (flags & LAYOUT_HASPECT) ? value * aspect : (flags & LAYOUT_HSCALE) ? value * scale : value;
    if (vertical)
        return (flags & LAYOUT_VASPECT) ? value * aspect : (flags & LAYOUT_VSCALE) ? value * scale : value;
    return value;
}

float NormByFlags(int axis, float value, uint32_t flags, float scale, float aspect)
{
    const bool horizontal = axis == 1 || axis == 3, vertical = axis == 2 || axis == 4;
    float f = 1;
    if (horizontal)
        f = (flags & LAYOUT_HASPECT) ? aspect : (flags & LAYOUT_HSCALE) ? scale : 1;
    else if (vertical)
        f = (flags & LAYOUT_VASPECT) ? aspect : (flags & LAYOUT_VSCALE) ? scale : 1;
    // Undoes ScaleByFlags by dividing: 150 with aspect 1.5 gives back 100. A zero factor returns
    // the value unchanged instead of dividing by it.
    return f != 0 ? value / f : value;
}

void View::SetLayoutFactors(float hScale, float vScale, float hAspect, float vAspect)
{
    // Stored as aspects first and scales second, which is not the parameter order. ScaleValue and
    // NormValue pick index 0 or 1 for aspect and 2 or 3 for scale.
    layoutFactors_[0] = hAspect;
    layoutFactors_[1] = vAspect;
    layoutFactors_[2] = hScale;
    layoutFactors_[3] = vScale;
}

void View::GetLayoutFactors(float* hScale, float* vScale, float* hAspect, float* vAspect) const
{
    *hAspect = layoutFactors_[0];
    *vAspect = layoutFactors_[1];
    *hScale = layoutFactors_[2];
    *vScale = layoutFactors_[3];
}

float View::ScaleValue(int axis, float value) const
{
    const bool horizontal = axis == 1 || axis == 3;
    float v = ScaleByFlags(axis, value, layoutFlags_, layoutFactors_[horizontal ? 2 : 3],
                           layoutFactors_[horizontal ? 0 : 1]);
    // Axis 3 alone gets the offset, added after scaling; NormValue takes it off before dividing.
    // With scale 2 and offset 10, 50 becomes 110, and (110 - 10) / 2 is 50 again.
    return axis == 3 ? v + horizontalOffset_ : v;
}

float View::NormValue(int axis, float value) const
{
    const bool horizontal = axis == 1 || axis == 3;
    if (axis == 3)
        value -= horizontalOffset_;
    return NormByFlags(axis, value, layoutFlags_, layoutFactors_[horizontal ? 2 : 3], layoutFactors_[horizontal ? 0 : 1]);
}

// --- shadows ---------------------------------------------------------------------------------

namespace {
CSSViewDrawer* activeStyleDrawer(View* child)
{
    auto* d = child ? dynamic_cast<CSSViewDrawer*>(child->Drawer()) : nullptr;
    return d && d->Active() ? d : nullptr;
}

void paintShadow(GraphicsContext* gc, CSSViewDrawer* d, int count, const Point* pts, bool polygon)
{
    gc->DisableTexturing();
    const float* fill = d->ShadowColor();
    const float* line = d->ShadowBorderColor();
    // Zero alpha switches the fill off, and the border below likewise. The colour goes back to
    // white at the end so that later drawing is not tinted by the shadow.
    if (fill[3] != 0) {
        gc->SetColor(fill[0], fill[1], fill[2], fill[3]);
        if (polygon)
            gc->FillPolygon(count, pts);
        else
            gc->DrawQuad(pts, nullptr);
    }
    if (line[3] != 0) {
        gc->SetColor(line[0], line[1], line[2], line[3]);
        gc->DrawPolyline(count, pts, true);
    }
    gc->SetColor(1, 1, 1, 1);
}
} // namespace

void View::DrawShadeShadow(View* child)
{
    CSSViewDrawer* d = activeStyleDrawer(child);
    GraphicsContext* gc = GetGraphicsContext();
    if (!d || !gc)
        return;
    // Called on the parent, because the child's position is in the parent's coordinates. The
    // shadow is the child's rectangle shifted: a 100 by 40 child at (20, 30) with shadow (4, -4)
    // gives a rectangle from (24, 26) to (124, 66).
    const float x = child->x_ + d->ShadowX(), y = child->y_ + d->ShadowY(), w = child->width_, h = child->height_;
    const Point pts[4] = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
    paintShadow(gc, d, 4, pts, false);
}

void View::DrawPointShadow(View* child)
{
    CSSViewDrawer* d = activeStyleDrawer(child);
    GraphicsContext* gc = GetGraphicsContext();
    if (!d || !gc)
        return;
    const float x = child->x_, y = child->y_, w = child->width_, h = child->height_;
    // Here the shadow values are a point in this view's coordinates, not a shift. hs and vs tell
    // on which side of the child it lies; when both are 0 it is inside, and the plain rectangle is
    // drawn.
    const Point p = {d->ShadowX(), d->ShadowY()};
    const int hs = p.x < x ? -1 : p.x > x + w ? 1 : 0;
    const int vs = p.y < y ? -1 : p.y > y + h ? 1 : 0;
    Point pts[5] = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}, {0, 0}};
    int n = 4;
    if (hs && vs) {
        // Diagonally outside, the nearest corner is moved to the point: for a child from (0, 0) to
        // (10, 10) and a point at (15, 15), the corner (10, 10) is replaced.
        const int corner = hs < 0 ? (vs < 0 ? 0 : 1) : (vs > 0 ? 2 : 3);
        pts[corner] = p;
    } else if (hs || vs) {
        // The side it faces: left after lower-left, top after upper-left, right after
        // upper-right, bottom after lower-right.
        const int after = hs < 0 ? 0 : vs > 0 ? 1 : hs > 0 ? 2 : 3;
        // Straight beside the child, the point becomes a fifth corner. For a child from (0, 0) to
        // (10, 10) and a point at (15, 5), after is 2, so (10, 0) moves to index 4 and the point
        // goes in at index 3. Copying from the end keeps corners from being overwritten.
        for (int k = 4; k > after + 1; --k)
            pts[k] = pts[k - 1];
        pts[after + 1] = p;
        n = 5;
    }
    paintShadow(gc, d, n, pts, true);
}

// --- script hooks ----------------------------------------------------------------------------

namespace {
// A static inside a function is built on first use, so classes can be registered from static
// initialisers in other files, whose order is not fixed.
std::map<std::string, ScriptClassFactory>& scriptClasses()
{
    static std::map<std::string, ScriptClassFactory> table;
    return table;
}
ScriptImageLookup g_scriptImageLookup = nullptr;
ViewScriptLoader g_viewScriptLoader = nullptr;
} // namespace

void RegisterScriptClass(const char* className, ScriptClassFactory factory)
{
    if (className)
        scriptClasses()[className] = factory;
}

Referenced* CreateScriptClass(const char* className, View* view, Referenced* document)
{
    if (!className)
        return nullptr;
    auto it = scriptClasses().find(className);
    // An unknown class and one registered with a null factory both give null.
    return it == scriptClasses().end() || !it->second ? nullptr : it->second(className, view, document);
}

void SetScriptImageLookup(ScriptImageLookup lookup) { g_scriptImageLookup = lookup; }
ScriptImageLookup GetScriptImageLookup() { return g_scriptImageLookup; }
void SetViewScriptLoader(ViewScriptLoader loader) { g_viewScriptLoader = loader; }

void LoadViewScripts(View* view)
{
    // The loader receives a null path when neither the view nor any ancestor has one.
    if (view && g_viewScriptLoader)
        g_viewScriptLoader(view, view->FindFilePath());
}

// --- slots ---------------------------------------------------------------------------------

void View::HandleMessage(Message* message, void* data)
{
    if (!message)
        return;
    const uint32_t what = message->what;
    bool handled = false;
    // Pointer messages carry root coordinates; the handlers expect them relative to this view.
    auto local = [&](float* x, float* y) {
        *x = findFloat(message, "ui/x");
        *y = findFloat(message, "ui/y");
        ConvertFromRoot(x, y);
    };
    float x = 0, y = 0;
    if (what == W_KEYD || what == W_KEYU) {
        int32_t key = findLong(message, "ui/keycode"), ch = findLong(message, "ui/unicode");
        handled = what == W_KEYD ? KeyDown(key, ch) : KeyUp(key, ch);
    } else if (what == W_MSDN || what == W_MSUP) {
        local(&x, &y);
        int32_t button = findLong(message, "ui/button");
        handled = what == W_MSDN ? MouseDown(x, y, button) : MouseUp(x, y, button);
    } else if (what == W_MSMV) {
        local(&x, &y);
        handled = MouseMoved(x, y, findLong(message, "ui/movestate"));
    } else if (what == W_MSDR) {
        local(&x, &y);
        bool start = false;
        message->FindBool("ui/dragstart", &start);
        handled = MouseDragged(x, y, findLong(message, "ui/button"), start);
    } else if (what == W_MSCR) {
        local(&x, &y);
        handled = MouseWheel(x, y, findLong(message, "ui/scrolldir"));
    } else if (what == W_CLOS) {
        void* p = nullptr;
        message->FindPointer("ui/view", &p);
        // Only a listed child is deleted: the pointer is compared, never followed, before that.
        if (p && children_ && std::find(children_->begin(), children_->end(), p) != children_->end()) {
            View* child = static_cast<View*>(p);
            // The child is taken out of the list before it is deleted, so its destructor finds no
            // parent to leave.
            if (RemoveChild(child) == 0)
                delete child;
        }
    }
    // A handler that returns false passes the message on to the base class, and Attached has made
    // the parent the next handler. Close messages also arrive here, as that branch leaves handled
    // false.
    if (!handled)
        MessageHandler::HandleMessage(message, data);
}

void View::Draw()
{
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    // An active drawer replaces the whole default look, both background and border.
    if (DrawerActive()) {
        drawer_->Draw(this, gc);
        return;
    }
    if (background_[3] != 0) {
        // An opaque background equal to the parent's is skipped, since the parent has painted the
        // same colour there. A translucent one is painted anyway because it blends with what lies
        // below.
        bool same = parent_ && std::equal(background_, background_ + 4, parent_->background_);
        if (!same || background_[3] < 1) {
            gc->DisableTexturing();
            gc->SetColor(background_[0], background_[1], background_[2], background_[3]);
            const Point quad[4] = {{0, 0}, {width_, 0}, {width_, height_}, {0, height_}};
            gc->DrawQuad(quad, nullptr);
        }
    }
    if (border_[3] != 0) {
        gc->DisableTexturing();
        gc->SetColor(border_[0], border_[1], border_[2], border_[3]);
        const Point line[4] = {{0, 0}, {width_, 0}, {width_, height_}, {0, height_}};
        gc->DrawPolyline(4, line, true);
    }
    gc->SetColor(1, 1, 1, 1);
}

void View::Render()
{
    if (!visible_)
        return;
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    // Moves the origin to the view's corner so that Draw and the children work in local
    // coordinates. The opposite translation at the end restores the parent's origin for the next
    // sibling.
    gc->Translate(x_, y_);
    ComputeClip();
    // A view entirely outside its parent's clip has an empty or inverted rectangle, and it is
    // skipped with all its children.
    if (clip_[2] > clip_[0] && clip_[3] > clip_[1]) {
        // The saved matrix keeps transformations made in Draw from reaching the children.
        gc->PushMatrix();
        Draw();
        gc->PopMatrix();
        RenderChildren();
    }
    gc->Translate(-x_, -y_);
}

void View::RenderChildren()
{
    if (!children_)
        return;
    // A child's Draw may close views; render from a copy of the list.
    std::vector<View*> children = *children_;
    for (View* child : children)
        child->Render();
}

void View::ComputeClip()
{
    // The root's clip is not computed here and must already be set, as every other clip derives
    // from it. Render goes from parent to child, so the parent's clip is current by then.
    if (!parent_)
        return;
    float l = 0, b = 0, r = width_, t = height_;
    const float* pc = parent_->clip_;
    // Cuts the view's own rectangle to the parent's clip, in local coordinates. If the parent's
    // clip runs from 0 to 100, a child at x 80 with width 50 gets a right edge of 100 - 80 = 20.
    if (pc[0] > x_)
        l = pc[0] - x_;
    if (pc[1] > y_)
        b = pc[1] - y_;
    if (y_ + height_ > pc[3])
        t = pc[3] - y_;
    if (x_ + width_ > pc[2])
        r = pc[2] - x_;
    clip_[0] = l;
    clip_[1] = b;
    clip_[2] = r;
    clip_[3] = t;
    if (GraphicsContext* gc = GetGraphicsContext())
        gc->SetClipRect(l, b, r, t);
}

int View::AddChild(View* view)
{
    // A view that already has a parent must be removed from it first. The ancestor test prevents a
    // cycle, which would make the recursive walks endless.
    if (!view || view == this || view->parent_ || dynamic_cast<Viewport*>(view) || view->IsAncestorOf(this))
        return -1;
    if (!children_)
        children_ = std::make_unique<std::vector<View*>>();
    children_->push_back(view);
    view->parent_ = this;
    SortChildren();
    // Outside a message loop nothing is attached yet; Attached walks the children once the tree
    // joins one.
    if (Loop())
        view->Attached();
    return 0;
}

// Afterwards the caller owns the view and has to delete it or add it elsewhere. The cached
// viewport and context are dropped so that they are looked up through the next parent.
int View::RemoveChild(View* view)
{
    if (!view || !children_)
        return -1;
    auto it = std::find(children_->begin(), children_->end(), view);
    if (it == children_->end())
        return -1;
    if (Viewport* vp = rootViewport(this))
        vp->Forget(view);
    children_->erase(it);
    // Runs while parent_ is still set, so an override of Detached can still reach the former
    // parent.
    if (Loop())
        view->Detached();
    view->parent_ = nullptr;
    view->viewport_ = nullptr;
    view->context_ = nullptr;
    return 0;
}

int View::ReorderChild(View* child, View* before)
{
    if (!child || child->parent_ != this || (before && before->parent_ != this))
        return -1;
    if (child == before)
        return 0;
    auto it = std::find(children_->begin(), children_->end(), child);
    if (it == children_->end())
        return -2;
    children_->erase(it);
    // The search for before comes after the erase, which invalidates earlier iterators and shifts
    // positions. A null before puts the child at the end. The layers are not sorted here, so a
    // later SortChildren can move a child placed among another layer.
    auto at = before ? std::find(children_->begin(), children_->end(), before) : children_->end();
    children_->insert(at, child);
    return 0;
}

bool View::IsAncestorOf(const View* view) const
{
    if (!view || !children_)
        return false;
    for (const View* child : *children_)
        if (child == view || child->IsAncestorOf(view))
            return true;
    return false;
}

View* View::FindView(const char* name)
{
    if (!name || !children_)
        return nullptr;
    // Goes from the topmost child to the lowest and searches each one's subtree before the next
    // sibling. The view's own name is not tested.
    for (auto it = children_->rbegin(); it != children_->rend(); ++it) {
        if (strcmp((*it)->Name(), name) == 0)
            return *it;
        if (View* found = (*it)->FindView(name))
            return found;
    }
    return nullptr;
}

View* View::ViewAt(float x, float y, bool windows)
{
    // The point is in local coordinates. As the bounds are tested first, a child cannot be hit
    // where it sticks out of its parent.
    if (!visible_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return nullptr;
    if (children_)
        for (auto it = children_->rbegin(); it != children_->rend(); ++it)
            if (View* hit = (*it)->ViewAt(x - (*it)->x_, y - (*it)->y_, windows))
                return hit;
    // A view that does not accept clicks lets them through to views behind it, unless it is a
    // window and windows were asked for.
    if (acceptsMouseClicks_ || (windows && window_))
        return this;
    return nullptr;
}

bool View::ViewsAt(float x, float y, std::vector<View*>& list, bool windows)
{
    if (!visible_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return false;
    // The view is added before its children, so the list runs from outer to inner. A window that
    // contains the point returns true, which stops the search before anything behind it is listed.
    if (acceptsMouseClicks_)
        list.push_back(this);
    if (children_)
        for (auto it = children_->rbegin(); it != children_->rend(); ++it)
            if ((*it)->ViewsAt(x - (*it)->x_, y - (*it)->y_, list, windows))
                return true;
    return windows && window_;
}

View* View::FindSibling(const char* name)
{
    if (!parent_)
        return nullptr;
    // Searches the whole tree from its topmost view, not just the children of the same parent.
    View* top = this;
    while (top->parent_)
        top = top->parent_;
    return top->FindView(name);
}

void View::ResizeToAspect(int mode)
{
    Viewport* vp = GetViewport();
    if (!vp)
        return;
    float W = vp->Width(), H = vp->Height();
    if (W <= 0 || H <= 0) // nothing to fit to yet
        return;
    // Zero when the viewport has the proportions of 1024 by 768. At 1280 by 720 it is 1.25 -
    // 0.9375 = 0.3125, so mode 16 widens 100 to 125 and mode 32 raises a height of 100 to about
    // 133.3. Other modes change nothing.
    float e = W / 1024.0f - H / 768.0f;
    if (mode == 16)
        ResizeTo(width_ + width_ * e * 1024.0f / W, height_);
    else if (mode == 32)
        ResizeTo(width_, height_ + height_ * e * 768.0f / H);
}

void View::ResizeTo(float width, float height)
{
    float dw = width - width_, dh = height - height_;
    width_ = width;
    height_ = height;
    FrameResized(width, height);
    if (!children_)
        return;
    // Works on a copy because the hooks called in the loop may change the list of children.
    std::vector<View*> children = *children_;
    for (View* c : children) {
        uint32_t f = c->follow_;
        if (!f)
            continue;
        float cx = c->x_, cy = c->y_, cw = c->width_, ch = c->height_;
        // Following both sides stretches the child; following the right side alone moves it. The
        // vertical case moves on top alone because y grows upwards, so a child that follows the
        // bottom alone stays where it is.
        if ((f & FOLLOW_LEFT) && (f & FOLLOW_RIGHT))
            cw += dw;
        else if (f & FOLLOW_RIGHT)
            cx += dw;
        if ((f & FOLLOW_TOP) && (f & FOLLOW_BOTTOM))
            ch += dh;
        else if (f & FOLLOW_TOP)
            cy += dh;
        c->ResizeTo(cw, ch);
        c->MoveTo(cx, cy);
    }
}

void View::ResizeBy(float dw, float dh) { ResizeTo(width_ + dw, height_ + dh); }

void View::MoveTo(float x, float y)
{
    // Child positions are relative to this view, so the children move along without being touched.
    x_ = x;
    y_ = y;
    FrameMoved(x, y);
}

void View::MoveBy(float dx, float dy)
{
    x_ += dx;
    y_ += dy;
    FrameMoved(x_, y_);
}

void View::ScrollTo(float x, float y)
{
    scrollX_ = x;
    scrollY_ = y;
}

void View::ScrollBy(float dx, float dy)
{
    scrollX_ += dx;
    scrollY_ += dy;
}

void View::FitToFont(int baseSize)
{
    GraphicsContext* gc = GetGraphicsContext();
    if (fontSizeOffset_ != 0 && gc) {
        // The same typeface is loaded at the base size plus this view's offset: base 12 and offset
        // -2 give 10. Views with a zero offset keep their font, though their children are still
        // visited.
        font_ = gc->LoadFont(gc->FontName(font_), baseSize + fontSizeOffset_);
        float w = width_, h = height_;
        if (follow_ & FIT_WIDTH_TO_FONT)
            w = gc->TextWidthW(font_, value_.ToWideString()) + insets_[1] + insets_[0];
        if (follow_ & FIT_HEIGHT_TO_FONT)
            h = gc->LineHeight(font_) + insets_[2] + insets_[3];
        // Resizing only on a real change avoids needless layout of the children.
        if (w != width_ || h != height_)
            ResizeTo(w, h);
    }
    if (children_)
        for (View* child : *children_)
            child->FitToFont(baseSize);
}

void View::SetValue(const Value& value) { value_.Assign(value); }
Value View::GetValue() { return value_; }
bool View::KeyDown(int32_t, int32_t) { return false; }
bool View::KeyUp(int32_t, int32_t) { return false; }
bool View::MouseDown(float, float, int32_t) { return false; }
bool View::MouseUp(float, float, int32_t) { return false; }

bool View::MouseMoved(float x, float y, int32_t moveState)
{
    // Reports the move as handled even without a tooltip. Move states 0 and 1 show the tooltip,
    // and higher ones hide it.
    Viewport* vp = HasTooltip() ? GetViewport() : nullptr;
    if (vp) {
        if (moveState < 2)
            vp->ShowTooltip(this, x, y);
        else
            vp->HideTooltip();
    }
    return true;
}

bool View::MouseDragged(float x, float y, int32_t, bool dragStart)
{
    if (!moveOnDrag_)
        return false;
    // The anchor is kept in root coordinates because the view's own move with it while it is
    // dragged. From 100 to 107 moves the view by 7, and 107 is the anchor for the next step.
    ConvertToRoot(&x, &y);
    if (!dragStart)
        MoveBy(x - dragAnchorX_, y - dragAnchorY_);
    dragAnchorX_ = x;
    dragAnchorY_ = y;
    return true;
}

bool View::MouseWheel(float, float, int32_t) { return false; }

bool View::MakeFocus(bool focus)
{
    Viewport* vp = GetViewport();
    if (!vp)
        return false;
    // The previous holder gives up the focus first, so the hook hears false before true. This
    // happens even if the view then turns out not to accept the focus.
    if (focus && !focused_ && g_focused && g_focused != this && g_focused->focused_)
        g_focused->MakeFocus(false);
    if (!acceptsFocus_)
        return false;
    // The hook is called on a real change and not when the focus is set again.
    bool changed = focused_ != focus;
    focused_ = focus;
    if (focus)
        g_focused = this;
    else if (g_focused == this)
        g_focused = nullptr;
    if (changed && vp->FocusHook())
        vp->FocusHook()(focus);
    return true;
}

void View::Show()
{
    // The old visibility is tested before it is overwritten, so showing a visible view posts
    // nothing. The children are all shown too, including any hidden one by one before.
    if (Loop() && !visible_)
        post(this, W_SHOW);
    visible_ = true;
    if (children_)
        for (View* child : *children_)
            child->Show();
}

void View::Hide()
{
    if (children_)
        for (View* child : *children_)
            child->Hide();
    // Focus is dropped here because a hidden view must not keep receiving keys as the focused one.
    if (focused_)
        MakeFocus(false);
    if (Loop() && visible_)
        post(this, W_HIDE);
    visible_ = false;
}

void View::GetPreferredSize(float* width, float* height)
{
    *width = preferredWidth_;
    *height = preferredHeight_;
}

void View::SetPreferredSize(float width, float height)
{
    preferredWidth_ = width;
    preferredHeight_ = height;
}

void View::GetMinSize(float* width, float* height)
{
    *width = minWidth_;
    *height = minHeight_;
}

void View::SetMinSize(float width, float height)
{
    minWidth_ = width;
    minHeight_ = height;
}

void View::GetMaxSize(float* width, float* height)
{
    *width = maxWidth_;
    *height = maxHeight_;
}

void View::SetMaxSize(float width, float height)
{
    maxWidth_ = width;
    maxHeight_ = height;
}

void View::ApplyDrawer(ViewDrawerFactory* factory, _xmlNode* element)
{
    if (factory)
        SetDrawer(factory->MakeDrawer(this, element));
}

void View::Attached()
{
    focused_ = false;
    // The parent joins the loop before its children do, since each child takes its loop from its
    // parent.
    if (parent_ && parent_->Loop()) {
        parent_->Loop()->AddHandler(this);
        SetNextHandler(parent_);
    }
    if (children_)
        for (View* child : *children_)
            child->Attached();
}

void View::Detached()
{
    focused_ = false;
    // The focus is dropped directly, without MakeFocus, so the focus hook is not called for a
    // detached view.
    if (g_focused == this)
        g_focused = nullptr;
    viewport_ = nullptr;
    context_ = nullptr;
    if (MessageLoop* loop = Loop())
        loop->RemoveHandler(this);
    if (children_)
        for (View* child : *children_)
            child->Detached();
}

void View::Reserved() {}
void View::FrameResized(float, float) {}
void View::FrameMoved(float, float) {}

void View::Close()
{
    if (closing_)
        return;
    // Set at once so that a second Close, while the message is still waiting, does nothing.
    closing_ = true;
    if (parent_) {
        // A closing parent deletes its children itself, so no separate message is needed.
        if (parent_->closing_)
            return;
        Hide();
        Message m(W_CLOS);
        m.addPointer("ui/view", this);
        // The deletion is left to the parent's HandleMessage, so a view can close itself from its
        // own handler and still return from it.
        if (MessageLoop* loop = Loop())
            loop->PostMessage(m, parent_);
        return;
    }
    // A view without a parent is deleted on the spot, so it must have been created with new, and
    // the caller must not use it afterwards.
    delete this;
}

// --- ImageView -----------------------------------------------------------------------------

ImageView::ImageView() { SetTextColor(0, 0, 0, 0); }

void ImageView::Draw()
{
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    // Zero alpha, which the constructor sets, means no tint, and white leaves the image's colours
    // as they are. Any other text colour tints the image.
    if (text_[3] == 0)
        gc->SetColor(1, 1, 1, 1);
    else
        gc->SetColor(text_[0], text_[1], text_[2], text_[3]);
    gc->EnableTexturing();
    gc->DrawImage(image_, 0, 0, width_, height_);
}

} // namespace Trel
