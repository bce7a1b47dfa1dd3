// The aircraft-warning grid: cells of supercells, the visible range, the request cycle with a
// lost answer, answered rows at the grid's edge, and the layer's labels, colours and fills.
#include "map/mapaws.h"
#include "map/map.h"

#include "app/gmlp.h"
#include "core/appdirs.h"
#include "core/pref.h"
#include "trel/tests/fake_gc.h"
#include "trel/viewport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// The fixture works on the one AwsData object that mapGetAwsData hands out, so its state would
// carry over from test to test. It is reset both before and after each test, and the clock is set
// by hand, so that every due time and expiry below can be worked out.
class MapAws : public ::testing::Test {
protected:
    void SetUp() override
    {
        aws.Reset();
        gmlpFrameTime = 100000;
    }
    void TearDown() override { aws.Reset(); }
    // A range that a layer has just shown.
    void range(uint32_t c0, uint32_t c1, uint32_t r0, uint32_t r1)
    {
        // The end bounds lie one past the range: first row 20 with end row 20 is an empty range.
        // The bounds are written directly, without UpdateVisibleCells, so setting them here does
        // not mark the range as changed.
        aws.firstColumn = c0, aws.endColumn = c1, aws.firstRow = r0, aws.endRow = r1;
        aws.lastLayerUpdate = int32_t(gmlpFrameTime);
    }
    MapAwsData& aws = mapGetAwsData();
};

TEST_F(MapAws, SupercellsFallIntoCellsClampedToTheGrid)
{
    int32_t c, r;
    // A point west of the grid is clamped to column 0 rather than giving a negative index.
    aws.CellOf(-27, 209, &c, &r);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(r, 0);
    // The grid's west edge is supercell -26.25; 16000 units is 1.25 supercells.
    aws.CellOf(-26, 211.25f, &c, &r);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(r, 1);
    // A cell is 1.25 supercells wide, so (-23.75 + 26.25) / 1.25 = 2.
    aws.CellOf(-23.75f, 210, &c, &r);
    EXPECT_EQ(c, 2);
    aws.CellOf(98.75f, 285, &c, &r);
    // Column 100 and row 60 lie one past the last cell, as the grid is 100 by 60. CellOf can
    // return them, so its result must not be used as a cell index without a check.
    EXPECT_EQ(c, 100);
    EXPECT_EQ(r, 60);
    std::map<uint32_t, AwsCell*> visible;
    aws.UpdateVisibleCells(visible, 90, 280, 120, 300);
    EXPECT_EQ(aws.endColumn, 99u);
    EXPECT_EQ(aws.endRow, 59u);
    EXPECT_EQ(aws.lastLayerUpdate, 100000);
    // Widened by a cell where the grid allows.
    aws.UpdateVisibleCells(visible, 0, 220, 5, 225);
    int32_t c0, r0, c1, r1;
    aws.CellOf(0, 220, &c0, &r0);
    aws.CellOf(5, 225, &c1, &r1);
    EXPECT_EQ(aws.firstColumn, uint32_t(c0 - 1));
    EXPECT_EQ(aws.endColumn, uint32_t(c1 + 1));
    EXPECT_EQ(aws.firstRow, uint32_t(r0 - 1));
    EXPECT_EQ(aws.endRow, uint32_t(r1 + 1));
    EXPECT_EQ(visible.size(), size_t((c1 + 1 - (c0 - 1)) * (r1 + 1 - (r0 - 1))));
    // Any corner that moves makes a new range.
    for (int corner = 0; corner < 4; ++corner) {
        // Corners 0 and 1 move down and corners 2 and 3 move up, so the range grows each time. A
        // move of 3 supercells is 2.4 cells and therefore crosses a cell border. The second
        // identical call must leave the flag at 0.
        int32_t r[4] = {0, 220, 5, 225};
        r[corner] += corner < 2 ? -3 : 3;
        aws.UpdateVisibleCells(visible, 0, 220, 5, 225);
        aws.rangeChanged = 0;
        aws.UpdateVisibleCells(visible, r[0], r[1], r[2], r[3]);
        EXPECT_EQ(aws.rangeChanged, 1) << corner;
        aws.rangeChanged = 0;
        aws.UpdateVisibleCells(visible, r[0], r[1], r[2], r[3]);
        EXPECT_EQ(aws.rangeChanged, 0) << corner;
    }
    // Index 5999 is the last of the 100 * 60 cells; the next one gives a null pointer.
    EXPECT_EQ(aws.GetCell(5999)->index, 5999u);
    EXPECT_EQ(aws.GetCell(6000), nullptr);
}

TEST_F(MapAws, RequestsAskForTheBlockAroundTheRange)
{
    range(10, 20, 20, 30);
    aws.nextRequest = 0;
    aws.RequestTick();
    ASSERT_EQ(aws.requestsSent, 1);
    // The block starts 8 cells below the middle of the range: rows 20 to 30 have their middle at
    // 25, giving 17, and columns 10 to 20 have it at 15, giving 7.
    EXPECT_EQ(aws.requestRow, 17);
    EXPECT_EQ(aws.requestColumn, 7);
    EXPECT_EQ(aws.requestChanged, 1);
    // Sending moves the change flag into the request and clears it on the range, so the next
    // request reports a change only if the range has changed since.
    EXPECT_EQ(aws.rangeChanged, 0);
    EXPECT_TRUE(aws.pending);
    EXPECT_EQ(aws.nextRequest, 130000);
    // This takes the place of an answer. With the request still pending, the tick 30000 ms later
    // would send nothing.
    aws.ClearPending();
    range(10, 20, 5, 9);
    gmlpFrameTime += 30000;
    aws.lastLayerUpdate = int32_t(gmlpFrameTime);
    aws.RequestTick();
    ASSERT_EQ(aws.requestsSent, 2);
    // The middle of rows 5 to 9 is 7, and 7 - 8 = -1 shows as 65535 in the unsigned 16-bit row. A
    // block may thus start below the grid.
    EXPECT_EQ(aws.requestRow, 65535);
    EXPECT_EQ(aws.requestChanged, 0);
}

TEST_F(MapAws, NoRequestWithoutARecentLayerOrBeforeTheFirstMinute)
{
    struct Case {
        int32_t clock, lastUpdate, nextRequest;
        uint32_t endRow;
        bool sent;
    } cases[] = {
        {70000, 60001, 60000, 30, true},   // 9999 ms after the layer
        {70000, 60000, 60000, 30, false},  // 10000 ms after
        {59999, 59000, 60000, 30, false},  // before the first minute
        {70000, 0, 0, 30, false},          // no layer ever
        {70000, 69000, 0, 20, false},      // an empty range
    };
    for (const Case& k : cases) {
        aws.Reset();
        gmlpFrameTime = uint32_t(k.clock);
        range(10, 20, 20, k.endRow);
        // This has to follow range(), which stamps the layer's time with the current clock and
        // would overwrite the case's value.
        aws.lastLayerUpdate = k.lastUpdate;
        aws.nextRequest = k.nextRequest;
        aws.RequestTick();
        EXPECT_EQ(aws.requestsSent, k.sent ? 1 : 0) << k.clock << " " << k.lastUpdate;
    }
}

TEST_F(MapAws, ALostAnswerLetsTheCycleGoOnAfterTwoIntervals)
{
    range(10, 20, 20, 30);
    aws.nextRequest = 0;
    aws.RequestTick();
    ASSERT_EQ(aws.requestsSent, 1);
    // The request went out at 100000 and stays unanswered. The ticks at 130000 and 159999 are held
    // back by it although the interval of 30000 has passed; the one at 160000 sends again.
    for (int32_t after : {30000, 59999}) {
        gmlpFrameTime = uint32_t(100000 + after);
        // The layer's time moves along with the clock, so that the pending request is what stops
        // the tick and not a stale layer.
        aws.lastLayerUpdate = int32_t(gmlpFrameTime);
        aws.RequestTick();
        EXPECT_EQ(aws.requestsSent, 1) << after;
    }
    gmlpFrameTime = 160000;
    aws.lastLayerUpdate = int32_t(gmlpFrameTime);
    aws.RequestTick();
    EXPECT_EQ(aws.requestsSent, 2);
}

TEST_F(MapAws, AnsweredRowsStayInsideTheGridAndExpireAfterAMinute)
{
    AwsRowRecord row;
    row.valid = true;
    row.row = 4;
    row.column = 95;
    for (int i = 0; i < 16; ++i)
        row.levels[i] = uint8_t(i + 1);
    aws.ApplyRow(row);
    // A record carries 16 levels, but from column 95 only columns 95 to 99 exist, so the other 11
    // are dropped.
    EXPECT_EQ(aws.cells.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const AwsCell* c = aws.GetCell(aws.Index(95 + i, 4));
        EXPECT_EQ(c->level, i + 1);
        EXPECT_EQ(c->expiry, 160000);
    }
    // GetCell also answers for a cell that no record has filled; its expiry is then 0.
    EXPECT_EQ(aws.GetCell(aws.Index(0, 5))->expiry, 0) << "nothing spills into the next row";
    for (int32_t bad : {-1, 60}) {
        aws.cells.clear();
        row.row = bad;
        row.column = 0;
        aws.ApplyRow(row);
        EXPECT_TRUE(aws.cells.empty()) << bad;
    }
    row.row = 0;
    row.column = -3;
    aws.ApplyRow(row);
    // Levels 0 to 2 fall on columns -3 to -1 and are skipped. The remaining 13 are stored, and
    // column 0 takes levels[3], which is 4.
    EXPECT_EQ(aws.cells.size(), 13u);
    EXPECT_EQ(aws.GetCell(aws.Index(0, 0))->level, 4);
    aws.cells.clear();
    row.valid = false;
    aws.ApplyRow(row);
    EXPECT_TRUE(aws.cells.empty());
}

TEST_F(MapAws, LabelsColoursAndAlpha)
{
    const std::string savedUserDir = appUserDir;
    // The preferences are pointed at a directory of this process, so that the result does not
    // depend on the settings of whoever runs the test.
    appUserDir = (std::filesystem::temp_directory_path() / ("vy7_aws_" + std::to_string(getpid()))).string();
    prefResetForTest();
    prefSuppressSave();
    prefLoad();
    EXPECT_EQ(AWSLayer::ColumnLabel(0), "AA");
    // The label is two letters, column / 26 and column % 26: 27 is 1 and 1, "BB", and 675 is 25
    // and 25, "ZZ".
    EXPECT_EQ(AWSLayer::ColumnLabel(27), "BB");
    EXPECT_EQ(AWSLayer::ColumnLabel(26), "BA");
    EXPECT_EQ(AWSLayer::ColumnLabel(51), "BZ");
    EXPECT_EQ(AWSLayer::ColumnLabel(675), "ZZ");
    EXPECT_EQ(AWSLayer::RowLabel(40, 0), "40");
    // Rows are numbered downwards from the row count: 40 - 39 = 1.
    EXPECT_EQ(AWSLayer::RowLabel(40, 39), "1");
    prefSetFloat("app.awsalpha", 1.0f);
    EXPECT_FLOAT_EQ(AWSLayer::FillAlpha(), 0.6f);
    prefSetFloat("app.awsalpha", 0.0f);
    EXPECT_FLOAT_EQ(AWSLayer::FillAlpha(), 0.025f);
    prefSetFloat("app.awsalpha", 0.5f);
    float rgb[3];
    ASSERT_TRUE(AWSLayer::LevelColour(-1, rgb));
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
    prefSetInt("app.awslow", 0x00FF00);
    ASSERT_TRUE(AWSLayer::LevelColour(1, rgb));
    EXPECT_EQ(rgb[1], 1);
    EXPECT_EQ(rgb[0], 0);
    prefSetInt("app.awshigh", 0x0000FF);
    // The setting keeps red in its low byte, so 0x0000FF comes out as full red. Levels 2 and 3
    // share the high colour.
    for (int level : {2, 3}) {
        ASSERT_TRUE(AWSLayer::LevelColour(level, rgb));
        EXPECT_EQ(rgb[0], 1);
    }
    EXPECT_FALSE(AWSLayer::LevelColour(0, rgb));
    EXPECT_FALSE(AWSLayer::LevelColour(4, rgb));
    prefResetForTest();
    std::filesystem::remove_all(appUserDir);
    appUserDir = savedUserDir;
}

TEST_F(MapAws, TheLayerFillsLiveCellsAndDrawsTheGridToTheEastEdge)
{
    auto* gc = new trel_test::FakeContext;
    Trel::Viewport viewport(gc, 0, 0, 1000, 1000);
    auto* view = new SuperCellMapView;
    view->SetFrameDirect(0, 0, 400, 400);
    viewport.AddChild(view);
    Trel::ref_ptr<AWSLayer> layer = new AWSLayer;
    EXPECT_FALSE(layer->enabled);
    // Cells (2, 1) live at level 2, (3, 1) expired at level 2, (4, 1) live at level 0.
    AwsRowRecord row;
    row.valid = true;
    row.row = 1;
    row.column = 2;
    row.levels[0] = 2;
    row.levels[1] = 2;
    row.levels[2] = 0;
    aws.ApplyRow(row);
    // An expiry equal to the current time already counts as expired. Otherwise this cell would add
    // a second fill.
    aws.GetCell(aws.Index(3, 1))->expiry = int32_t(gmlpFrameTime);
    // A live cell east of the range in view is left alone.
    row.column = 10;
    // The range drawn below ends at x = -20, and (-20 + 26.25) / 1.25 = 5, so column 10 is outside
    // it.
    aws.ApplyRow(row);
    const int32_t x0 = -26, y0 = 210, x1 = -20, y1 = 213;
    layer->Render(view, x0, y0, x1, y1);
    int fills = 0, lines = 0;
    for (const auto& c : gc->calls) {
        // The fills are told apart from other quads in the log by their alpha.
        if (c.op == "DrawQuad" && c.colour[3] == AWSLayer::FillAlpha())
            ++fills;
        if (c.op == "Polyline")
            ++lines;
    }
    EXPECT_EQ(fills, 1);
    // The filled square is cell (2, 1): 1.25 supercells from the grid origin's corner.
    for (const auto& c : gc->calls) {
        if (c.op != "DrawQuad" || c.colour[3] != AWSLayer::FillAlpha())
            continue;
        float x, y;
        view->MapToView(aws.OriginX() + 2 * 1.25f, aws.OriginY() + 1.25f, &x, &y);
        const float side = 1.25f * view->PixelsPerSuperCell();
        const float want[4][2] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(c.points[i].x, want[i][0], 1e-3) << i;
            EXPECT_NEAR(c.points[i].y, want[i][1], 1e-3) << i;
        }
    }
    int32_t c0, r0, c1, r1;
    aws.CellOf(x0, y0, &c0, &r0);
    aws.CellOf(x1, y1, &c1, &r1);
    // One line is drawn for each column and each row touched, with both ends of the range counted.
    EXPECT_EQ(lines, (c1 - c0 + 1) + (r1 - r0 + 1));
    EXPECT_NE(std::find(gc->texts.begin(), gc->texts.end(), u"AA"), gc->texts.end());
    EXPECT_NE(std::find(gc->texts.begin(), gc->texts.end(), u"60"), gc->texts.end());
    // A range past the east edge: the closing line of the last column as well.
    gc->calls.clear();
    layer->Render(view, 90, 250, 120, 252);
    aws.CellOf(90, 250, &c0, &r0);
    aws.CellOf(120, 252, &c1, &r1);
    ASSERT_EQ(c1, 100);
    lines = 0;
    for (const auto& c : gc->calls)
        lines += c.op == "Polyline";
    EXPECT_EQ(lines, (c1 - c0 + 1) + 1 + (r1 - r0 + 1));
}

} // namespace

TEST(MapAwsSetting, TheFirstRequestTimeIsAWholeNumberUpToTheMinuteOrTheMinute)
{
    struct Row {
        const char* text;
        int32_t out;
    } rows[] = {
        {nullptr, 60000}, {"", 60000},    {"20000", 20000}, {"0", 0},          {"60000", 60000},
        {"60001", 60000}, {"-5", 60000},  {"abc", 60000},   {"12.5", 60000},   {"100,200", 60000},
        {"1500", 1500},
    };
    // A text is taken only when all of it is a whole number from 0 to 60000. A sign, a fraction, a
    // comma or a larger number gives the fallback passed as second argument.
    for (const Row& r : rows)
        EXPECT_EQ(mapAwsFirstRequestFrom(r.text, 60000), r.out) << (r.text ? r.text : "(none)");
}
