#pragma once
// The aircraft-warning grid: one record for the run holding the server's reported air activity
// per 16000-unit cell of a 100 x 60 grid over the theatre, the range the map showed last and the
// request cycle that asks the cell host for 16 x 16 blocks around it; and the "aws" map layer
// that fills, lines and labels the cells in view. Main thread only.
#include "map/mapview.h"

#include <cstdint>
#include <map>
#include <string>

struct AwsCell {
    uint32_t index = 0;
    int32_t level = 0;
    int32_t expiry = 0; // game clock ms; 0 never reported
};

// One answered row: when valid, levels of the cells from (column, row) eastwards.
struct AwsRowRecord {
    bool valid = false;
    int32_t row = 0;
    int32_t column = 0;
    uint8_t levels[16] = {};
};

class MapAwsData {
public:
    // Rows, columns, cell size, cell index; the grid origin in supercells.
    int32_t Rows() const { return rows; }
    int32_t Columns() const { return columns; }
    int32_t CellSize() const { return cellSize; }
    uint32_t Index(int32_t column, int32_t row) const { return uint32_t(column + row * columns); }
    float OriginX() const { return float(originX / 12800.0); }
    float OriginY() const { return float(originY / 12800.0); }

    // A supercell position's cell: 0 west (south) of the grid, the column (row) count past it.
    void CellOf(float sx, float sy, int32_t* column, int32_t* row) const;
    // The entry of an index, made when absent; null for indexes past the grid.
    AwsCell* GetCell(uint32_t index);
    // The range in view (supercell corners): the cells around it go into `visible`. True.
    bool UpdateVisibleCells(std::map<uint32_t, AwsCell*>& visible, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1);
    // Once a frame: asks for the block around the range when a layer showed it lately.
    void RequestTick();
    // A row of the answer; cells outside the grid are not written.
    void ApplyRow(const AwsRowRecord& row);
    void ClearPending() { pending = 0; }
    // Tests and fuzzing: the state of a new run.
    void Reset();

    std::map<uint32_t, AwsCell> cells;
    int32_t cellSize = 16000;
    int32_t rows = 60, columns = 100;
    uint32_t firstColumn = 0, endColumn = 0, firstRow = 0, endRow = 0;
    uint32_t firstRowCopy = 0;
    int32_t nextRequest = 60000;
    int32_t interval = 30000;
    int32_t lastLayerUpdate = 0;
    uint8_t rangeChanged = 1;
    uint8_t pending = 0;
    double originX = -336000.0, originY = 2688000.0;
    double extentX = 1600000.0, extentY = 960000.0;

    // When the pending request went out: an answer that never comes expires after two intervals.
    int32_t pendingSince = 0;
    // The block of the last request (the sent fields) and the number sent.
    uint16_t requestRow = 0, requestColumn = 0;
    uint8_t requestChanged = 0;
    int requestsSent = 0;

private:
    int32_t lastRange_[4] = {0, 0, 0, 0};
};

MapAwsData& mapGetAwsData();
// The first request's time from the VY7_AWS_FIRST_REQUEST_MS text (ms into the run, 0 up to
// otherwise); otherwise when the text is absent or refused.
int32_t mapAwsFirstRequestFrom(const char* text, int32_t otherwise);

// The map's "aws" layer: disabled unless its markup enables it.
class AWSLayer : public SuperCellMapView::Renderer {
public:
    AWSLayer();
    ~AWSLayer() override;
    void Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    SuperCell* CreateSuperCell(int32_t, int32_t) override { return nullptr; }

    // "AA" for column 0, "BB" for 27, "ZZ" for 675.
    static std::string ColumnLabel(int32_t column);
    // Rows count down from the top: of `rows` rows, row 0 is `rows`.
    static std::string RowLabel(int32_t rows, int32_t row);
    // "app.awsalpha" x 0.575 + 0.025.
    static float FillAlpha();
    // The fill colour of a level; false for levels not drawn.
    static bool LevelColour(int32_t level, float rgb[3]);

    MapAwsData* data;
    std::map<uint32_t, AwsCell*> visible;
    int32_t nextRefresh = 0;
    int32_t refreshPeriod = 1000;
};
