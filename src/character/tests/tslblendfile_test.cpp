// Blend files: the text reader's lines and errors, and the loader's blend with its animations,
// bone masks and messages.
#include "char_fixture.h"

#include "character/tsl_local.h"
#include "character/tslblendfile.h"

#include <filesystem>

using namespace chartest;

namespace {

// Runs the reader once on construction and keeps its result, the blend text and the report
// together. The file name is fixed because it appears in the expected messages.
struct Read {
    explicit Read(const std::string& text, int bones = 58)
    {
        // The call is in the body and not an initialiser for ok: ok is declared first, so it would
        // be initialised before spec and report, which the reader fills, were constructed.
        ok = tslReadBlendText(text.data(), text.size(), "tslData\\TPS\\blends\\x.txt", bones, &spec, &report);
    }
    bool ok;
    tslBlendText spec;
    tslBlendReport report;
};

// Each reader gets a small text that differs in one point of the format, so a failure points to
// that rule.
TEST(BlendText, TheFilesOfTheFormat)
{
    Read one("version 2\ntype 1 0.5 2\nanim run.TSL 1\nend\n");
    ASSERT_TRUE(one.ok) << one.report.detail;
    EXPECT_EQ(one.spec.blendType, 1);
    EXPECT_FLOAT_EQ(one.spec.param1, 0.5f);
    EXPECT_FLOAT_EQ(one.spec.param2, 2.0f);
    ASSERT_EQ(one.spec.closed, 1);
    // The reader drops the .TSL suffix and puts the animation directory in front; the entry holds
    // a path ready for loading.
    EXPECT_STREQ(one.spec.entries[0].path, "TPS\\animations\\run");
    EXPECT_FLOAT_EQ(one.spec.entries[0].defaultWeight, 1.0f);
    // The default weight is stored once for the entry and not copied to the bones. Only a bone
    // with a line of its own is marked as set.
    for (bool set : one.spec.entries[0].set)
        EXPECT_FALSE(set);

    // The default is 0 here. "5 1" differs from it and sets bone 5; "5 0" equals it and is passed
    // over, so it does not undo the first line.
    Read masked("anim walk.TSL 0\r\n5 1\r\n5 0\r\n7 0\r\nend\r\n");  // CR LF lines
    ASSERT_TRUE(masked.ok);
    EXPECT_TRUE(masked.spec.entries[0].set[5]);
    EXPECT_FLOAT_EQ(masked.spec.entries[0].weights[5], 1.0f) << "a later default weight leaves it";
    EXPECT_FALSE(masked.spec.entries[0].set[7]) << "equal to the default: unset";

    // The closing "type bad" would be an error if it were reached. A successful read therefore
    // proves that the sixth entry and everything after it is left unread.
    Read six("anim a.TSL 1\nend\nanim b.TSL 1\nend\nanim c.TSL 1\nend\nanim d.TSL 1\nend\n"
             "anim e.TSL 1\nend\nanim f.TSL 1\nend\ntype bad\n");
    EXPECT_TRUE(six.ok) << "reading stops after the fifth end";
    EXPECT_EQ(six.spec.closed, 5);
    EXPECT_STREQ(six.spec.entries[4].path, "TPS\\animations\\e");

    // The unfinished second entry is not an error as long as another was closed; closed counts the
    // finished ones, so it is the limit for using entries.
    Read open("anim a.TSL 1\nend\nanim b.TSL 1\n5 0.5\n");
    ASSERT_TRUE(open.ok);
    EXPECT_EQ(open.spec.closed, 1) << "an entry without its end is not loaded";

    // Without its leading # the first line would be a malformed anim line. The bare # and the
    // blank line must be passed over as well.
    Read comments("# anim broken\n#\n\nversion 2\nanim a.TSL 0.25\nend\n");
    EXPECT_TRUE(comments.ok);
    EXPECT_FLOAT_EQ(comments.spec.entries[0].defaultWeight, 0.25f);

    // The two parameters of a type line are optional and stay 0 when left out.
    Read typeOnly("type 3\nanim a.TSL 1\nend\n");
    ASSERT_TRUE(typeOnly.ok);
    EXPECT_EQ(typeOnly.spec.blendType, 3);
    EXPECT_EQ(typeOnly.spec.param1, 0.0f);
}

TEST(BlendText, MalformedLinesReportTheirError)
{
    // The suffix is matched with its case, so walk.tsl fails where walk.TSL would pass. The line
    // "type 1 2 3" is well formed; it is rejected for its place after an animation. A data line
    // needs a bone that is not negative and a weight, so "-1 0.5" and "5" both fail.
    struct Row {
        const char* text;
        tslBlendError error;
        const char* detail;
        const char* stop;
    } rows[] = {
        {"anim walk.tsl 1\nend\n", tslBlendError::badAnim,
         "tslLoadBlendedAnimation: Bad anim line ''anim walk.tsl 1'' in blendfile tslData\\TPS\\blends\\x.txt",
         "tslLoadBlendedAnimation: Bad anim line in blendfile"},
        {"anim walk.TSL\nend\n", tslBlendError::badAnim, "Bad anim line ''anim walk.TSL''", nullptr},
        {"anim a.TSL 1\nend\ntype 1 2 3\n", tslBlendError::badType,
         "tslLoadBlendedAnimation: Bad type line ''type 1 2 3'' in blendfile tslData\\TPS\\blends\\x.txt",
         "tslLoadBlendedAnimation: Bad type line in blendfile"},
        {"type x\n", tslBlendError::badType, "Bad type line ''type x''", nullptr},
        {"anim a.TSL 1\n-1 0.5\nend\n", tslBlendError::badData,
         "tslLoadBlendedAnimation: Bad data line ''-1 0.5'' in animation TPS\\animations\\a blendfile "
         "tslData\\TPS\\blends\\x.txt",
         "tslLoadBlendedAnimation: Bad data line in animation"},
        {"anim a.TSL 1\n5\nend\n", tslBlendError::badData, "Bad data line ''5''", nullptr},
        {"version 2\n# nothing\n", tslBlendError::noAnimations,
         "tslLoadBlendedAnimation: No animation files specified in blendfile tslData\\TPS\\blends\\x.txt",
         "tslLoadBlendedAnimation: No animation files specified"},
        {"", tslBlendError::noAnimations, "No animation files", nullptr},
    };
    for (const Row& r : rows) {
        Read read(r.text);
        EXPECT_FALSE(read.ok) << r.text;
        EXPECT_EQ(read.report.error, r.error) << r.text;
        // The detail is only searched for the expected part, so the short rows need not repeat the
        // file name. The stop text below is compared whole, and a null skips it.
        EXPECT_NE(read.report.detail.find(r.detail), std::string::npos) << read.report.detail;
        if (r.stop) {
            EXPECT_EQ(read.report.stop, r.stop);
        }
    }
}

TEST(BlendText, BonesOutsideTheEntryOrTheSkeletonAreIgnoredAndLongLinesCut)
{
    // With 40 bones the valid ones are 0 to 39. Bones 300, 254 and 40 are each noted and skipped
    // without failing the read, and the valid line after them still counts.
    Read read("anim a.TSL 0\n300 1\n254 1\n40 1\n39 1\nend\n", 40);
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(read.spec.entries[0].set[39]);
    // The remainder keeps the index inside the array whatever the constant's value; as long as
    // that is above 40, this is simply bone 40.
    EXPECT_FALSE(read.spec.entries[0].set[40 % kTslBlendBones]) << "the skeleton has bones 0 to 39";
    EXPECT_NE(read.report.notes.find("bone 300 of animation TPS\\animations\\a"), std::string::npos)
        << read.report.notes;
    EXPECT_NE(read.report.notes.find("bone 254"), std::string::npos);
    EXPECT_NE(read.report.notes.find("bone 40"), std::string::npos);
    // Bone 254 was refused above only because of the skeleton's size: with 255 bones it is the
    // last valid one.
    Read all("anim a.TSL 0\n254 1\nend\n", 255);
    EXPECT_TRUE(all.spec.entries[0].set[254]);

    // A name of 230 characters is the most the anim line takes; the path stays terminated.
    std::string name(230, 'n');
    Read longest("anim " + name + ".TSL 1\nend\n");
    ASSERT_TRUE(longest.ok) << longest.report.detail;
    EXPECT_EQ(std::string(longest.spec.entries[0].path), "TPS\\animations\\" + name);
    // One more character, 231 in all, makes the whole line malformed; the name is not silently
    // shortened.
    Read tooLong("anim " + name + "n.TSL 1\nend\n");
    EXPECT_EQ(tooLong.report.error, tslBlendError::badAnim);
    // Past 255 characters a line is cut and its rest read as the next line.
    Read cut("anim a.TSL 1\n" + std::string(255, '#') + "end\n");
    EXPECT_TRUE(cut.ok);
    EXPECT_EQ(cut.spec.closed, 1) << "the rest of the long line is the end line";
}

// Builds a small data tree in the temporary directory and points the file system at it, so that
// the loader reads blend files written by each test. Blends passed through keep are released on
// tear-down, even when a fatal assertion leaves the test early.
class BlendFiles : public CharTest {
protected:
    void SetUp() override
    {
        CharTest::SetUp();
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        dir_ = std::filesystem::temp_directory_path() / ("vy7_blends_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_ / "tslData" / "TPS" / "animations");
        std::filesystem::create_directories(dir_ / "tslData" / "TPS" / "blends");
        const std::filesystem::path walk = std::filesystem::path(CHAR_FIXTURE_DIR) / "tslData" / "anim" / "walk.tsl";
        // Both animations are copies of the same file, so the tests tell them apart by name only.
        // copy_file throws if the target exists, which is why the tree has to be removed after
        // each test.
        std::filesystem::copy_file(walk, dir_ / "tslData" / "TPS" / "animations" / "run.tsl");
        std::filesystem::copy_file(walk, dir_ / "tslData" / "TPS" / "animations" / "walk.tsl");
        fsSetLooseDataDir(dir_.string());
    }
    void TearDown() override
    {
        // The blends go first, while the fixture they were loaded under is still up; the files are
        // deleted last.
        for (tslAnimationBlend* b : made_)
            tslReleaseBlendedAnimation(b);
        CharTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    void write(const char* name, const std::string& text)
    {
        // Binary mode writes the line ends exactly as given. The stream is a temporary and closes
        // at the end of the statement, so the file is complete before it is loaded.
        std::ofstream(dir_ / "tslData" / "TPS" / "blends" / name, std::ios::binary) << text;
    }
    // Hands the blend over to the tear-down and returns it unchanged. Null is passed through
    // without being recorded, so a failed load can still be checked by the caller.
    tslAnimationBlend* keep(tslAnimationBlend* b)
    {
        if (b)
            made_.push_back(b);
        return b;
    }
    std::filesystem::path dir_;
    std::vector<tslAnimationBlend*> made_;
};

TEST_F(BlendFiles, ALoadedBlendWithItsMasksAndAMissingAnimationLeftOut)
{
    // The missing animation comes first in the file on purpose: the others have to move up, so
    // walk lands in slot 0 and run in slot 1.
    write("a.txt", "version 2\ntype 1 0.5 2\nanim missing.TSL 1\nend\nanim walk.TSL 0\n5 1\nend\n"
                   "anim run.TSL 1\nend\n");
    LogCapture log;
    tslAnimationBlend* b = keep(tslLoadBlend("TPS\\blends\\a.txt", 58, 1));
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "a.txt");
    EXPECT_EQ(b->blendType, 1);
    EXPECT_FLOAT_EQ(b->param1, 0.5f);
    EXPECT_FLOAT_EQ(b->param2, 2.0f);
    EXPECT_EQ(b->duration, 0.0f);
    ASSERT_EQ(b->animationCount, 2) << "the two that loaded, in the first slots";
    EXPECT_EQ(b->animations[2], nullptr);
    EXPECT_STREQ(b->animations[0]->name, "walk");
    // Primary goes to the first animation that loaded, not to the first one named in the file.
    EXPECT_EQ(b->animations[0]->primary, 1);
    EXPECT_EQ(b->animations[1]->primary, 0);
    // Walk has a default of 0 and only bone 5 raised, so its neighbour 4 stays 0. Run has a
    // default of 1 without bone lines, which must reach up to 57, the last of the 58 bones.
    EXPECT_FLOAT_EQ(tsnGetTrackMaskBoneWeight(b->animations[0]->trackMask, 5), 1.0f);
    EXPECT_FLOAT_EQ(tsnGetTrackMaskBoneWeight(b->animations[0]->trackMask, 4), 0.0f);
    EXPECT_FLOAT_EQ(tsnGetTrackMaskBoneWeight(b->animations[1]->trackMask, 57), 1.0f);
    EXPECT_NE(log.text().find("tslLoadBlendedAnimation: Failed to load animation TPS\\animations\\missing in blend "
                              "tslData\\TPS\\blends\\a.txt"),
              std::string::npos);
}

TEST_F(BlendFiles, MissingFilesTooManyBonesAndMadeInCode)
{
    {
        LogCapture log;
        EXPECT_EQ(tslLoadBlend("TPS\\blends\\none.txt", 58, 1), nullptr);
        EXPECT_EQ(log.text().find("none.txt"), std::string::npos) << "a missing file is silent";
    }
    write("b.txt", "anim run.TSL 1\nend\n");
    {
        LogCapture log;
        // The limit is 255 bones: 256 is refused with a message although the file is good, and the
        // same file loads with 255 below.
        EXPECT_EQ(tslLoadBlend("TPS\\blends\\b.txt", 256, 1), nullptr);
        EXPECT_NE(log.text().find("bone count 256"), std::string::npos);
    }
    EXPECT_NE(keep(tslLoadBlend("TPS\\blends\\b.txt", 255, 1)), nullptr);
    EXPECT_EQ(tslLoadBlend(std::string(300, 'x').c_str(), 58, 1), nullptr) << "a joined path too long";

    tslAnimationBlend* dynamic = keep(tslCreateBlendedAnimation("TPS\\animations\\run", 58));
    ASSERT_NE(dynamic, nullptr);
    EXPECT_STREQ(dynamic->name, "dynamic");
    EXPECT_EQ(dynamic->animationCount, 1);
    EXPECT_EQ(dynamic->animations[0]->primary, 1);
    // A null path is not a failure: it gives a blend without animations, which has to be released
    // like the others.
    tslAnimationBlend* empty = keep(tslCreateBlendedAnimation(nullptr, 58));
    EXPECT_EQ(empty->animationCount, 0);
}

// Unlike a missing file, which returns null, a malformed one ends the process. The loader
// therefore runs in the death test's child, and what it prints is matched with the reader's short
// stop text.
TEST_F(BlendFiles, AMalformedFileStopsTheProgramWithTheReadersMessage)
{
    write("bad.txt", "anim walk.tsl 1\nend\n");
    EXPECT_DEATH(tslLoadBlend("TPS\\blends\\bad.txt", 58, 1), "tslLoadBlendedAnimation: Bad anim line in blendfile");
}

} // namespace
