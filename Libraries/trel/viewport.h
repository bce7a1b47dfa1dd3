#pragma once
// The root of a view tree: owns the tree's graphics context and turns the host's window input
// (root coordinates, lower-left origin, y up; keys in the SDL 1.2 numbering) into messages
// posted to the views under the pointer, the pressed view and the focused view.
//
// The host attaches the viewport to its message loop (MessageLoop::AddHandler); input that
// arrives while it is detached posts nothing. Views referred to by the pressed, dragged,
// hover, popup and tooltip state are forgotten as they leave the tree, so a later view at a
// reused address is never taken for them. Main thread only.
#include "trel/view.h"

#include <vector>

namespace Trel {

// Four corners; for a rectangle lower-left, lower-right, upper-right, upper-left.
struct Quad {
    Point corner[4];
    void Set(float x, float y, float width, float height);
    void SetCorners(float x1, float y1, float x2, float y2);
    // One GL quad, unrounded; each vertex gets the same corner of `texture` when given.
    void Draw(const Quad* texture) const;
};

enum KeyCode : int32_t {
    KEY_INSERT = 277,
    KEY_RSHIFT = 303,
    KEY_LSHIFT = 304,
    KEY_RCTRL = 305,
    KEY_LCTRL = 306,
    KEY_RALT = 307,
    KEY_LALT = 308,
};

enum Modifier : uint32_t { MOD_SHIFT = 1, MOD_CONTROL = 2, MOD_ALT = 4 };

class Viewport : public View {
public:
    // Takes ownership of `context` (may be null in tests that don't draw). Visible at once.
    Viewport(GraphicsContext* context, float x, float y, float width, float height);
    ~Viewport() override;

    void Draw() override;

    // Window input; each answers whether the interface took the event. Named apart from the
    // views' event operations of the same shape, which the viewport keeps as a view.
    bool InputMouseDown(float x, float y, int32_t button);
    bool InputMouseUp(float x, float y, int32_t button);
    bool InputMouseMoved(float x, float y);
    bool InputMouseDragged(float x, float y, int32_t button);
    bool InputMouseWheel(float x, float y, int32_t direction);
    bool InputKeyDown(int32_t key, int32_t character);
    bool InputKeyUp(int32_t key, int32_t character);

    // Removes the current popup from its owner (not deleted) and adds the new one; (null,
    // null) closes the popup.
    void SetPopup(View* owner, View* popup);
    View* Popup() const { return popup_; }
    // The context's SetFont; on success the whole tree fits to the size.
    bool SetFont(const char* name, int size);
    bool SetFontSize(int size);
    // (x, y) in the view's coordinates. The tooltip view is the viewport's descendant named by
    // the view's tooltip markup path (or the viewport's), else that file loaded and added
    // here; only a text view is used.
    void ShowTooltip(View* view, float x, float y);
    void HideTooltip();
    void SetTooltipsEnabled(bool enabled) { tooltipsEnabled_ = enabled; }
    bool TooltipsEnabled() const { return tooltipsEnabled_; }
    View* TooltipView() const { return tooltipView_; }
    uint32_t TooltipShowTime() const { return tooltipShowTime_; }
    // Forgets the dragged view, so the next drag message starts a new drag.
    void EndDrag() { dragged_ = nullptr; }
    void SetFocusHook(void (*hook)(bool focusGained)) { focusHook_ = hook; }
    void (*FocusHook() const)(bool) { return focusHook_; }
    void FocusNext();

    View* PressedView() const { return pressed_; }
    View* DraggedView() const { return dragged_; }
    const std::vector<View*>& HoverList() const { return hover_; }
    uint32_t Modifiers() const { return modifiers_; }

    // Called as `subtree` leaves the tree: drops every reference to it and its descendants.
    void Forget(View* subtree);

private:
    bool post(const Message& message, View* target);
    bool inTree(View* view) const { return view && (view == this || IsAncestorOf(view)); }

    std::unique_ptr<GraphicsContext> ownedContext_;
    View* pressed_ = nullptr;
    View* dragged_ = nullptr;
    View* popup_ = nullptr;
    View* popupOwner_ = nullptr;
    uint32_t tooltipShowTime_ = 0;
    View* tooltipView_ = nullptr;
    bool tooltipsEnabled_ = true;
    std::vector<View*> hover_;
    uint32_t modifiers_ = 0;
    void (*focusHook_)(bool) = nullptr;
};

} // namespace Trel
