// The list view: row views in one container child, selection and (double) clicks.
#include "trel/listview.h"

#include <algorithm>

namespace Trel {

// Stacks row views, scrolls them and turns clicks into a selection held as the view's value, an
// index or -1. Y grows upwards, so row 0 ends at the list's height and later rows sit at smaller
// y. The rows_ entries run parallel to the container's children, and adding or removing a row must
// change both. Scrolling moves the row views themselves, so clicks are tested against their
// current positions.
ListView::ListView()
{
    value_ = Value(int32_t(-1));
    acceptsFocus_ = false;
}

ListView::~ListView() { rows_.clear(); }

void ListView::AddRow(View* row, Referenced* data, bool selectable)
{
    if (!row)
        return;
    if (!container_) {
        container_ = new View();
        container_->ResizeTo(width_, height_);
        container_->SetFollowFlags(FOLLOW_LEFT | FOLLOW_RIGHT | FOLLOW_TOP | FOLLOW_BOTTOM);
        AddChild(container_);
        container_->Show();
    }
    row->SetFollowFlags(FOLLOW_LEFT | FOLLOW_RIGHT | FOLLOW_TOP);
    // Each row hangs under the previous one: in a list 100 high, rows of 20 land at y 80, 60 and
    // 40. Using the last row's current position keeps this right in a scrolled list.
    const float top = rows_.empty() ? height_ : rows_.back().view->Y();
    row->MoveTo(0, top - row->Height());
    rows_.push_back(Row{row, data, selectable});
    container_->AddChild(row);
    row->Show();
    contentHeight_ += row->Height();
}

void ListView::RemoveRow(int index)
{
    if (index < 0 || index >= int(rows_.size()))
        return;
    View* row = rows_[size_t(index)].view;
    // Read before the row is deleted; the rows below move up by this amount to close the gap.
    const float h = row->Height();
    contentHeight_ -= h;
    container_->RemoveChild(row);
    delete row;
    rows_.erase(rows_.begin() + index);
    for (size_t i = size_t(index); i < rows_.size(); ++i)
        rows_[i].view->MoveBy(0, h);
    // The selection stays on its row.
    const int selected = SelectedIndex();
    if (selected == index)
        value_ = Value(int32_t(-1));
    else if (selected > index)
        value_ = Value(int32_t(selected - 1));
    // The click memory follows its row like the selection, so a click on the row that inherits a
    // removed index is not taken for a second click.
    if (lastClicked_ == index)
        lastClicked_ = -1;
    else if (lastClicked_ > index)
        --lastClicked_;
}

void ListView::ClearRows()
{
    ScrollTo(0, 0);
    SetValue(Value(int32_t(-1)));
    lastClicked_ = -1;
    lastClickTime_ = 0;
    for (Row& r : rows_) {
        container_->RemoveChild(r.view);
        delete r.view;
    }
    rows_.clear();
    contentHeight_ = 0;
}

void ListView::ScrollToRow(int index)
{
    if (!container_)
        return;
    const int n = container_->CountChildren();
    // Any index outside the children means the last one: with 5 rows, both -1 and 9 become 4.
    if (index < 0 || index >= n)
        index = n - 1;
    if (View* v = container_->ChildAt(index))
        ScrollTo(scrollX_, v->Y());
}

View* ListView::RowView(int index) const
{
    return index >= 0 && index < int(rows_.size()) ? rows_[size_t(index)].view : nullptr;
}

Referenced* ListView::RowData(int index) const
{
    return index >= 0 && index < int(rows_.size()) ? rows_[size_t(index)].data.get() : nullptr;
}

bool ListView::IsSelectable(int index) const
{
    return index >= 0 && index < int(rows_.size()) && rows_[size_t(index)].selectable;
}

int ListView::SelectedIndex() { return int(GetValue().AsLong()); }

View* ListView::SelectedRowView() { return RowView(SelectedIndex()); }

// Turned into a distance so that every scroll passes through ScrollBy, which moves the rows.
void ListView::ScrollTo(float x, float y) { ScrollBy(x - scrollX_, y - scrollY_); }

void ListView::ScrollBy(float dx, float dy)
{
    if (container_ && container_->Children()) {
        // A copy, so the loop does not depend on the child list staying unchanged during the
        // moves.
        const std::vector<View*> rows = *container_->Children();
        for (View* v : rows)
            v->MoveBy(dx, dy);
    }
    View::ScrollBy(dx, dy);
}

bool ListView::MouseDown(float, float y, int32_t)
{
    int index = -1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const View* v = rows_[i].view;
        // The lower edge belongs to the row and the upper edge to the row above, so touching rows
        // never both match. Rows that are not selectable are passed over and leave the selection
        // as it is.
        if (rows_[i].selectable && v->Y() <= y && y < v->Y() + v->Height()) {
            index = int(i);
            break;
        }
    }
    if (index < 0)
        return true;
    // Set before the message is posted, so its receiver already finds the new selection.
    SetValue(Value(int32_t(index)));
    const uint32_t now = Loop() ? Loop()->CurrentTime() : 0;
    const bool again = index == lastClicked_ && now - lastClickTime_ < 250;
    if (MessageLoop* loop = Loop())
        loop->PostMessage(Message(TypeCode(again ? "DSLT" : "SLCT")), this);
    lastClickTime_ = now;
    lastClicked_ = index;
    return true;
}

bool ListView::MouseWheel(float, float, int32_t direction)
{
    const float step = rows_.empty() ? 10 : rows_[0].view->Height();
    const float limit = std::max(0.0f, contentHeight_ - height_);
    // A positive direction scrolls back towards the first row. With content 300, height 100, a
    // step of 20 and scroll 190, direction -1 asks for 210 and is held at 200.
    float target = std::max(0.0f, scrollY_ - float(direction) * step);
    if (target > limit)
        target = limit;
    ScrollTo(scrollX_, target);
    return true;
}

} // namespace Trel
