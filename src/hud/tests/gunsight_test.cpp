// Gunsight files: the reader's rules and errors, and the drawing pass's recorded vertex lists;
// the sight controls, the bearing scale and the torpedo director.
#include "hud/gunsight.h"
#include "hud/bombsight.h"
#include "hud/readout.h"
#include "ml/mlreadout.h"

#include "sight_fixture.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/euler.h"
#include "fps/fpsenums.h"
#include "fps/fpsstate.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sightfix::recorded;
using sightfix::SightData;

struct Seg {
    float x1, y1, x2, y2;
};
// Pairs the recorded line vertices (primitive 0) into segments, so index k here is vertices 2k and
// 2k + 1. The tests index the result directly, so it must keep drawing order.
std::vector<Seg> lines()
{
    std::vector<Seg> out;
    const auto v = recorded(0);
    // Written as i + 1 < size rather than i < size - 1: with nothing recorded, size - 1 would wrap
    // round in size_t and the loop would read past the end. An odd last vertex is left out.
    for (size_t i = 0; i + 1 < v.size(); i += 2)
        out.push_back({v[i].x, v[i].y, v[i + 1].x, v[i + 1].y});
    return out;
}

// Compares the end points in their drawn order, so a segment drawn from its other end fails.
// Callers pass a wider tol where the expected value went through a degree conversion.
void expectSeg(const Seg& s, float x1, float y1, float x2, float y2, float tol = 1e-3f)
{
    EXPECT_NEAR(s.x1, x1, tol);
    EXPECT_NEAR(s.y1, y1, tol);
    EXPECT_NEAR(s.x2, x2, tol);
    EXPECT_NEAR(s.y2, y2, tol);
}

class GunsightFile : public SightData {};

TEST_F(GunsightFile, CommentsAndShortLinesGiveAnEmptyRecord)
{
    // The commented thinline is a complete command, so a reader that missed the # would give a
    // count of 1. The x line is too short to hold a command.
    const std::string log = loadMain("# a comment\nx\n\n#thinline 0 0 1 1\n");
    EXPECT_EQ(persGunsightRecord(0)->count, 0);
    EXPECT_NE(log.find("Reading gunsight file test.gs"), std::string::npos);
    // drawMain hands back what was logged while drawing, so the empty string means an empty record
    // draws without complaint. Then persGunsightDraw reports 0 and leaves no batch behind.
    EXPECT_EQ(drawMain(), "");
    EXPECT_EQ(persGunsightDraw(0), 0);
    EXPECT_TRUE(sightfix::batches().empty());
}

TEST_F(GunsightFile, NoneLinesCountForTheErrorLineNumbers)
{
    // Each line has its own purpose: two none lines that only advance the line counter, a thinline
    // one value short, an unknown command, a thinline with = as separator, and a mag without a
    // value. The reported numbers 3 and 6 come out right only if the none lines are counted.
    const std::string log = loadMain("none anything at all\nnone\nthinline 1 2 3\nbogus 1 2\nthinline=1=2=3=4\nmag\n");
    EXPECT_NE(log.find("Error function thinline, line 3"), std::string::npos) << log;
    EXPECT_NE(log.find("Unidentified gunfile command bogus 1 2"), std::string::npos) << log;
    EXPECT_NE(log.find("Error function mag, line 6"), std::string::npos) << log;
    const GUNSIGHT* r = persGunsightRecord(0);
    ASSERT_EQ(r->count, 1) << "only the complete thinline";
    EXPECT_EQ(r->elements[0].code, GS_THINLINE);
    // A thinline's data is four floats in file order, so f[3] is the last value, y2. That it reads
    // 4 shows that = separates values just as a space does.
    const float* f = static_cast<const float*>(r->elements[0].data);
    EXPECT_EQ(f[3], 4);
    // Commands compare exactly: upper case is no command.
    EXPECT_NE(loadMain("THINLINE 0 0 1 1\n").find("Unidentified gunfile command THINLINE"), std::string::npos);
}

TEST_F(GunsightFile, ValuesAreNumbersUpToTheirFirstBadCharacter)
{
    // Parsing stops at the first character that cannot continue the number: 4x gives 4, while abc
    // has no digits and gives 0 but still makes an element. A leading plus and an exponent are
    // part of a number, so 1e2 is 100.
    loadMain("mag 4x\npos abc\nrange +350\nfov 1e2\npitchscale -0.5\n");
    const GUNSIGHT* r = persGunsightRecord(0);
    ASSERT_EQ(r->count, 5);
    EXPECT_EQ(r->elements[0].value, 4);
    EXPECT_EQ(r->elements[1].value, 0);
    EXPECT_EQ(r->elements[2].value, 350);
    EXPECT_EQ(r->elements[3].value, 100);
    EXPECT_EQ(r->elements[4].value, -0.5f);
    float fov = 0;
    // The main field of view is the base divided by the magnification: 60 / 4 = 15. The file's fov
    // 1e2 does not enter into it.
    persGunsightSetBaseFov(60);
    EXPECT_EQ(persGunsightMainFov(&fov), 1);
    EXPECT_EQ(fov, 15);
    // Only the main sight was loaded, so the instrument sight has no field of view to report and
    // returns 0.
    EXPECT_EQ(persGunsightInstrumentFov(&fov), 0);
    // The base field of view is module state, not part of the record, so 60 would otherwise carry
    // over into what runs next.
    persGunsightSetBaseFov(90);
}

TEST_F(GunsightFile, ElementsBeyondTheRecordAreDroppedAndLoggedOnce)
{
    std::string text;
    // 600 lines against room for 512. The y2 of each is its own index, so a kept element can be
    // told from a dropped one.
    for (int i = 0; i < 600; ++i)
        text += "thinline 0 0 1 " + std::to_string(i) + "\n";
    const std::string log = loadMain(text);
    const GUNSIGHT* r = persGunsightRecord(0);
    ASSERT_EQ(r->count, GUNSIGHT_MAX_ELEMENTS);
    EXPECT_EQ(static_cast<const float*>(r->elements[511].data)[3], 511);
    size_t n = 0;
    // Counts the occurrences by searching on from one past the last hit. One message per dropped
    // element would give 88.
    for (size_t at = log.find("more than 512 elements"); at != std::string::npos;
         at = log.find("more than 512 elements", at + 1))
        ++n;
    EXPECT_EQ(n, 1u) << log;
}

TEST_F(GunsightFile, FilesAreReadThroughTheFileLayer)
{
    // Written with forward slashes and loaded below with backslashes, so the load works only if
    // the file layer treats both alike. The CR LF endings check that usetilt is still recognised
    // with a carriage return behind it.
    write("vehicles/tank/sight.gs", "thinline -10 0 10 0\r\nusetilt\r\n");
    GUNSIGHT* r = persGunsightRecord(1);
    // Record 1 is used without loadMain, so the test empties it itself before loading and again at
    // the end.
    persGunsightReset(r);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(persGunsightLoad(r, "vehicles\\tank\\sight.gs"), 1);
    // A load that fails returns 0 and leaves the record alone: the count of 2 and useTilt checked
    // below still come from the first load.
    EXPECT_EQ(persGunsightLoad(r, "vehicles\\tank\\missing.gs"), 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Failed attempt to read gunsight file vehicles\\tank\\missing.gs"), std::string::npos) << log;
    EXPECT_EQ(r->count, 2);
    EXPECT_EQ(r->useTilt, 1);
    persGunsightReset(r);
    EXPECT_EQ(r->count, 0);
    EXPECT_EQ(r->useTilt, 0);
    // A reset record holds identity matrices, not zeros. Elements 0 and 15 lie on the diagonal and
    // stand for the rest.
    EXPECT_EQ(r->current[0], 1);
    EXPECT_EQ(r->alignment[15], 1);
}

TEST_F(GunsightFile, AmmotypeBuildsTheRangeTableAndNamesTheAmmunition)
{
    // Five lines but three elements: the unknown shell and the tankshell without a range are
    // refused. That leaves fish at 0, tankshell at 1 and slowshell at 2.
    loadMain("ammotype nosuchshell 1000\nammotype fish 2000\nammotype tankshell\nammotype tankshell 3000\n"
             "ammotype slowshell 2000\n");
    const GUNSIGHT* r = persGunsightRecord(0);
    ASSERT_EQ(r->count, 3);
    EXPECT_EQ(r->elements[0].data, nullptr) << "a torpedo needs no table";
    ASSERT_NE(r->elements[1].data, nullptr);
    // The record points at the element's own table, not at a copy. The torpedo comes first in the
    // file but has no table, so it is passed over.
    EXPECT_EQ(r->firstRangeTable, r->elements[1].data);
    // Tables run in 10 m steps, so 3000 m ends at index 300 and the entry after it stays 0.
    EXPECT_GT(r->firstRangeTable->angle[300], 0);
    EXPECT_EQ(r->firstRangeTable->angle[301], 0);
    // The controls take the name from the last accepted ammotype, although the first table belongs
    // to tankshell.
    EXPECT_STREQ(persGunsightControls().ammoName, "slowshell");
}

TEST_F(GunsightFile, LadderWordsAndUnits)
{
    // The words inside a ladder are matched without regard to case, unlike the commands
    // themselves. The fourth ladder has too few values and is refused, which leaves three.
    loadMain("ladder vertical+ BombSightSpeed 50mph 300mph 40\nladder horizontal- bombsightalt 1000ft 2km 10\n"
             "ladder sideways bombsightalt 10kph 20 5\nladder vertical+ none 5\n");
    const GUNSIGHT* r = persGunsightRecord(0);
    ASSERT_EQ(r->count, 3);
    const auto* a = static_cast<const GunsightLadder*>(r->elements[0].data);
    EXPECT_EQ(a->axis, 1);
    EXPECT_EQ(a->sign, 1);
    EXPECT_EQ(a->source, 2);
    // Speeds are stored in metres per second. The expected 22.347 and 134.083 rest on a factor of
    // 0.446943 per mph; the usual 0.44704 would give 22.352 for 50 mph, outside the tolerance.
    EXPECT_NEAR(a->minimum, 22.347, 1e-3);
    EXPECT_NEAR(a->maximum, 134.083, 1e-3);
    EXPECT_EQ(a->span, 40);
    const auto* b = static_cast<const GunsightLadder*>(r->elements[1].data);
    EXPECT_EQ(b->axis, 2);
    EXPECT_EQ(b->sign, -1);
    EXPECT_EQ(b->source, 1);
    // 1000 ft x 0.3048 = 304.8 m.
    EXPECT_NEAR(b->minimum, 304.8, 1e-3);
    EXPECT_EQ(b->maximum, 2) << "an unknown unit counts as metres";
    const auto* c = static_cast<const GunsightLadder*>(r->elements[2].data);
    // An unknown direction word does not refuse the ladder. It is kept with axis 0, which is
    // neither vertical (1) nor horizontal (2).
    EXPECT_EQ(c->axis, 0);
    // 10 kph / 3.6 = 2.777778 m/s.
    EXPECT_NEAR(c->minimum, 2.777778, 1e-5);
}

TEST_F(GunsightFile, TextKeepsTheRestOfTheLineUpTo175Characters)
{
    // The first text holds two spaces in a row to show that the rest of the line is taken as it
    // stands and not split into words. The last one ends before its angle and makes no element.
    loadMain("text 1 2 10 90 HELLO  WORLD\ntext 0 0 10 0 " + std::string(300, 'Z') + "\ntext 1 2 3\n");
    const GUNSIGHT* r = persGunsightRecord(0);
    ASSERT_EQ(r->count, 2);
    const auto* t = static_cast<const GunsightText*>(r->elements[0].data);
    EXPECT_STREQ(t->text, "HELLO  WORLD");
    // The file gives the angle in degrees and the record keeps radians: 90 becomes 1.5708.
    EXPECT_NEAR(t->angle, 1.5708, 1e-3);
    const auto* u = static_cast<const GunsightText*>(r->elements[1].data);
    // The 300 letters are cut to 175. Drawing has a lower limit of its own, 32 characters, tested
    // further down.
    EXPECT_EQ(std::string(u->text).size(), 175u);
}

// ---------------------------------------------------------------- drawing

class GunsightDraw : public SightData {};

TEST_F(GunsightDraw, ThinLinesIgnoreThePenWithoutATable)
{
    // Without a range table pos 50 has no effect: the first thinline stays at x -10 to 10. The
    // pitchscale does work without one, but only on what follows it, so y 5 is kept while 1 and 2
    // become 2 and 4.
    loadMain("pos 50\nthinline -10 5 10 5\nline -20 20\nrangeline -5 100 5 200\npitchscale 2\nthinline 0 1 0 2\n");
    drawMain();
    const auto l = lines();
    ASSERT_EQ(l.size(), 2u) << "line and rangeline need a range table";
    expectSeg(l[0], -10, 5, 10, 5);
    expectSeg(l[1], 0, 2, 0, 4);
    EXPECT_EQ(recorded(0)[0].z, 1000);
    EXPECT_EQ(recorded(0)[0].diffuse, 0xff000000u);
}

TEST_F(GunsightDraw, RangeMarksFollowTheTableAndTheRangeKnob)
{
    // The pen stands at x 5 and range 1000, and the set-range span is 2 degrees. The three drawing
    // commands differ in what they use: line takes the pen's x and range, rangeline the pen's x
    // and its own ranges, thinline is shifted by both.
    loadMain("ammotype tankshell 3000\npos 5\nrange 1000\nline -20 20\nrangeline -5 500 5 2000\n"
             "thinline 0 0 10 0\nsetrangeanglemin 0\nsetrangeanglemax 2\nsetrangereadout\n");
    const RANGE_TABLE* t = persGunsightRecord(0)->firstRangeTable;
    ASSERT_NE(t, nullptr);
    drawMain();
    auto l = lines();
    ASSERT_EQ(l.size(), 3u);
    // 1000 m is table entry 100. Angles are in degrees and the sight is drawn at 17.777779 units a
    // degree, with the drop pointing to negative y.
    const float e1000 = t->angle[100] * 17.777779f;
    // Line -20 20 moved by pos 5 gives -15 to 25.
    expectSeg(l[0], -15, -e1000, 25, -e1000);
    // The slanted line takes its ranges from the command: 500 m is entry 50 and 2000 m is entry
    // 200. The pen's 1000 m plays no part.
    expectSeg(l[1], 0, -t->angle[50] * 17.777779f, 10, -t->angle[200] * 17.777779f);
    expectSeg(l[2], 5, -e1000, 15, -e1000); // offset by pos and the pen range
    // The knob at half way adds half the set-range span (drawn after it was read this pass).
    persGunsightSetRangeFraction(0.5f);
    drawMain();
    l = lines();
    // Half of the span from 0 to 2 degrees is 1 degree, added to the drop angle before scaling, so
    // the mark moves down by 17.78 units.
    expectSeg(l[0], -15, -(t->angle[100] + 1) * 17.777779f, 25, -(t->angle[100] + 1) * 17.777779f, 1e-2f);
    // The set range: the first 10 m step whose drop angle passes 1 degree.
    int i = 0;
    // Recomputes the set range from the table itself, so the expectation holds whatever the
    // shell's ballistics. The loop has no bound and relies on this 3000 m table passing 1 degree
    // somewhere.
    while (!(t->angle[i] > 1.0f))
        ++i;
    EXPECT_EQ(persGunsightGetSetRange(), 10.0f * i);
    EXPECT_EQ(persGunsightControls().published, 1);
    // Published means drawn in this frame. The flag is cleared at the start of each frame, so a
    // sight that is no longer drawn stops feeding the readout.
    persGunsightBeginFrame();
    EXPECT_EQ(persGunsightControls().published, 0);
}

TEST_F(GunsightDraw, PitchladderResetsThePen)
{
    // Each setting before pitchladder would show in the last line if it survived: pos would shift
    // x by 30, pitchscale would give y 3 and 6, and polar mode would turn the points. The line -1
    // 1 disappears because the range table is dropped as well.
    loadMain("ammotype tankshell 2000\npos 30\nrange 500\npitchscale 3\nanglerangeon\npitchladder\nline -1 1\n"
             "thinline 0 1 0 2\n");
    drawMain();
    const auto l = lines();
    ASSERT_EQ(l.size(), 1u) << "the line lost its table";
    expectSeg(l[0], 0, 1, 0, 2);
}

TEST_F(GunsightDraw, PolarModeTurnsRadiusAndAngle)
{
    // 1600 mils at 9.82e-4 rad each is about a quarter turn; the offset adds 90 degrees more.
    loadMain("anglerangeon\nthinline 100 0 100 1600\nangleoffset 90\nthinline 100 0 50 0\nanglerangeoff\n"
             "thinline 1 2 3 4\n");
    drawMain();
    const auto l = lines();
    ASSERT_EQ(l.size(), 3u);
    // The product is 1.5712, slightly more than a quarter turn, so the end point's x is about
    // -0.04 and not 0. The expectation therefore uses the same factor instead of exact values.
    const float th = 1600 * 9.82e-4f;
    expectSeg(l[0], 100, 0, 100 * std::cos(th), 100 * std::sin(th));
    // In polar mode each pair is a radius and an angle. With the 90 degree offset, radii 100 and
    // 50 at angle 0 land on the y axis.
    expectSeg(l[1], 0, 100, 0, 50, 1e-2f);
    // After anglerangeoff the values are plain x and y again, and the angle offset still in force
    // does not touch them.
    expectSeg(l[2], 1, 2, 3, 4);
}

TEST_F(GunsightDraw, ThickLinesAreBandsOfTwoTriangles)
{
    // The last value of a thickline is its half width: 1 gives a band from y -1 to 1. The second
    // line has both ends in one point, where dividing by its length would give values that are not
    // finite.
    loadMain("thickline 0 0 10 0 1\nthickline 5 5 5 5 2\n");
    drawMain();
    const auto v = recorded(1);
    // Six vertices for each thickline, the point-like one included, so it is drawn and not
    // skipped.
    ASSERT_EQ(v.size(), 12u);
    float ymin = 1e9f, ymax = -1e9f, xmin = 1e9f, xmax = -1e9f;
    for (int i = 0; i < 6; ++i) {
        ymin = std::min(ymin, v[i].y);
        ymax = std::max(ymax, v[i].y);
        xmin = std::min(xmin, v[i].x);
        xmax = std::max(xmax, v[i].x);
    }
    EXPECT_FLOAT_EQ(ymin, -1);
    EXPECT_FLOAT_EQ(ymax, 1);
    EXPECT_FLOAT_EQ(xmin, 0);
    EXPECT_FLOAT_EQ(xmax, 10);
    // The two triangles tile the band: 10 x 2.
    double area = 0;
    // Half the absolute cross product of two sides is a triangle's area. The absolute value makes
    // the winding irrelevant.
    for (int i = 0; i < 6; i += 3)
        area += std::fabs((v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) - (v[i + 2].x - v[i].x) * (v[i + 1].y - v[i].y)) / 2;
    EXPECT_NEAR(area, 20, 1e-4);
    for (int i = 6; i < 12; ++i)
        EXPECT_TRUE(std::isfinite(v[i].x) && std::isfinite(v[i].y)) << "a point segment stays finite";
}

TEST_F(GunsightDraw, TrianglesOutlineAndFillWithTheLadderOffsets)
{
    loadMain("triangle 0 0 10 0 0 10\nladder vertical- bombsightspeed 50mph 300mph 40\ntrianglefill 0 0 1 0 0 1\n");
    drawMain();
    const auto l = lines();
    // The outline is closed: the third segment leads back to the first corner.
    ASSERT_EQ(l.size(), 3u);
    expectSeg(l[0], 0, 0, 10, 0);
    expectSeg(l[1], 10, 0, 0, 10);
    expectSeg(l[2], 0, 10, 0, 0);
    const auto f = recorded(1);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].y, 0) << "no bombsight: speed 0, below the minimum";
}

// Ladders that follow a real bombsight need the object system for the bomber's model, so it starts
// before the bombsight and stops after it.
class GunsightLadderDraw : public SightData {
protected:
    void SetUp() override
    {
        SightData::SetUp();
        ASSERT_TRUE(obmainInit());
        persBombsightInit();
    }
    void TearDown() override
    {
        persBombsightRelease();
        obmainKill();
        SightData::TearDown();
    }
};

TEST_F(GunsightLadderDraw, ASpeedLadderFromFiftyToThreeHundredMph)
{
    sightfix::Bomber bomber(ammo("bigbomb"));
    bomber.buildSight();
    ASSERT_EQ(persBombsightActivate(1, "bombbay", bomber.own()), 1);
    // Both signs go through the same rows; only the direction of the offset may differ.
    for (const char* sign : {"+", "-"}) {
        loadMain(std::string("ladder vertical") + sign + " bombsightspeed 50mph 300mph 40\n");
        const float s = sign[0] == '-' ? -1.0f : 1.0f;
        struct Row {
            float speed, offset;
        } rows[] = {{22.35f, 0}, {78.215f, 20}, {134.083f, 40}, {134.11f, 40}};
        // The offset is span x (speed - minimum) / (maximum - minimum): for 78.215 that is 40 x
        // 55.868 / 111.736 = 20. The last row lies just above the maximum and must be held at 40.
        for (const Row& r : rows) {
            persBombsightSetSettings(1000, r.speed);
            drawMain();
            // Starting from 9 makes sure that both offsets are written. The ladder is vertical, so
            // the horizontal one must come back as 0.
            float h = 9, v = 9;
            persGunsightLadderOffsets(&h, &v);
            EXPECT_NEAR(v, s * r.offset, 2e-3) << sign << r.speed;
            EXPECT_EQ(h, 0);
        }
    }
    // A ladder over no span of settings moves nothing.
    loadMain("ladder horizontal+ bombsightalt 1000 1000 30\n");
    drawMain();
    float h = 9, v = 9;
    persGunsightLadderOffsets(&h, &v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
}

TEST_F(GunsightDraw, TextOfThirtyTwoCharactersIsDrawnAndLongerIsLogged)
{
    loadMain("text 0 0 10 0 " + std::string(32, 'A') + "\ntext 0 0 10 0 " + std::string(33, 'B') + "\n");
    const std::string log = drawMain();
    // Six vertices a glyph. The total of 192 also proves that nothing of the 33-character text was
    // drawn, not even a shortened piece.
    EXPECT_EQ(recorded(2).size(), 6u * 32);
    EXPECT_EQ(sightfix::glyphText(recorded(2), 0, 32), std::string(32, 'A'));
    EXPECT_NE(log.find("Attempted to display text string that was too long in rendering gunsight"), std::string::npos);
    EXPECT_NE(log.find(" String = " + std::string(33, 'B')), std::string::npos) << log;
}

TEST_F(GunsightDraw, TextIsCentredScaledToItsSizeAndTurned)
{
    // One glyph box 10 x 20 from the origin: its height 20 becomes the size 10.
    loadMain("text 100 50 10 0 I\n");
    drawMain();
    auto v = recorded(2);
    ASSERT_EQ(v.size(), 6u);
    float xmin = 1e9f, xmax = -1e9f, ymin = 1e9f, ymax = -1e9f;
    for (const auto& p : v) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
        EXPECT_EQ(p.z, 1000);
    }
    EXPECT_NEAR(ymin, 45, 1e-3);
    EXPECT_NEAR(ymax, 55, 1e-3);
    EXPECT_NEAR(xmax - xmin, 5, 1e-3);
    EXPECT_NEAR(xmax, 102.5, 1e-3);
    // "textscalex" stays in force for the next file until one sets it again.
    loadMain("textscalex 2\n");
    drawMain();
    loadMain("text 0 0 10 0 I\n");
    drawMain();
    v = recorded(2);
    xmin = 1e9f;
    xmax = -1e9f;
    for (const auto& p : v) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
    }
    EXPECT_NEAR(xmax - xmin, 10, 1e-3);
    // A turned text swaps its extents.
    loadMain("textscalex 1\ntext 0 0 10 90 I\n");
    drawMain();
    v = recorded(2);
    ymin = 1e9f;
    ymax = -1e9f;
    for (const auto& p : v) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    EXPECT_NEAR(ymax - ymin, 5, 1e-2);
}

TEST_F(GunsightDraw, AFullBufferIsDrawnOutAndDrawingGoesOn)
{
    std::string text;
    // 1020 lines are written but the record keeps 512, which gives 512 x 2 = 1024 vertices in one
    // batch.
    for (int i = 0; i < 510; ++i)
        text += "thinline 0 0 1 " + std::to_string(i) + "\nthinline 0 0 2 " + std::to_string(i) + "\n";
    loadMain(text);
    ASSERT_EQ(persGunsightRecord(0)->count, 512);
    drawMain();
    std::vector<int> sizes;
    for (const auto& b : sightfix::batches())
        sizes.push_back(int(b.v.size()));
    EXPECT_EQ(sizes, (std::vector<int>{1024})) << "512 lines fit one buffer";
    text.clear();
    for (int i = 0; i < 512; ++i)
        text += "triangle 0 0 1 0 0 " + std::to_string(i) + "\n"; // six line vertices each
    loadMain(text);
    drawMain();
    sizes.clear();
    for (const auto& b : sightfix::batches())
        sizes.push_back(int(b.v.size()));
    // 512 triangles need 3072 vertices. The first batch closes after 341 whole triangles (2046)
    // because another six would not fit, and the other 171 make up the 1026.
    EXPECT_EQ(sizes, (std::vector<int>{2046, 1026})) << "a triangle's six vertices go together";
    // The last segment closes triangle 511, running from (0, 511) back to the origin, so nothing
    // was lost at the change of buffer.
    EXPECT_EQ(lines().back().y1, 511);
}

TEST_F(GunsightDraw, TheFieldOfViewMaskCoversAllButItsSquare)
{
    loadMain("thinline 0 0 1 1\nfov 10\n");
    drawMain();
    ASSERT_GE(sightfix::batches().size(), 3u);
    // Batches are drawn in the order they are recorded, so lines still waiting in the buffer must
    // be sent out before the mask changes the primitive.
    EXPECT_EQ(sightfix::batches()[0].primitive, 0) << "lines before the mask are drawn first";
    EXPECT_EQ(sightfix::batches()[1].primitive, 3);
    const auto mask = recorded(3);
    ASSERT_EQ(mask.size(), 6u);
    // The fov value is the half side in degrees: 10 x 17.777779 = 177.78 units either way from the
    // centre.
    const float a = 10 * 17.777779f;
    for (const auto& p : mask) {
        EXPECT_NEAR(std::fabs(p.x), a, 1e-3);
        EXPECT_NEAR(std::fabs(p.y), a, 1e-3);
        EXPECT_EQ(p.diffuse, 0xffffffffu);
    }
    const auto black = recorded(1);
    // Four bands of two triangles each. Overlapping bands or a gap would show in the area sum
    // below.
    EXPECT_EQ(black.size(), 24u);
    // The four bands' area plus the square is the whole 20000 x 20000 field.
    double area = 0;
    for (size_t i = 0; i + 2 < black.size(); i += 3)
        area += std::fabs((black[i + 1].x - black[i].x) * (black[i + 2].y - black[i].y) -
                          (black[i + 2].x - black[i].x) * (black[i + 1].y - black[i].y)) / 2;
    // The square is about 126,400 of the 400 million square units and the tolerance is 400, so
    // leaving the square out of the sum would be noticed.
    EXPECT_NEAR(area + 4.0 * a * a, 20000.0 * 20000.0, 20000.0 * 20000.0 * 1e-6);
}

TEST_F(GunsightDraw, ScopeOverlaysByTheWeaponInHand)
{
    FPSState& fp = fpFPSGetState();
    // The first-person state is one shared object, handed out by reference. The whole of it is
    // copied here and put back at the end.
    const FPSState saved = fp;
    fp.currentSlot = 2;
    // The overlay looks up the weapon through the current slot, so both the slot number and its
    // entry have to be set.
    fp.slotWeapons[2] = BAZOOKA;
    persGunsightDrawScopeOverlay(19);
    EXPECT_TRUE(sightfix::batches().empty()) << "type 19 has no scope";
    persGunsightDrawScopeOverlay(20);
    ASSERT_EQ(sightfix::batches().size(), 2u);
    EXPECT_EQ(sightfix::batches()[0].primitive, 3) << "the picture";
    EXPECT_EQ(sightfix::batches()[1].primitive, 1) << "the black bands beside it";
    // Twelve vertices are four triangles, two for each band.
    EXPECT_EQ(sightfix::batches()[1].v.size(), 12u);
    // This test calls the overlay functions directly and not through drawMain, so it empties the
    // record itself before the next picture.
    sightfix::batches().clear();
    persGunsightDrawBinocularOverlay();
    EXPECT_EQ(sightfix::batches().size(), 2u);
    fp = saved;
}

TEST(GunsightOverlay, ScopesByInfantryType)
{
    // The bazooka matters only for some types: 5 and 20 get m9optic with it, while 16 keeps
    // germscope and 19 has no scope either way. 23 and -1 check both ends of the type range.
    struct Row {
        int type;
        bool bazooka;
        const char* name;
    } rows[] = {{0, false, "britscope"}, {15, false, "britscope"}, {1, false, "germscope"}, {16, true, "germscope"},
                {2, false, "frenscope"}, {5, true, "m9optic"},     {18, false, "amerscope"}, {20, true, "m9optic"},
                {22, false, "amerscope"}, {19, false, nullptr},    {19, true, nullptr},       {23, false, nullptr},
                {-1, false, nullptr}};
    for (const Row& r : rows) {
        const char* n = persGunsightScopeOverlayName(r.type, r.bazooka);
        if (r.name)
            EXPECT_STREQ(n, r.name) << r.type;
        else
            EXPECT_EQ(n, nullptr) << r.type;
    }
    EXPECT_STREQ(persGunsightCommandName(GS_TORPEDOSOLUTION), "torpedosolution");
    EXPECT_STREQ(persGunsightCommandName(GS_MAX), "max");
    // The count is one past the last command and must give no name instead of reading beyond the
    // table.
    EXPECT_EQ(persGunsightCommandName(GS_COMMAND_COUNT), nullptr);
}

// ---------------------------------------------------------------- controls

class GunsightControl : public SightData {
protected:
    // The first update at a known clock gives the controls a time to measure from. Without it the
    // first step would cover whatever lay between an earlier test's clock and this one.
    void SetUp() override
    {
        SightData::SetUp();
        gmlpFrameTime = 5000;
        persGunsightUpdateControls();
    }
    // Moves the clock first and updates after it, so held knobs move by exactly this many
    // milliseconds.
    void step(uint32_t ms)
    {
        gmlpFrameTime += ms;
        persGunsightUpdateControls();
    }
    // Points the camera by compass: 0 looks along +y and positive angles turn towards +x. For 30
    // degrees the direction is (0.5, 0.866, 0).
    static void look(float degrees)
    {
        CamViewPoint v{};
        const float a = degrees * 0.017453293f;
        v.zAxis = {std::sin(a), std::cos(a), 0};
        camSetViewPoint(v);
    }
};

TEST_F(GunsightControl, HeldKnobsMoveAtTheirRatesWithinTheirRanges)
{
    persGunsightKeyHandler(1, 0x501, nullptr);
    step(2500);
    // The range knob covers its span in five seconds: 2.5 s x 0.2 = 0.5. The third step would
    // reach 1.5 and is held at 1.
    EXPECT_NEAR(persGunsightGetRangeFraction(), 0.5, 1e-5);
    step(2500);
    EXPECT_NEAR(persGunsightGetRangeFraction(), 1.0, 1e-5);
    step(2500);
    EXPECT_EQ(persGunsightGetRangeFraction(), 1.0f);
    // State 0 releases a key. Without this the range knob would go on moving during the 20 second
    // step below.
    persGunsightKeyHandler(0, 0x501, nullptr);
    persGunsightKeyHandler(1, 0x509, nullptr); // target angle down
    persGunsightKeyHandler(7, 0x507, nullptr); // target speed down: any non-zero state holds
    persGunsightKeyHandler(1, 0x14, nullptr);  // torpedo depth up at 0.4 a second
    // Long enough to drive all held knobs against their ends: depth alone would reach 20 x 0.4 =
    // 8. The target angle ends at -1, but the target speed ends at 0.
    step(20000);
    const GunsightControls& c = persGunsightControls();
    EXPECT_EQ(c.targetAngle, -1);
    EXPECT_EQ(c.targetSpeed, 0);
    EXPECT_EQ(c.torpedoDepth, 1);
    // The knob runs from 0 to 1, and its full turn gives the weapons a depth of 10.
    EXPECT_FLOAT_EQ(weapGetTorpedoDepth(), 10);
    EXPECT_EQ(persGunsightGetRangeFraction(), 1.0f) << "the released knob stays";
    persGunsightSetRangeFraction(0.125f);
    EXPECT_EQ(persGunsightGetRangeFraction(), 0.125f);
}

TEST_F(GunsightControl, AnInfantryRangeKeyIsAFirstPersonInput)
{
    FakePlayerVehicle soldier(VEH_TYPE_PERSON);
    ASSERT_TRUE(obmainInit());
    sightfix::ModelBuilder model;
    OBJECT* body = model.node("soldier", nullptr);
    body->flags |= 0x200000;
    soldier.vehicle.modelRoot = body;
    persGunsightKeyHandler(1, 0x501, nullptr);
    step(1000);
    // A vehicle's knob would stand at 0.2 after this second. With a soldier as the player the key
    // goes elsewhere and the knob does not move.
    EXPECT_EQ(persGunsightGetRangeFraction(), 0.0f);
    // The model root is taken off the vehicle before the object system shuts down, so the vehicle
    // keeps no pointer into it.
    soldier.vehicle.modelRoot = nullptr;
    obmainKill();
}

TEST_F(GunsightControl, ConvergenceStaysWithinEightHundredMetres)
{
    // NaN compares false with both limits, so a plain clamp would let it through; it has to end as
    // 0. The setter returns the stored value, not the one given.
    struct Row {
        float given, stored;
    } rows[] = {{900, 800}, {-5, 0}, {350, 350}, {800, 800}, {std::nanf(""), 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(persGunsightSetConvergence(r.given), r.stored) << r.given;
        EXPECT_EQ(persGunsightGetConvergence(), r.stored);
    }
    persGunsightSetConvergence(200);
}

TEST_F(GunsightControl, MarkingTheBearingOffTheBow)
{
    FakePlayerVehicle ship(VEH_TYPE_SEA);
    // An identity matrix puts the bow along +y, so the bearing off the bow equals the angle passed
    // to look.
    for (int i = 0; i < 4; ++i)
        ship.own()->bodyToWorld[i][i] = 1;
    look(30);
    // A running torpedo time belongs to the old bearing, so marking a new one must clear it. The
    // 12 only has to differ from 0.
    persGunsightControls().runTime = 12;
    persGunsightKeyHandler(1, 0x50A, nullptr);
    EXPECT_NEAR(persGunsightControls().markedBearing, 0.5236, 1e-4);
    EXPECT_EQ(persGunsightControls().runTime, 0);
    look(-30);
    EXPECT_NEAR(persGunsightCurrentBearing(), -0.5236, 1e-4);
    // With no vehicle there is no bow to measure from, and the bearing is 0.
    persSetPlayerVehicleStandIn(nullptr);
    EXPECT_EQ(persGunsightCurrentBearing(), 0);
}

TEST_F(GunsightControl, TheBearingScaleIsLabelledInAbsoluteDegrees)
{
    FakePlayerVehicle ship(VEH_TYPE_SEA);
    for (int i = 0; i < 4; ++i)
        ship.own()->bodyToWorld[i][i] = 1;
    look(-15);
    loadMain("bearingladder -200\n");
    drawMain();
    const auto g = recorded(2);
    std::vector<std::string> labels;
    std::vector<float> centres;
    // Works in glyphs of six vertices. Each glyph is compared with the first of its group and not
    // with its neighbour. Labels stand ten degrees, or 178 units, apart, so the limit of 12 cannot
    // join two of them.
    for (size_t i = 0; i < g.size() / 6;) {
        // A label's glyphs share their anchor: group glyphs until the x jumps by more than a label.
        size_t n = 1;
        while (i + n < g.size() / 6 && std::fabs(g[6 * (i + n)].x - g[6 * i].x) < 12)
            ++n;
        labels.push_back(sightfix::glyphText(g, i, n));
        i += n;
    }
    // The scale covers -40 to 20 degrees, with a label every ten and the sign left off. This is
    // why 10 and 20 appear on both sides of 0.
    EXPECT_EQ(labels, (std::vector<std::string>{"40", "30", "20", "10", "0", "10", "20"}));
    const auto l = lines();
    // The base line and 61 ticks, one for each degree from -40 to 20.
    ASSERT_EQ(l.size(), 62u);
    expectSeg(l[0], -300, -200, 300, -200);
    // The first tick: -(b - base + 30) mils of degrees with b -15 and base -10.
    EXPECT_NEAR(l[1].x1, -25 * 17.777779f, 1e-2);
    // Ticks come in three lengths: 20 at the tens, 10 at the fives and 5 for the rest. Tick 1 is
    // -40, tick 6 is -35 and tick 2 is -39.
    EXPECT_NEAR(l[1].y1 - l[1].y2, 20, 1e-4);
    EXPECT_NEAR(l[6].y1 - l[6].y2, 10, 1e-4);
    EXPECT_NEAR(l[2].y1 - l[2].y2, 5, 1e-4);
}

TEST_F(GunsightControl, TiltTurnsTheSightOpticsWithTheRangeKnob)
{
    loadMain("usetilt\nsetrangeanglemin 0\nsetrangeanglemax 10\nammotype tankshell 1000\n");
    drawMain(); // the pen takes the set-range angles
    GUNSIGHT* r = persGunsightRecord(0);
    persGunsightSetRangeFraction(1);
    step(16);
    float want[16];
    // With the knob at full turn the tilt is the whole maximum of 10 degrees, about one axis only.
    eulerToMatrix(want, EULER_ZYX_ROTATING, 10 * 0.017453f, 0, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(r->current[i], want[i], 1e-5) << i;
    persGunsightSetRangeFraction(0);
    step(16);
    // Every fifth element of a 4 x 4 matrix lies on the diagonal, so this compares with the
    // identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(r->current[i], i % 5 == 0 ? 1 : 0, 1e-6) << i;
    // Without "usetilt" the optics keep their alignment.
    r->useTilt = 0;
    persGunsightSetRangeFraction(1);
    step(16);
    // Element 5 would be cos 10 = 0.985 if the tilt were still applied.
    EXPECT_EQ(r->current[5], 1);
    // The sight object takes the matrix; a sight without a table gets none.
    ASSERT_TRUE(obmainInit());
    {
        sightfix::ModelBuilder model;
        OBJECT* optic = model.dofNode("optic", "none", nullptr);
        EXPECT_EQ(persGunsightSetObject(0, nullptr, optic, 0), 1);
        r->useTilt = 1;
        step(16);
        // The update computes the matrix in the record; this separate call hands it to the sight
        // object and marks it as an explicit one.
        persGunsightApplyMainMatrix();
        EXPECT_NEAR(optic->dof->explicitLocal[5], want[5], 1e-5);
        EXPECT_NE(optic->dof->flags & DOF_EXPLICIT, 0u);
        persGunsightClearObjects();
        EXPECT_EQ(r->sightObject, nullptr);
        // Aligned at 300 m: a sight 1 m right of the gun turns left by atan(1 / 300).
        OBJECT* gun = model.dofNode("gun", "none", nullptr);
        loadMain("ammotype tankshell 1000\n");
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(gun->matrix, id, sizeof id);
        std::memcpy(optic->matrix, id, sizeof id);
        ASSERT_EQ(persGunsightSetObject(0, gun, optic, 300), 1);
        EXPECT_NEAR(r->alignment[0], 1, 1e-6) << "together: no turn";
        EXPECT_NEAR(r->alignment[4], 0, 1e-6);
        // Element 12 is the x of the matrix's position, so the sight now stands 1 m to the side of
        // the gun.
        optic->matrix[12] = 1;
        ASSERT_EQ(persGunsightSetObject(0, gun, optic, 300), 1);
        EXPECT_NEAR(std::fabs(r->alignment[4]), std::sin(std::atan(1.0 / 300)), 1e-6);
        EXPECT_NEAR(r->alignment[5], std::cos(std::atan(1.0 / 300)), 1e-6);
        EXPECT_EQ(r->sightObject, optic);
        // Any range above 0 aligns; one of 0.001 m or less is taken as 400 m.
        struct Row {
            // At 0.5 m the turn is atan(1 / 0.5), about 63 degrees, so even a very short range is
            // used as given. The two smallest ranges must both give the small angle for 400 m.
            float range;
            double at;
        } rows[] = {{0.5f, 0.5}, {0.001f, 400}, {0.0005f, 400}};
        for (const Row& row : rows) {
            ASSERT_EQ(persGunsightSetObject(0, gun, optic, row.range), 1);
            EXPECT_NEAR(std::fabs(r->alignment[4]), std::sin(std::atan(1.0 / row.at)), 1e-6) << row.range;
        }
        ASSERT_EQ(persGunsightSetObject(0, gun, optic, 0), 1);
        EXPECT_EQ(r->alignment[4], 0.0f) << "a range of 0: no alignment";
        EXPECT_EQ(r->alignment[5], 1.0f);
        // The aim needs both objects.
        float m[16];
        // On failure the result is still filled in, as the identity, so a caller that ignores the
        // return value gets no turn.
        EXPECT_FALSE(persGunsightMatrix(m, optic, nullptr, 300, 0));
        EXPECT_FALSE(persGunsightMatrix(m, nullptr, gun, 300, 0));
        EXPECT_EQ(m[0], 1.0f);
        EXPECT_EQ(m[4], 0.0f);
        loadMain("thinline 0 0 1 1\n");
        // A file without ammotype has no range table, and setting the object is refused with 0.
        EXPECT_EQ(persGunsightSetObject(0, nullptr, optic, 0), 0);
    }
    obmainKill();
}

TEST_F(GunsightControl, ThePublishedSetRangeReachesTheReadout)
{
    mlReadoutClear();
    loadMain("ammotype tankshell 3000\nsetrangeanglemax 1\nsetrangereadout\n");
    persGunsightSetRangeFraction(1);
    drawMain();
    // Drawing only publishes the set range; the control update passes it on to the readout. So the
    // order is draw, then step.
    step(16);
    EXPECT_EQ(mlReadoutGet().mode, ML_READOUT_VALUE);
    EXPECT_FLOAT_EQ(float(mlReadoutGet().range), persGunsightGetSetRange());
    EXPECT_GT(persGunsightGetSetRange(), 0);
    persGunsightBeginFrame();
    mlReadoutClear(); // as every frame starts
    step(16);
    EXPECT_EQ(mlReadoutGet().mode, ML_READOUT_NONE) << "not published this frame";
    // A knob past every angle of the table publishes 0 (the whole table is searched, no further).
    loadMain("ammotype tankshell 1000\nsetrangeanglemax 80\nsetrangereadout\n");
    drawMain();
    EXPECT_EQ(persGunsightGetSetRange(), 0);
    EXPECT_EQ(persGunsightControls().published, 1);
}

// ---------------------------------------------------------------- torpedo director

class TorpedoDirector : public GunsightControl {};

TEST_F(TorpedoDirector, AStationaryTargetIsHitStraightOn)
{
    // Target 2000 m off at 20 degrees, not moving: the run is 2000 m at 25 m/s and no lead.
    float run = 0, lead = 0.3f;
    // The lead starts at 0.3 so that a result of 0 shows it was written. The run is 2000 / 25 = 80
    // s.
    persGunsightSolveTorpedo(0.349f, 0.5f, 2000, 0, 25, &run, &lead);
    EXPECT_NEAR(run, 80, 1e-3);
    EXPECT_NEAR(lead, 0, 1e-4);
}

TEST_F(TorpedoDirector, ACrossingTargetNeedsLead)
{
    // A target 1000 m off crossing square to the line of sight at 10 m/s, a torpedo of 20 m/s:
    // they meet when (20 t)^2 = 1000^2 + (10 t)^2, t = 1000 / sqrt(300), aimed asin(10 / 20) ahead.
    float run = 0, lead = 0;
    const float B = 0.3f, A = 1.5707964f, R = 1000, Vt = 10, Vp = 20; // 90 degrees on the bow
    persGunsightSolveTorpedo(B, A, R, Vt, Vp, &run, &lead);
    // That is 57.74 s, in which the target covers 577 m and the torpedo 1155 m. The lead is 30
    // degrees, or 0.5236 rad.
    EXPECT_NEAR(run, 1000 / std::sqrt(300.0), 1e-2);
    EXPECT_NEAR(lead, 0.5236, 1e-3);
    // Opposite sides negate the lead.
    float lead2 = 0;
    // Only the sign of the angle on the bow changes. The run is the same by symmetry, so only the
    // lead is compared.
    persGunsightSolveTorpedo(B, -A, R, Vt, Vp, &run, &lead2);
    EXPECT_NEAR(lead2, -lead, 1e-5);
}

TEST_F(TorpedoDirector, NoSolutionGivesNoMarksAndNoNaN)
{
    struct Row {
        float B, A, R, Vt, Vp;
    } rows[] = {
        {0.3f, 0.5f, 1000, 20, 20},              // q 0: the target is as fast as the torpedo
        {1.5707964f, 1.5707964f, 1000, 5, 20},  // sin C 0
        {0.3f, 0.5f, 1000, 5, 0},               // a torpedo that does not run
        {0.3f, 0.5f, 0, 0, 20},                 // no range: no run
    };
    for (const Row& r : rows) {
        // Starting values that no failed solution produces: the run must become -1 while the lead
        // must still be the 0.25 put in here.
        float run = 5, lead = 0.25f;
        persGunsightSolveTorpedo(r.B, r.A, r.R, r.Vt, r.Vp, &run, &lead);
        EXPECT_EQ(run, -1) << r.B << " " << r.Vt;
        EXPECT_EQ(lead, 0.25f) << "the last lead is kept";
    }
    // Drawn: a requested computation that fails leaves only the scale line.
    FakePlayerVehicle ship(VEH_TYPE_SEA);
    for (int i = 0; i < 4; ++i)
        ship.own()->bodyToWorld[i][i] = 1;
    look(0);
    mlReadoutClear();
    loadMain("ammotype fish 0\ntorpedosolution 100\n");
    persGunsightControls().targetSpeed = 1; // 40 knots, as fast as the fish
    // A tenth of the range knob is 2000 m, the value the readout shows below.
    persGunsightControls().range = 0.1f;
    persGunsightControls().markedBearing = 0.3f;
    // The key only sets a request. The solution is computed during the next drawing, which then
    // clears the request.
    persGunsightKeyHandler(1, 0x50B, nullptr);
    drawMain();
    EXPECT_EQ(lines().size(), 1u);
    // The failed run of -1 stays in the controls, and the marks are left out while it is there.
    EXPECT_EQ(persGunsightControls().runTime, -1);
    EXPECT_EQ(persGunsightControls().computeRequest, 0);
    EXPECT_EQ(mlReadoutGet().mode, ML_READOUT_FULL);
    EXPECT_NEAR(mlReadoutGet().range, 2000, 1e-2) << "the inputs are still shown (metres)";
    // A stationary target: two marks, the lead mark at 0.
    persGunsightControls().targetSpeed = 0;
    persGunsightKeyHandler(1, 0x50B, nullptr);
    drawMain();
    const auto l = lines();
    ASSERT_EQ(l.size(), 3u);
    // 40 knots are 20.577759 m/s, so 2000 m take 97.19 s.
    EXPECT_NEAR(persGunsightControls().runTime, 2000 / 20.577759, 1e-2);
    // 1018.5916 units a radian is the same scale as 17.777779 a degree, which puts the mark at
    // 305.6.
    EXPECT_NEAR(l[1].x1, 0.3f * 1018.5916f, 1e-2) << "gyro angle minus the bearing we look at";
    EXPECT_NEAR(l[2].x1, 0, 1e-3);
    EXPECT_NEAR(l[1].y1, -100, 1e-4);
    EXPECT_NEAR(l[1].y2, 100, 1e-4);
    // A control key clears the run time, so the marks go.
    persGunsightKeyHandler(1, 0x506, nullptr);
    // Changing a control makes the old solution stale. A run time of 0 hides the marks just as -1
    // does, until the next request.
    EXPECT_EQ(persGunsightControls().runTime, 0);
    drawMain();
    EXPECT_EQ(lines().size(), 1u);
}

} // namespace
