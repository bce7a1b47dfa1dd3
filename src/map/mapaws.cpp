// The aircraft-warning grid: its record and request cycle, and the map layer that shows it.
#include "map/mapaws.h"
#include "map/map.h"

#include "core/dbg_setting.h"
#include "core/pref.h"
#include "net/chat.h"
#include "net/chatrec.h"
#include "net/vy7client.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Keeps one shared grid of air-activity levels, asks the server for fresh blocks of it and draws
// what is known. Render starts the flow: about once a second it passes the view's range to
// UpdateVisibleCells, which works out the cells around it and stamps the time. RequestTick reads
// that range and stamp and asks for the block at the middle. Answers return through ApplyRow,
// which writes levels with an expiry time, and Render fills cells whose expiry is still ahead.
// Positions come in supercells of 12800 units, while a grid cell is 16000 units wide.
constexpr float kAwsSuperCell = 12800.0f;

int32_t awsClock() { return mapClock(); }

// VY7_AWS_FIRST_REQUEST_MS: when the first request may go (ms into the run), for tests that would
// otherwise wait out the first minute.
int32_t firstRequestSetting(int32_t otherwise)
{
    return mapAwsFirstRequestFrom(getenv("VY7_AWS_FIRST_REQUEST_MS"), otherwise);
}

} // namespace

int32_t mapAwsFirstRequestFrom(const char* v, int32_t otherwise)
{
    if (!v || !*v)
        return otherwise;
    // The accepted range ends at otherwise, so the setting can bring the first request forward but
    // not delay it.
    const std::vector<double> n = dbgSettingNumberList(v, 0, otherwise, true, 1);
    if (n.empty()) {
        dbgSettingRefused("VY7_AWS_FIRST_REQUEST_MS", v, "a whole number of ms up to 60000");
        return otherwise;
    }
    return int32_t(n[0]);
}

namespace {

// Turns a supercell position into a cell number along one axis. Position 0 with origin -336000
// gives 336000 / 16000 = column 21. At or past the far edge the result is the count itself,
// 1600000 / 16000 = 100, which is not a valid cell, so callers clamp it or test for it.
int32_t awsCellOfAxis(float s, double origin, double extent, int32_t size)
{
    const double w = double(s * kAwsSuperCell);
    if (w < origin)
        return 0;
    if (w >= origin + extent)
        return int32_t(extent / size);
    return int32_t((w - origin) / size);
}

} // namespace

MapAwsData& mapGetAwsData()
{
    // The lambda runs once, on the first call, so the environment is read at that moment and not
    // again.
    static MapAwsData data = [] {
        MapAwsData first;
        first.nextRequest = firstRequestSetting(first.nextRequest);
        return first;
    }();
    return data;
}

// This empties the cells map as well, so pointers obtained from GetCell end here.
void MapAwsData::Reset() { *this = MapAwsData(); }

void MapAwsData::CellOf(float sx, float sy, int32_t* column, int32_t* row) const
{
    *column = awsCellOfAxis(sx, originX, extentX, cellSize);
    *row = awsCellOfAxis(sy, originY, extentY, cellSize);
}

AwsCell* MapAwsData::GetCell(uint32_t index)
{
    // A negative index cast to unsigned lands far above the 6000 default cells and is refused too.
    // std::map leaves its nodes in place on insertion, so a returned pointer stays good while more
    // cells are added.
    if (index >= uint32_t(rows * columns))
        return nullptr;
    auto it = cells.find(index);
    if (it == cells.end())
        it = cells.emplace(index, AwsCell{index, 0, 0}).first;
    return &it->second;
}

bool MapAwsData::UpdateVisibleCells(std::map<uint32_t, AwsCell*>& visible, int32_t sx0, int32_t sy0, int32_t sx1,
                                    int32_t sy1)
{
    const int32_t range[4] = {sx0, sy0, sx1, sy1};
    if (range[0] != lastRange_[0] || range[1] != lastRange_[1] || range[2] != lastRange_[2] || range[3] != lastRange_[3]) {
        for (int i = 0; i < 4; ++i)
            lastRange_[i] = range[i];
        int32_t c0, r0, c1, r1;
        CellOf(float(sx0), float(sy0), &c0, &r0);
        CellOf(float(sx1), float(sy1), &c1, &r1);
        // CellOf may return the count for a corner past the grid, hence the clamp before widening.
        // Cells 21 to 25 in view become 20 to 26, and the loop below stops before the end value,
        // so it visits 20 to 25.
        if (c1 >= columns)
            c1 = columns - 1;
        if (r1 >= rows)
            r1 = rows - 1;
        if (c0 > 0)
            --c0;
        if (r0 > 0)
            --r0;
        if (c1 < columns - 1)
            ++c1;
        if (r1 < rows - 1)
            ++r1;
        firstColumn = uint32_t(c0), firstRow = uint32_t(r0), endColumn = uint32_t(c1), endRow = uint32_t(r1);
        firstRowCopy = firstRow;
        rangeChanged = 1;
    }
    visible.clear();
    for (uint32_t c = firstColumn; c < endColumn; ++c)
        for (uint32_t r = firstRow; r < endRow; ++r)
            if (AwsCell* cell = GetCell(Index(int32_t(c), int32_t(r))))
                visible[cell->index] = cell;
    lastLayerUpdate = awsClock();
    return true;
}

void MapAwsData::RequestTick()
{
    const int32_t now = awsClock();
    // A lost answer would stop the cycle for the run: it expires after two intervals.
    if (pending && now - pendingSince >= 2 * interval)
        pending = 0;
    // The layer's time stamp is what keeps requests going: once the layer has not refreshed for 10
    // seconds, the asking stops.
    if (lastLayerUpdate == 0 || now - lastLayerUpdate >= 10000 || pending || endRow == firstRow || now < nextRequest)
        return;
    nextRequest = now + interval;
    // The middle less 8 centres a 16-cell block on the range: rows 20 to 30 give 10 / 2 + 20 - 8 =
    // 17, so the block covers 17 to 32.
    const int32_t blockRow = (int32_t(endRow) - int32_t(firstRow)) / 2 + int32_t(firstRow) - 8;
    const uint32_t blockColumn = (endColumn - firstColumn) / 2 + firstColumn - 8;
    AwsRequest request;
    request.row = uint16_t(blockRow);
    request.column = uint16_t(blockColumn);
    request.flag = rangeChanged;
    requestRow = request.row;
    requestColumn = request.column;
    requestChanged = request.flag;
    ++requestsSent;
    if (GameClient* client = GameClient::existing())
        chatSendAwsRequest(&request, clientCellConnection(client));
    rangeChanged = 0;
    pending = 1;
    pendingSince = now;
}

void MapAwsData::ApplyRow(const AwsRowRecord& r)
{
    if (!r.valid || r.row < 0 || r.row >= rows)
        return;
    // Two intervals of life, 60 seconds by default, let a cell outlast one lost answer before
    // Render stops filling it.
    const int32_t expiry = awsClock() + 2 * interval;
    for (int i = 0; i < 16; ++i) {
        // Past the row's end would be the next row's cells: only the row's own are written.
        const int32_t column = r.column + i;
        if (column < 0 || column >= columns)
            continue;
        if (AwsCell* cell = GetCell(Index(column, r.row))) {
            cell->level = r.levels[i];
            cell->expiry = expiry;
        }
    }
}

// ---- the layer ----------------------------------------------------------------------------------

AWSLayer::AWSLayer() : data(&mapGetAwsData()) { enabled = false; }

AWSLayer::~AWSLayer() { visible.clear(); }

// The last default column, 99, splits into 99 / 26 = 3 and 99 % 26 = 21, giving "DV".
std::string AWSLayer::ColumnLabel(int32_t column)
{
    const char text[3] = {char('A' + column / 26), char('A' + column % 26), 0};
    return text;
}

std::string AWSLayer::RowLabel(int32_t rows, int32_t row) { return std::to_string(rows - row); }

// The offset keeps the fill faintly visible at a preference of 0; the default 0.5 gives 0.3125.
float AWSLayer::FillAlpha() { return prefGetFloat("app.awsalpha", 0.5f) * 0.575f + 0.025f; }

bool AWSLayer::LevelColour(int32_t level, float rgb[3])
{
    int32_t colour;
    if (level == -1)
        colour = 0;
    else if (level == 1)
        colour = prefGetInt("app.awslow", 0xFFFF);
    else if (level == 2 || level == 3)
        colour = prefGetInt("app.awshigh", 0xFF);
    else
        return false;
    // Red sits in the lowest byte, so the default 0xFFFF is yellow and 0xFF is pure red.
    rgb[0] = float(colour & 0xFF) / 255;
    rgb[1] = float((colour >> 8) & 0xFF) / 255;
    rgb[2] = float((colour >> 16) & 0xFF) / 255;
    return true;
}

void AWSLayer::Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    lastView = view;
    const int32_t now = awsClock();
    // Drawing happens on each call but refreshing once per refreshPeriod, so a cell just scrolled
    // into view can stay unfilled until the next refresh.
    if (nextRefresh < now) {
        data->UpdateVisibleCells(visible, x0, y0, x1, y1);
        nextRefresh = now + refreshPeriod;
    }
    Trel::GraphicsContext* gc = view ? view->GetGraphicsContext() : nullptr;
    if (!gc)
        return;
    gc->DisableTexturing();
    const float l = float(data->CellSize()) / kAwsSuperCell;
    int32_t c0, r0, c1, r1;
    data->CellOf(float(x0), float(y0), &c0, &r0);
    data->CellOf(float(x1), float(y1), &c1, &r1);
    const float ox = data->OriginX(), oy = data->OriginY();
    const float alpha = FillAlpha();
    const float k = view->PixelsPerSuperCell();
    auto quad = [&](float mx, float my, float w, float h) {
        float x, y;
        view->MapToView(mx, my, &x, &y);
        const Trel::Point q[4] = {{x, y}, {x + w * k, y}, {x + w * k, y + h * k}, {x, y + h * k}};
        gc->DrawQuad(q, nullptr);
    };
    auto line = [&](float ax, float ay, float bx, float by) {
        Trel::Point p[2];
        view->MapToView(ax, ay, &p[0].x, &p[0].y);
        view->MapToView(bx, by, &p[1].x, &p[1].y);
        gc->DrawPolyline(2, p, false);
    };
    // The column (row) count itself is past the grid: no cell there.
    for (int32_t i = c0; i <= c1 && i < data->Columns(); ++i)
        for (int32_t j = r0; j <= r1 && j < data->Rows(); ++j) {
            // Indexing adds a null entry for a cell outside the last refreshed range; the null
            // test below skips it.
            AwsCell*& cell = visible[data->Index(i, j)];
            float rgb[3];
            if (!cell || cell->expiry <= now || cell->level == 0 || !LevelColour(cell->level, rgb) || alpha == 0)
                continue;
            gc->SetColor(rgb[0], rgb[1], rgb[2], alpha);
            quad(float(i) * l + ox, float(j) * l + oy, l, l);
        }
    gc->SetColor(0, 0, 0, 0.9f);
    for (int32_t c = c0; c <= c1; ++c)
        line(float(c) * l + ox, float(r0) * l + oy, float(c) * l + ox, float(r1) * l + l + oy);
    // The loop draws near edges. The last cell's far edge lies past the range asked for, so a
    // closing line is needed just when the range reached the grid's count.
    if (c1 == data->Columns())
        line(float(c1) * l + l + ox, float(r0) * l + oy, float(c1) * l + l + ox, float(r1) * l + l + oy);
    for (int32_t r = r0; r <= r1; ++r)
        line(float(c0) * l + ox, float(r) * l + oy, float(c1) * l + l + ox, float(r) * l + oy);
    if (r1 == data->Rows())
        line(float(c0) * l + ox, float(r1) * l + l + oy, float(c1) * l + l + ox, float(r1) * l + l + oy);

    // Strips along the bottom and left edges (view pixels, y up), then the letters and numbers.
    const float w = view->Width(), h = view->Height();
    gc->SetColor(0, 0, 0, 0.7f);
    const Trel::Point bottom[4] = {{30, 0}, {w, 0}, {w, 30}, {30, 30}};
    gc->DrawQuad(bottom, nullptr);
    const Trel::Point left[4] = {{0, 0}, {30, 0}, {30, h}, {0, h}};
    gc->DrawQuad(left, nullptr);
    gc->SetColor(0.9f, 0.9f, 0.9f, 1);
    gc->EnableTexturing();
    const int font = view->GetFont();
    for (int32_t c = c0; c <= c1; ++c) {
        float x, y;
        view->MapToView(float(c) * l + l / 2 - 0.08f + ox, 0, &x, &y);
        // Text is placed by moving the origin to a whole pixel, then moved back so the next label
        // starts from the same place.
        const float tx = std::trunc(x), ty = 10;
        gc->Translate(tx, ty);
        gc->DrawTextA(font, ColumnLabel(c).c_str());
        gc->Translate(-tx, -ty);
    }
    for (int32_t r = r0; r <= r1; ++r) {
        float x, y;
        view->MapToView(0, float(r) * l + l / 2 - 0.05f + oy, &x, &y);
        const float tx = 4, ty = std::trunc(y);
        gc->Translate(tx, ty);
        gc->DrawTextA(font, RowLabel(data->Rows(), r).c_str());
        gc->Translate(-tx, -ty);
    }
    gc->SetColor(1, 1, 1, 1);
}
