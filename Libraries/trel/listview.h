#pragma once
// A vertical list of row views stacked from the top down inside one container child; a click
// selects a row (the value) and posts "SLCT", a second click on it within 250 ms "DSLT".
// Main thread only.
#include "trel/view.h"

#include <vector>

namespace Trel {

class ListView : public View {
public:
    ListView();
    ~ListView() override;
    void ScrollTo(float x, float y) override;
    void ScrollBy(float dx, float dy) override;
    bool MouseDown(float x, float y, int32_t button) override;
    bool MouseWheel(float x, float y, int32_t direction) override;

    // Takes the row; `data` gets one more reference.
    void AddRow(View* row, Referenced* data, bool selectable);
    // Destroys the row; the selection stays on its row (one lower when a row above goes, -1
    // when it goes itself).
    void RemoveRow(int index);
    void ClearRows();
    void ScrollToRow(int index);
    int CountRows() const { return int(rows_.size()); }
    View* RowView(int index) const;
    Referenced* RowData(int index) const;
    bool IsSelectable(int index) const;
    int SelectedIndex();
    View* SelectedRowView();
    View* RowsContainer() const { return container_; }

private:
    struct Row {
        View* view;
        ref_ptr<Referenced> data;
        bool selectable;
    };
    View* container_ = nullptr;
    std::vector<Row> rows_;
    int lastClicked_ = -1;
    uint32_t lastClickTime_ = 0;
};

} // namespace Trel
