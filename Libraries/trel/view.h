#pragma once
// The view tree: a view is a rectangle in its parent (position = lower-left corner, y up, in
// float pixels), owning its children, which draw on top of it in list order (kept sorted by
// layer). A view is a message handler: attached to the root viewport's loop it receives the
// input messages the viewport posts and turns them into its event operations; what it does
// not handle goes on to its parent.
//
// The 47 virtual operations below keep their order; every view class adds its own after them.
// Main thread only.
#include "trel/graphics.h"
#include "trel/message.h"
#include "trel/messageloop.h"
#include "trel/referenced.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct _xmlNode;

namespace Trel {

class View;
class Viewport;

// Draws a view in place of its default drawing while active. Owned by the view.
class ViewDrawer {
public:
    virtual ~ViewDrawer() = default;
    virtual void Draw(View* view, GraphicsContext* context) = 0;
    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }

protected:
    bool active_ = true;
};

// A named object of a view that must learn when the view goes (a script element kept alive
// by a queued message must not follow its view afterwards).
class ViewBound {
public:
    virtual ~ViewBound() = default;
    // Called from the view's destructor, before the view releases its named objects.
    virtual void ViewDestroyed(View* view) = 0;
};

class ViewDrawerFactory {
public:
    virtual ~ViewDrawerFactory() = default;
    // A new drawer for the view made from the markup element, or null.
    virtual ViewDrawer* MakeDrawer(View* view, _xmlNode* element) = 0;
};

enum ViewFollow : uint32_t {
    FOLLOW_LEFT = 1,
    FOLLOW_RIGHT = 2,
    FOLLOW_TOP = 4,
    FOLLOW_BOTTOM = 8,
    FIT_HEIGHT_TO_FONT = 64,
    FIT_WIDTH_TO_FONT = 128,
};

class View : public MessageHandler {
public:
    View();
    // Gives up the focus, deletes the children (owned), the drawer and the properties.
    ~View() override;

    // slot 1..46
    void HandleMessage(Message* message, void* data) override;
    virtual void Draw();
    virtual void Render();
    virtual void RenderChildren();
    virtual void ComputeClip();
    // 0, or -1 when the view is null, already has a parent, or is a viewport.
    virtual int AddChild(View* view);
    // 0, or -1 when not a child; the child is not deleted.
    virtual int RemoveChild(View* view);
    // 0; -1 when the child (or `before`) is not a child of this view; -2 when not listed.
    virtual int ReorderChild(View* child, View* before);
    virtual bool IsAncestorOf(const View* view) const;
    virtual View* FindView(const char* name);
    // (x, y) in this view's coordinates.
    virtual View* ViewAt(float x, float y, bool windows);
    virtual bool ViewsAt(float x, float y, std::vector<View*>& list, bool windows);
    virtual View* FindSibling(const char* name);
    // 16 widens, 32 heightens for the viewport's aspect; nothing for a zero-sized viewport.
    virtual void ResizeToAspect(int mode);
    virtual void ResizeTo(float width, float height);
    virtual void ResizeBy(float dw, float dh);
    virtual void MoveTo(float x, float y);
    virtual void MoveBy(float dx, float dy);
    virtual void ScrollTo(float x, float y);
    virtual void ScrollBy(float dx, float dy);
    virtual void FitToFont(int baseSize);
    virtual void SetValue(const Value& value);
    virtual Value GetValue();
    virtual bool KeyDown(int32_t key, int32_t character);
    virtual bool KeyUp(int32_t key, int32_t character);
    virtual bool MouseDown(float x, float y, int32_t button);
    virtual bool MouseUp(float x, float y, int32_t button);
    virtual bool MouseMoved(float x, float y, int32_t moveState);
    virtual bool MouseDragged(float x, float y, int32_t button, bool dragStart);
    virtual bool MouseWheel(float x, float y, int32_t direction);
    virtual bool MakeFocus(bool focus);
    virtual void Show();
    virtual void Hide();
    virtual void GetPreferredSize(float* width, float* height);
    virtual void SetPreferredSize(float width, float height);
    virtual void GetMinSize(float* width, float* height);
    virtual void SetMinSize(float width, float height);
    virtual void GetMaxSize(float* width, float* height);
    virtual void SetMaxSize(float width, float height);
    virtual void ApplyDrawer(ViewDrawerFactory* factory, _xmlNode* element);
    virtual void Attached();
    virtual void Detached();
    virtual void Reserved();
    virtual void FrameResized(float width, float height);
    virtual void FrameMoved(float x, float y);
    virtual void Close();

    // Tree and lookup.
    View* Parent() const { return parent_; }
    View* ChildAt(int index) const;
    int CountChildren() const { return children_ ? int(children_->size()) : 0; }
    // Null when the view never had children.
    const std::vector<View*>* Children() const { return children_.get(); }
    Viewport* GetViewport();
    GraphicsContext* GetGraphicsContext();
    View* FindWindow();
    bool HasModalDescendant(const char* excluded, bool visibleOnly);
    void ConvertFromRoot(float* x, float* y) const;
    void ConvertToRoot(float* x, float* y) const;
    // (x, y) in the parent's coordinates; left and bottom edges inside, right and top outside.
    bool ContainsPoint(float x, float y) const;
    void SortChildren();
    void FocusNext();
    // The focused view while it is still visible and focused.
    static View* FocusedView();

    // Frame and state.
    // Stores position and size as given, without the move and resize operations.
    void SetFrameDirect(float x, float y, float width, float height)
    {
        x_ = x;
        y_ = y;
        width_ = width;
        height_ = height;
    }
    float X() const { return x_; }
    float Y() const { return y_; }
    float Width() const { return width_; }
    float Height() const { return height_; }
    bool IsVisible() const { return visible_; }
    bool IsFocused() const { return focused_; }
    bool IsClosing() const { return closing_; }
    void GetClip(float* l, float* b, float* r, float* t) const;
    void GetScroll(float* x, float* y) const;
    void SetWindow(bool window) { window_ = window; }
    bool IsWindow() const { return window_; }
    void SetModal(bool modal) { modal_ = modal; }
    bool IsModal() const { return modal_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    void SetMoveOnDrag(bool move) { moveOnDrag_ = move; }
    void SetAcceptsFocus(bool accepts) { acceptsFocus_ = accepts; }
    bool AcceptsFocus() const { return acceptsFocus_; }
    void SetAcceptsMouseClicks(bool accepts) { acceptsMouseClicks_ = accepts; }
    bool AcceptsMouseClicks() const { return acceptsMouseClicks_; }
    // Re-sorts the parent's children.
    void SetLayer(int32_t layer);
    int32_t Layer() const { return layer_; }
    void SetFollowFlags(uint32_t flags) { follow_ = flags; }
    uint32_t FollowFlags() const { return follow_; }
    void SetFont(int32_t font, int32_t sizeOffset)
    {
        font_ = font;
        fontSizeOffset_ = sizeOffset;
    }
    int32_t GetFont() const { return font_; }
    // right, left, top, bottom
    void SetInsets(float right, float left, float top, float bottom);
    void GetInsets(float* right, float* left, float* top, float* bottom) const
    {
        *right = insets_[0];
        *left = insets_[1];
        *top = insets_[2];
        *bottom = insets_[3];
    }
    void SetContentSize(float width, float height)
    {
        contentWidth_ = width;
        contentHeight_ = height;
    }
    float ContentWidth() const { return contentWidth_; }
    float ContentHeight() const { return contentHeight_; }

    // Appearance.
    void SetBackgroundColor(float r, float g, float b, float a);
    void GetBackgroundColor(float* r, float* g, float* b, float* a) const;
    void SetBackgroundAlpha(float a) { background_[3] = a; }
    void SetBorderColor(float r, float g, float b, float a);
    void GetBorderColor(float* r, float* g, float* b, float* a) const;
    void SetTextColor(float r, float g, float b, float a);
    void GetTextColor(float* r, float* g, float* b, float* a) const;
    void SetTransparencyGroup(int32_t group) { transparencyGroup_ = group; }
    int32_t GetTransparencyGroup() const { return transparencyGroup_; }
    // Takes ownership; the previous drawer is deleted unless it is the same object.
    void SetDrawer(ViewDrawer* drawer);
    ViewDrawer* Drawer() const { return drawer_.get(); }
    bool DrawerActive() const { return drawer_ && drawer_->Active(); }
    void SetDesignSize(float width, float height)
    {
        designWidth_ = width;
        designHeight_ = height;
    }
    void GetDesignSize(float* width, float* height) const
    {
        *width = designWidth_;
        *height = designHeight_;
    }
    // Passes the property to the view's style drawer (none: nothing); recursive: to every
    // descendant's too.
    void SetStyleProperty(const char* name, const char* value, bool recursive);

    // Layout of the markup builder: flags (LAYOUT_*), scales and aspect factors, and the
    // horizontal offset of a centred or right-aligned page on a triple-wide screen.
    void SetLayoutFactors(float hScale, float vScale, float hAspect, float vAspect);
    void GetLayoutFactors(float* hScale, float* vScale, float* hAspect, float* vAspect) const;
    void SetLayoutFlags(uint32_t flags) { layoutFlags_ = flags; }
    uint32_t LayoutFlags() const { return layoutFlags_; }
    void SetHorizontalOffset(float offset) { horizontalOffset_ = offset; }
    float HorizontalOffset() const { return horizontalOffset_; }
    // Axis 1 width, 2 height, 3 x (plus the horizontal offset), 4 y; other axes unchanged.
    float ScaleValue(int axis, float value) const;
    // The inverse of ScaleValue; a zero factor gives the value unchanged.
    float NormValue(int axis, float value) const;

    // Shadows of a child drawn by its style drawer, in this view's coordinates; nothing unless
    // the child's drawer is an active style drawer.
    void DrawShadeShadow(View* child);
    void DrawPointShadow(View* child);

    // Texts and objects.
    // A literal backslash-n becomes a line break.
    void SetTooltip(const char16_t* text);
    bool HasTooltip() const { return !tooltip_.empty(); }
    const char16_t* TooltipText() const { return tooltip_.c_str(); }
    void SetTooltipDelay(int32_t ms) { tooltipDelay_ = ms; }
    int32_t TooltipDelay() const { return tooltipDelay_; }
    void SetTooltipMarkup(const char* path) { tooltipMarkup_ = path ? path : ""; }
    const char* TooltipMarkup() const { return tooltipMarkup_.c_str(); }
    void SetFilePath(const char* path);
    const char* FindFilePath() const;
    Message* Properties();
    // Holds one reference; releases what was stored under the name before.
    void SetNamed(const char* name, Referenced* object);
    Referenced* LookupNamed(const char* name) const;
    void RestoreValues(const Message& message);
    // Every named control of the subtree with a value of some kind: replace-or-add (name, value).
    void SaveValues(Message* message);

protected:
    friend class Viewport;

    Value value_;
    int32_t transparencyGroup_ = 0;
    float layoutFactors_[4] = {0, 0, 0, 0};
    float x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    float designWidth_ = 0, designHeight_ = 0;
    float scrollX_ = 0, scrollY_ = 0;
    View* parent_ = nullptr;
    float preferredWidth_ = 0, preferredHeight_ = 0;
    float minWidth_ = 0, minHeight_ = 0;
    float maxWidth_ = 10000, maxHeight_ = 10000;
    bool visible_ = false;
    bool window_ = false;
    bool modal_ = false;
    bool enabled_ = true;
    bool focused_ = false;
    bool moveOnDrag_ = false;
    bool acceptsFocus_ = false;
    float dragAnchorX_ = 0, dragAnchorY_ = 0;
    int32_t font_ = 0;
    int32_t fontSizeOffset_ = 0;
    float clip_[4] = {-10000, -10000, 10000, 10000};
    uint32_t follow_ = 0;
    uint32_t layoutFlags_ = 3;
    float horizontalOffset_ = 0;
    float insets_[4] = {0, 0, 0, 0}; // right, left, top, bottom
    bool acceptsMouseClicks_ = true;
    int32_t layer_ = 0;
    bool closing_ = false;
    std::unique_ptr<ViewDrawer> drawer_;
    float contentWidth_ = 0, contentHeight_ = 0;
    int32_t tooltipDelay_ = 0;
    std::u16string tooltip_;
    std::string tooltipMarkup_;
    std::unique_ptr<std::string> filePath_;
    Viewport* viewport_ = nullptr;
    GraphicsContext* context_ = nullptr;
    std::unique_ptr<std::vector<View*>> children_;
    std::unique_ptr<std::map<std::string, ref_ptr<Referenced>>> named_;
    std::unique_ptr<Message> properties_;
    float background_[4] = {0, 0, 0, 0};
    float border_[4] = {0, 0, 0, 0};
    float text_[4] = {0, 0, 0, 1};

private:
    void collectFocusable(std::vector<View*>& out);
};

enum LayoutFlag : uint32_t {
    LAYOUT_VSCALE = 1,
    LAYOUT_HSCALE = 2,
    LAYOUT_VASPECT = 4,
    LAYOUT_HASPECT = 8,
    LAYOUT_ALIGN_LEFT = 16,
    LAYOUT_ALIGN_CENTER = 32,
    LAYOUT_ALIGN_RIGHT = 64,
};

// value x the factor the flags pick for the axis (see View::ScaleValue), and the inverse.
float ScaleByFlags(int axis, float value, uint32_t flags, float scale, float aspect);
float NormByFlags(int axis, float value, uint32_t flags, float scale, float aspect);

// Script hooks of views. The factory makes the script element of a view of a registered
// class, with the page's document element (null: the new element is the document); a later
// registration of a name replaces the earlier one.
using ScriptClassFactory = Referenced* (*)(const char* className, View* view, Referenced* document);
void RegisterScriptClass(const char* className, ScriptClassFactory factory);
// Null when the name is not registered.
Referenced* CreateScriptClass(const char* className, View* view, Referenced* document);
using ScriptImageLookup = ImageRef* (*)(ImageRef* out, const char* name, int extra);
void SetScriptImageLookup(ScriptImageLookup lookup);
ScriptImageLookup GetScriptImageLookup();
// Creates the subtree's script elements and runs its scripts; the script-element layer
// installs the runner (until then nothing runs).
using ViewScriptLoader = void (*)(View* view, const char* fileName);
void SetViewScriptLoader(ViewScriptLoader loader);
void LoadViewScripts(View* view);

// Draws an image reference over the whole view, tinted by the text colour (untinted while its
// alpha is 0).
class ImageView : public View {
public:
    ImageView();
    ~ImageView() override = default;
    void Draw() override;
    ImageRef& Image() { return image_; }

private:
    ImageRef image_;
};

} // namespace Trel
