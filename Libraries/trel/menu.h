/*
 * Two separate designs live here. In the drop-down, a Menu owns its MenuItem entries, while Menu
 * and PopupMenuButton refer to each other through raw pointers, and the button, being a Control,
 * carries the choice as an index. ContextMenu and CtxMenu each form a tree of their own class,
 * where a node points up through parentMenu_ and down through submenus_. ContextMenu also stores
 * root_ and a deadline with a pending flag; CtxMenu stores a hover time and a direction mask, and
 * lays out the whole cascade from its top menu.
 */
#pragma once
// Menus: the drop-down list of a popup button, and the two cascading context menus
// (ContextMenu: opens and closes 300 ms after hovering; CtxMenu: lays its columns out inside
// the viewport and closes 500 ms after the pointer left). Main thread only.
#include "trel/control.h"

#include <memory>
#include <string>
#include <vector>

namespace Trel {

class Menu;
class PopupMenuButton;

class MenuItem : public Invoker {
public:
    MenuItem() = default;
    virtual void Draw();
    virtual void Measure(float* width, float* height);
    // The text is copied, and null becomes an empty label because a u16string can't be built from
    // a null pointer. Only the string changes here; nothing is measured or redrawn by this call.
    void SetLabel(const char16_t* label) { label_ = label ? label : u""; }
    // Each byte becomes one wide character.
    void SetLabelBytes(const char* label);
    const std::u16string& Label() const { return label_; }
    Menu* GetMenu() const { return menu_; }
    bool IsHighlighted() const { return highlighted_; }

private:
    // menu_ and highlighted_ have no setter, so outside this class only Menu can change them.
    friend class Menu;
    Menu* menu_ = nullptr;
    int32_t font_ = 0;
    bool highlighted_ = false;
    std::u16string label_;
};

class Menu : public View {
public:
    Menu();
    ~Menu() override;
    void Draw() override;
    bool MouseDown(float x, float y, int32_t button) override;
    bool MouseUp(float x, float y, int32_t button) override;
    bool MouseMoved(float x, float y, int32_t moveState) override;
    void GetPreferredSize(float* width, float* height) override;
    void GetMinSize(float* width, float* height) override { GetPreferredSize(width, height); }

    // Takes the item; -1 when it already belongs to a menu.
    int AddItem(MenuItem* item);
    MenuItem* ItemAt(int index) const;
    int CountItems() const { return int(items_.size()); }
    int ItemAtY(float y);
    void Highlight(int index);
    int Highlighted() const { return highlighted_; }
    void Open(float x, float y, int index, PopupMenuButton* button);
    PopupMenuButton* Button() const { return button_; }
    void SetButton(PopupMenuButton* button) { button_ = button; }

private:
    // The unique_ptrs delete the items with the menu. An item must therefore come from new, and a
    // pointer got from ItemAt() must neither be deleted by the caller nor used after the menu is
    // gone.
    std::vector<std::unique_ptr<MenuItem>> items_;
    PopupMenuButton* button_ = nullptr;
    // Starts at -1, which is below every valid index, so test for it before using the value to
    // index items_.
    int highlighted_ = -1;
};

// The value is the chosen entry's index.
class PopupMenuButton : public Control {
    friend class Menu;

public:
    PopupMenuButton();
    // Closes an open popup of its menu first.
    ~PopupMenuButton() override;
    void Draw() override;
    bool MouseDown(float x, float y, int32_t button) override;
    bool MouseUp(float x, float y, int32_t button) override;
    void GetPreferredSize(float* width, float* height) override;
    void GetMinSize(float* width, float* height) override { GetPreferredSize(width, height); }
    Menu* GetMenu() const { return menu_; }

private:
    Menu* menu_;
};

class ContextMenu : public Caption {
public:
    ContextMenu();
    void Draw() override;
    int AddChild(View* view) override;
    void MoveTo(float x, float y) override;
    bool MouseUp(float x, float y, int32_t button) override;
    bool MouseMoved(float x, float y, int32_t moveState) override;
    void Show() override;

    void ShowChildren();
    void HideChildren();
    void SetPending(bool open);
    // Only stores the pair; no menu is moved by this call.
    void SetChildOffset(float x, float y)
    {
        childX_ = x;
        childY_ = y;
    }
    ContextMenu* Root() const { return root_; }
    ContextMenu* ParentMenu() const { return parentMenu_; }
    // Hands out the live list and not a copy, so a change to the list during a loop over it can
    // invalidate the loop's iterators.
    const std::vector<ContextMenu*>& Submenus() const { return submenus_; }
    bool ChildrenShown() const { return childrenShown_; }
    uint32_t Deadline() const { return deadline_; }

private:
    void layout(float x, float y);
    uint32_t now();
    ContextMenu* hitMenu(float rx, float ry);

    uint32_t deadline_ = 0;
    bool childrenShown_ = false, pendingOpen_ = false;
    ContextMenu* root_ = nullptr;
    ContextMenu* parentMenu_ = nullptr;
    std::vector<ContextMenu*> submenus_;
    float childX_ = 0, childY_ = 0;
    float posX_ = 0, posY_ = 0;
};

class CtxMenu : public Caption {
public:
    CtxMenu();
    void Draw() override;
    int AddChild(View* view) override;
    bool MouseUp(float x, float y, int32_t button) override;
    bool MouseMoved(float x, float y, int32_t moveState) override;
    void Show() override;
    void Hide() override;
    void Close() override;

    void SetChildOffset(float x, float y)
    {
        childX_ = x;
        childY_ = y;
    }
    // The values are single bits, so a horizontal and a vertical direction fit in one mask. The
    // starting value RIGHTWARD | UPWARD is 2 | 8 = 10; test it with & and not with ==.
    enum Direction : uint32_t { LEFTWARD = 1, RIGHTWARD = 2, DOWNWARD = 4, UPWARD = 8 };
    uint32_t GetDirection() const { return direction_; }
    CtxMenu* ParentMenu() const { return parentMenu_; }
    const std::vector<CtxMenu*>& Submenus() const { return submenus_; }
    // Lays the cascade out from the top menu's position.
    void LayoutCascade();

private:
    CtxMenu* root();
    void layoutColumn(float x, float y);
    void showChildren();
    void hideChildren();
    uint32_t now();

    CtxMenu* parentMenu_ = nullptr;
    std::vector<CtxMenu*> submenus_;
    float childX_ = 0, childY_ = 0;
    int32_t lastMove_ = 2;
    uint32_t hoverTime_ = 0;
    bool childrenShown_ = false, savedTooltips_ = true;
    uint32_t direction_ = RIGHTWARD | UPWARD;
};

} // namespace Trel
