// GLSL programs, the shader registry and definition file, shader includes and the device state
// uniforms. ctest runs this program twice: on the legacy GL path, and with VY7_GL_PATH=core on
// the core path.
#include "core/dbg.h"
#include "core/fs.h"
#include "app/rnmain.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/vertexbuffer.h"
#include "world/light.h"
#include "../../../tests/fakes/gl_window.h"

#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

namespace sfs = std::filesystem;

// Reads the environment on each call. getenv returns null for an unset variable, so the null check
// has to come before strcmp. Unset, or set to anything other than exactly "core", means the legacy
// path.
bool corePath()
{
    const char* v = getenv("VY7_GL_PATH");
    return v && strcmp(v, "core") == 0;
}

// Counts matches that don't overlap: the search goes on after the whole match, so "aaaa" holds
// "aa" twice, not three times. The searched text must not be empty, because the position would
// then never advance and the loop would not end.
int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// A private folder that serves as the file layer's folder.
class DataFolder {
public:
    DataFolder()
    {
        // The process id keeps two runs of the program apart, and the serial keeps apart the
        // folders made within one run, so no test sees files left by another.
        static int serial = 0;
        path_ = sfs::temp_directory_path() / ("glsl_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
        sfs::create_directories(path_);
    }
    ~DataFolder()
    {
        // With an error code, a failed delete is recorded instead of thrown; an exception leaving
        // a destructor would end the whole test program.
        std::error_code ec;
        sfs::remove_all(path_, ec);
    }
    void write(const std::string& relative, const std::string& text) const
    {
        // The name must be relative: joining a path with an absolute one drops the left side, and
        // the file would land outside the folder.
        sfs::path p = path_ / relative;
        // Makes the folders in between, so a name such as "fx/shaders/GLSL/sub/c.glsl" works at
        // the first write. Folders that already exist are no error.
        sfs::create_directories(p.parent_path());
        // Binary mode keeps CR LF and LF exactly as the test spelled them. The stream is a
        // temporary, so the file is flushed and closed at the end of this statement and can be
        // read straight after.
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string str() const { return path_.string(); }

private:
    sfs::path path_;
};

// ---------------------------------------------------------------- GL call counters

// GLEW's entry points are variables: a test swaps one for a counting wrapper for a while.
struct GlCounts {
    // The uniform count is one sum over the five wrapped glUniform entry points. A call through
    // another one, such as glUniform4f, isn't counted.
    int uniform = 0, bufferSubData = 0, useProgram = 0;
};
// The counters and the saved pointers are globals because a GL entry point is a plain function
// pointer: the wrappers have no object to keep state in.
GlCounts g_counts;
// The real entry points while the wrappers are installed. They are filled by the CountGlCalls
// constructor and mean nothing before the first one has run.
PFNGLUNIFORM1FVPROC g_uniform1fv;
PFNGLUNIFORM3FVPROC g_uniform3fv;
PFNGLUNIFORM4FVPROC g_uniform4fv;
PFNGLUNIFORM1IVPROC g_uniform1iv;
PFNGLUNIFORMMATRIX4FVPROC g_uniformMatrix4fv;
PFNGLBUFFERSUBDATAPROC g_bufferSubData;
PFNGLUSEPROGRAMPROC g_useProgram;

// Each wrapper counts and then forwards the same arguments, so GL ends up in the same state as
// without it and a test can still read values back. GLAPIENTRY has to match the calling convention
// of the pointer type.
void GLAPIENTRY countUniform1fv(GLint l, GLsizei n, const GLfloat* v) { ++g_counts.uniform; g_uniform1fv(l, n, v); }
void GLAPIENTRY countUniform3fv(GLint l, GLsizei n, const GLfloat* v) { ++g_counts.uniform; g_uniform3fv(l, n, v); }
void GLAPIENTRY countUniform4fv(GLint l, GLsizei n, const GLfloat* v) { ++g_counts.uniform; g_uniform4fv(l, n, v); }
void GLAPIENTRY countUniform1iv(GLint l, GLsizei n, const GLint* v) { ++g_counts.uniform; g_uniform1iv(l, n, v); }
void GLAPIENTRY countUniformMatrix4fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v)
{
    ++g_counts.uniform;
    g_uniformMatrix4fv(l, n, t, v);
}
void GLAPIENTRY countBufferSubData(GLenum t, GLintptr o, GLsizeiptr s, const void* d)
{
    ++g_counts.bufferSubData;
    g_bufferSubData(t, o, s, d);
}
void GLAPIENTRY countUseProgram(GLuint p) { ++g_counts.useProgram; g_useProgram(p); }

// Counts GL calls for as long as the object lives. GLEW must have loaded its pointers before it is
// made. Two must not live at once: the second would save the wrappers as the real entry points,
// and each wrapper would then call itself without end.
class CountGlCalls {
public:
    CountGlCalls()
    {
        // Counts start from zero in each scope. They aren't cleared at the end, so they can still
        // be read after the object is gone.
        g_counts = GlCounts{};
        // std::exchange installs the wrapper and hands back the pointer it replaced, which is what
        // the wrapper forwards to and what the destructor puts back.
        g_uniform1fv = std::exchange(__glewUniform1fv, countUniform1fv);
        g_uniform3fv = std::exchange(__glewUniform3fv, countUniform3fv);
        g_uniform4fv = std::exchange(__glewUniform4fv, countUniform4fv);
        g_uniform1iv = std::exchange(__glewUniform1iv, countUniform1iv);
        g_uniformMatrix4fv = std::exchange(__glewUniformMatrix4fv, countUniformMatrix4fv);
        g_bufferSubData = std::exchange(__glewBufferSubData, countBufferSubData);
        g_useProgram = std::exchange(__glewUseProgram, countUseProgram);
    }
    // Being a destructor, this also runs when an ASSERT leaves the test early, so no later test
    // calls GL through the wrappers.
    ~CountGlCalls()
    {
        __glewUniform1fv = g_uniform1fv;
        __glewUniform3fv = g_uniform3fv;
        __glewUniform4fv = g_uniform4fv;
        __glewUniform1iv = g_uniform1iv;
        __glewUniformMatrix4fv = g_uniformMatrix4fv;
        __glewBufferSubData = g_bufferSubData;
        __glewUseProgram = g_useProgram;
    }
};

// ---------------------------------------------------------------- include expansion (no GL)

struct IncludeRow {
    const char* what;
    std::string source;
    std::string expected;
};

class ShaderIncludeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fsSetMode(0);
        fsSetLooseDataDir(folder_.str());
        // The cycle and limit tests look for messages in the captured stderr, so the log
        // categories are switched on here.
        dbgSetCategories(DBG_ALL, true);
        folder_.write("fx/shaders/GLSL/b.glsl", "B1\n#include \"sub/c.glsl\"\n");
        folder_.write("fx/shaders/GLSL/sub/c.glsl", "C1\n");
    }
    // TearDown runs before folder_ is destroyed, so the file layer stops naming the folder before
    // its files are deleted.
    void TearDown() override { fsSetLooseDataDir(""); }

    // Writes the source as src/a.glsl, outside the include folder, expands it and returns a copy
    // of the text, so the next call can't change an earlier result. It also checks that the
    // returned count, the stored length and strlen agree; a stray zero byte in the text would make
    // them differ.
    std::string expand(const std::string& source)
    {
        folder_.write("src/a.glsl", source);
        // The shader text is shared state outside the fixture. Without the reset, the rows of a
        // table test would build on the text of the row before.
        oglResetShaderText();
        int n = oglExpandShaderIncludes("src/a.glsl", kOglShaderIncludeBase);
        EXPECT_EQ(n, oglShaderTextLength());
        EXPECT_EQ(size_t(n), strlen(oglShaderText()));
        return oglShaderText();
    }

    // Members are constructed before SetUp runs, so the folder exists when SetUp writes the
    // include files into it.
    DataFolder folder_;
};

TEST_F(ShaderIncludeTest, LinesAndIncludeFormsExpandAsWritten)
{
    // A line is taken in pieces of at most 255 characters and each piece gets its own CR LF, so
    // 300 characters come out as 255 and 45.
    const std::string x300(300, 'x');
    // Whatever line ends the source has, the expected text has CR LF after each line. An include
    // line that can't be resolved vanishes without leaving a blank line, while a line that doesn't
    // begin with the exact lower-case keyword is copied through.
    const IncludeRow rows[] = {
        {"nested include, then an ordinary line", "#include \"b.glsl\"\nA2\n", "B1\r\nC1\r\nA2\r\n"},
        {"missing include dropped silently", "#include \"nothere.glsl\"\nX\n", "X\r\n"},
        {"one quote only dropped", "#include \"b.glsl\nX\n", "X\r\n"},
        {"no quote dropped", "#include b.glsl\nX\n", "X\r\n"},
        {"empty name dropped", "#include \"\"\nX\n", "X\r\n"},
        {"indented include is ordinary text", "  #include \"b.glsl\"\n", "  #include \"b.glsl\"\r\n"},
        {"tab-indented include is ordinary text", "\t#include \"b.glsl\"\n", "\t#include \"b.glsl\"\r\n"},
        {"case-sensitive keyword", "#INCLUDE \"b.glsl\"\n", "#INCLUDE \"b.glsl\"\r\n"},
        {"text after the name ignored", "#include \"sub/c.glsl\" // c\nX\n", "C1\r\nX\r\n"},
        {"CR LF, LF and a missing last line end", "a\r\nb\nc", "a\r\nb\r\nc\r\n"},
        {"300-character line in two pieces", x300 + "\r\nz\r\n", std::string(255, 'x') + "\r\n" + std::string(45, 'x') + "\r\nz\r\n"},
        {"empty file", "", ""},
    };
    // Expectations don't stop the loop, so one run reports each failing row, named by its
    // description.
    for (const auto& row : rows)
        EXPECT_EQ(expand(row.source), row.expected) << row.what;
}

TEST_F(ShaderIncludeTest, MissingSourceAddsNothing)
{
    // Calls the expander directly, as expand() would create the source file that has to be missing
    // here.
    oglResetShaderText();
    EXPECT_EQ(oglExpandShaderIncludes("src/none.glsl", kOglShaderIncludeBase), 0);
    EXPECT_STREQ(oglShaderText(), "");
}

TEST_F(ShaderIncludeTest, IncludeCycleStopsAtFixedDepthWithLogLine)
{
    // Each expansion of loop.glsl adds one "L" line before it includes itself, so the number of
    // "L" lines is the number of levels that were opened.
    folder_.write("fx/shaders/GLSL/loop.glsl", "L\n#include \"loop.glsl\"\n");
    CaptureStderr();
    std::string text = expand("#include \"loop.glsl\"\nend\n");
    std::string log = GetCapturedStderr();
    // The source is depth 0; loop.glsl expands at depths 1 to the limit.
    EXPECT_EQ(countOf(text, "L\r\n"), kOglShaderIncludeDepth);
    // Reaching the limit drops only the innermost include. The outer files carry on, so the line
    // after the include in the source still arrives.
    EXPECT_THAT(text, testing::EndsWith("end\r\n"));
    EXPECT_THAT(log, HasSubstr("loop.glsl"));
    // Only the include that would pass the limit is logged, not each level on the way back out.
    EXPECT_EQ(countOf(log, "nested too deep"), 1);
}

TEST_F(ShaderIncludeTest, ExpansionStopsAtTheBufferLimitWithLogLine)
{
    std::string line(250, 'y');
    std::string big;
    for (int i = 0; i < 300; ++i) // 300 x 252 characters: past the limit
        big += line + "\n";
    folder_.write("fx/shaders/GLSL/big.glsl", big);
    CaptureStderr();
    std::string text = expand("#include \"big.glsl\"\n#include \"big.glsl\"\nafter\n");
    std::string log = GetCapturedStderr();
    // The text is filled to exactly the limit, cutting a line short if need be, not stopped at the
    // last whole line.
    EXPECT_EQ(int(text.size()), kOglShaderTextLimit);
    // Once full, nothing more goes in: neither the second include nor the closing line. The log
    // still holds a single message, although two includes ran into the limit.
    EXPECT_EQ(text.find("after"), std::string::npos);
    EXPECT_EQ(countOf(log, "stops at 65534 characters"), 1);
}

// ---------------------------------------------------------------- definition-file tables (no GL)

TEST(ShaderTables, UniformTypesByFirstContainedText)
{
    // A name matches by the text it contains, so the order of the tests matters:
    // "unsignedintsampler2d" also contains "intsampler2d" and "sampler2d", and "float_vec2"
    // contains "float". The longer text has to be tried first. This is also why "float_vec5" and
    // "myfloat" come out as plain floats. Case counts, and 0 means that no type was found.
    const struct {
        const char* text;
        uint32_t type;
        bool sampler;
    } rows[] = {
        {"samplerbuffer", GL_SAMPLER_BUFFER, true},
        {"sampler2darray", GL_SAMPLER_2D_ARRAY, true},
        {"samplerCube", GL_SAMPLER_CUBE, true},
        {"samplercube", 0, false},
        {"sampler2dshadow", GL_SAMPLER_2D_SHADOW, true},
        {"unsignedintsampler2d", GL_UNSIGNED_INT_SAMPLER_2D, true},
        {"intsampler2d", GL_INT_SAMPLER_2D, true},
        {"sampler2d", GL_SAMPLER_2D, true},
        {"float_vec2", GL_FLOAT_VEC2, false},
        {"float_vec3", GL_FLOAT_VEC3, false},
        {"float_vec4", GL_FLOAT_VEC4, false},
        {"float_mat2", GL_FLOAT_MAT2, false},
        {"float_mat3", GL_FLOAT_MAT3, false},
        {"float_mat4", GL_FLOAT_MAT4, false},
        {"float", GL_FLOAT, false},
        {"float_vec5", GL_FLOAT, false},
        {"myfloat", GL_FLOAT, false},
        {"int", GL_INT, false},
        {"Float", 0, false},
        {"bool", 0, false},
        {"", 0, false},
    };
    for (const auto& row : rows) {
        // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten
        // fails, also for the unknown types.
        bool sampler = !row.sampler;
        EXPECT_EQ(oglShaderUniformType(row.text, &sampler), row.type) << row.text;
        EXPECT_EQ(sampler, row.sampler) << row.text;
    }
}

TEST(ShaderTables, AttributeKindsByFirstContainedText)
{
    // "attribute_tangentnormal" contains "attribute_tangent", so it must be tried first, or it
    // would get 6 in place of 15. Text around a known name does no harm, as in
    // "x_attribute_color_y"; -1 means unknown.
    const struct {
        const char* text;
        int location;
    } rows[] = {
        {"attribute_normal", 1},       {"attribute_position", 0},      {"attribute_texcoord0", 2},
        {"attribute_texcoord1", 3},    {"attribute_texcoord2", 4},     {"attribute_texcoord3", 5},
        {"attribute_tangentnormal", 15}, {"attribute_tangent", 6},     {"attribute_binormal", 7},
        {"attribute_color", 8},        {"x_attribute_color_y", 8},     {"attribute_texcoord4", -1},
        {"normal", -1},                {"", -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(oglShaderAttributeLocation(row.text), row.location) << row.text;
}

// ---------------------------------------------------------------- normal matrix (no GL)

TEST(NormalMatrix, AffineAndGeneralInverseAgainstHandWorkedValues)
{
    // The expected matrix is the transposed inverse, worked out with the translation in elements
    // 12 to 14 taken as zero. For the quarter turn, the upper rows (0, 2) and (-2, 0) have the
    // inverse (0, -0.5) and (0.5, 0), which transposes to (0, 0.5) and (-0.5, 0). In the third
    // row, the 1 in element 3 becomes -0.5 in element 12, and the 9s leave no trace.
    const struct {
        const char* what;
        float mv[16];
        float normal[16];
    } rows[] = {
        {"scale with translation (affine)",
         {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 5, 6, 7, 1},
         {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 1}},
        {"quarter turn about z with scale 2 (affine)",
         {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1},
         {0, 0.5f, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1}},
        {"element 3 set (general inverse)",
         {2, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 9, 9, 9, 1},
         {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5f, 0, 0, 1}},
        {"element 15 not 1 (general inverse)",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f}},
    };
    for (const auto& row : rows) {
        float out[16];
        oglComputeNormalMatrix(row.mv, out);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(out[i], row.normal[i], 1e-6f) << row.what << " element " << i;
    }
}

// ---------------------------------------------------------------- GL fixture

class GlslTest : public ::testing::Test {
protected:
    // A failed ASSERT in here skips the test body, but gtest still calls TearDown, which is why
    // TearDown checks what exists before it frees it.
    void SetUp() override
    {
        // The path is chosen first, ahead of the window, the context and the device, and the test
        // bodies branch on the same flag.
        legacy_ = !corePath();
        oglSetLegacyProfile(legacy_);
        ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
        window_ = platWindowCreate("glsl test", 0, 0, 64, 48, PLAT_WINDOW_HIDDEN, nullptr);
        VY7_ASSERT_GL_WINDOW(window_);
        // Any display depth: fall back to whatever colour buffer the server has.
        if (!platGlCreateContext(window_, PlatGlAttributes{})) {
            // A smaller colour and depth format is enough: the tests that check pixels draw into
            // their own RGBA8 framebuffer, so the depth of the display doesn't affect their
            // results.
            PlatGlAttributes small;
            small.colourBits = 16;
            small.alphaBits = 0;
            small.depthBits = 16;
            ASSERT_TRUE(platGlCreateContext(window_, small));
        }
        ASSERT_EQ(oglStartDevice(), 1);
        // Many tests check log text, so the categories are on before the test body starts.
        dbgSetCategories(DBG_ALL, true);
        fsSetMode(0);
        // The sample data is the default. A test that writes its own shader files has to call
        // useFolder() before it asks for them.
        useSample();
    }

    void TearDown() override
    {
        // Shader and program objects can only be deleted while their context is current, so they
        // go first, then the device, then the context, and the window last.
        oglKillShaders();
        // The device may be down when SetUp failed part of the way through.
        if (oglIsDeviceUp())
            oglKill();
        if (window_) {
            platGlDeleteContext(window_); // no later test finds it current
            platWindowDestroy(window_);
        }
        fsSetLooseDataDir("");
        // The profile is global and outlives the fixture, so it goes back to legacy for whatever
        // runs next in this process.
        oglSetLegacyProfile(true);
    }

    // Both helpers switch the whole file layer, so every later read goes to the folder chosen
    // last; files of the other one are no longer found.
    void useSample() { fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/fx"); }
    void useFolder() { fsSetLooseDataDir(folder_.str()); }

    // Version line and input/output words of the path in use.
    std::string vertex(const std::string& body) const
    {
        // The version line has to come first in a GLSL source, so the body is appended. The body
        // can use position but must not declare it again.
        return legacy_ ? "#version 120\nattribute vec3 position;\n" + body
                       : "#version 140\nin vec3 position;\n" + body;
    }
    // The colour is an expression that gives a vec4 and goes straight into the output. The core
    // text declares an output of its own, named c, so declarations and expressions passed in must
    // not use that name for anything else.
    std::string fragment(const std::string& decl, const std::string& colour) const
    {
        return legacy_ ? "#version 120\n" + decl + "\nvoid main() { gl_FragColor = " + colour + "; }\n"
                       : "#version 140\nout vec4 c;\n" + decl + "\nvoid main() { c = " + colour + "; }\n";
    }

    // A program of two shader files written into the folder.
    glslProgram* program(const char* name, const std::string& vert, const std::string& frag)
    {
        // The name must be new to the registry: for a known name, getProgram returns the existing
        // program and ignores the paths. Nothing is linked here; that happens at the first
        // apply().
        std::string v = std::string("fx/shaders/GLSL/") + name + ".vert";
        std::string f = std::string("fx/shaders/GLSL/") + name + ".frag";
        folder_.write(v, vert);
        folder_.write(f, frag);
        return OpenGLShader::instance().getProgram(name, v.c_str(), f.c_str());
    }

    // Asks GL itself and not the cached copy, so it shows what was really uploaded. The array has
    // room for a 4x4 matrix, the largest float uniform in use. For a name that isn't active, GL
    // records an error and the result stays 0.
    static float uniformValue(glslProgram* p, const char* name, int component)
    {
        float v[16] = {};
        glGetUniformfv(p->glName(), glGetUniformLocation(p->glName(), name), v);
        return v[component];
    }

    bool legacy_ = true;
    PlatWindow* window_ = nullptr;
    DataFolder folder_;
};

// ---------------------------------------------------------------- sample programs

TEST_F(GlslTest, SampleDefinitionsLinkEveryProgram)
{
    // Only the load runs under the capture, so the text checked below comes from reading,
    // compiling and linking the sample programs.
    CaptureStderr();
    bool loaded = oglLoadShaders();
    std::string log = GetCapturedStderr();
    ASSERT_TRUE(loaded);
    EXPECT_THAT(log, testing::Not(HasSubstr("glLinkProgram: FAILED")));
    EXPECT_THAT(log, testing::Not(HasSubstr("glCompileShader: FAILED")));
    EXPECT_THAT(log, HasSubstr("UNIFORM: name: "));
    EXPECT_THAT(log, HasSubstr("ATTRIBUTE: name: "));
    EXPECT_EQ(oglGetCurrentProgram(), nullptr); // loading ends with no program current

    // The tree and grass programs on both paths, then each path's own.
    std::vector<std::string> expected = {"BillboardShader", "BillboardShaderNormal", "BranchDepth", "BranchShader",
                                         "BranchShaderNormal", "FrondDepth", "FrondShader", "HorizShader",
                                         "HorizShaderNormal", "LeafDepth", "LeafShader", "LeafShaderNormal",
                                         "arbgrass", "arbgrassshadow"};
    // The lists are compared as a whole, so their order matters: names run in byte order, upper
    // case before lower case. Each path's own names sort after "arbgrassshadow", which is why
    // appending them keeps the order. A new sample program has to be inserted at its sorted place.
    const std::vector<std::string> own = legacy_
        ? std::vector<std::string>{"cloth", "coasteffect", "colored_circle", "default", "fpsnormal", "normalmap", "normalmapshadow",
                                   "ocean", "oceanshadow", "shadow", "specularmap", "specularmapshadow", "terrain3"}
        : std::vector<std::string>{"colored_circle", "default", "drawtexture", "flagprogram", "flare", "horiz", "icon",  "instanced",   "moon",  "normalmap", "particle",
                                   "sky",     "skybox", "specularmap", "stars", "terrain", "terrain3", "water"};
    expected.insert(expected.end(), own.begin(), own.end());
    std::vector<std::string> names;
    for (auto& [name, p] : OpenGLShader::instance().programs()) {
        names.push_back(name);
        // Loading leaves nothing to do at first use: each program is already linked and has no
        // link pending.
        EXPECT_TRUE(p->isLinked()) << name;
        EXPECT_FALSE(p->needsLink()) << name;
    }
    EXPECT_EQ(names, expected);

    glslProgram* normalmap = OpenGLShader::instance().findProgram("normalmap");
    ASSERT_NE(normalmap, nullptr);
    EXPECT_EQ(glGetAttribLocation(normalmap->glName(), "tangentnormal"), 15);
    EXPECT_EQ(glGetAttribLocation(normalmap->glName(), "tangent"), 6);
    EXPECT_EQ(glGetAttribLocation(normalmap->glName(), "binormal"), 7);
    // The program's own record of its attributes must agree with what GL reports.
    const glslProgram::ActiveAttribute* tn = normalmap->findActiveAttribute("tangentnormal");
    ASSERT_NE(tn, nullptr);
    EXPECT_EQ(tn->location, 15);

    glslProgram* def = OpenGLShader::instance().findProgram("default");
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(def->materialConstants && def->ka && def->kd && def->ks && def->shininess);
    if (legacy_) {
        // These compare pointers, not values. The legacy programs hold the same shared Uniform
        // objects, so a value set once on the shared object is seen by each program that has it.
        EXPECT_EQ(def->polycolor, oglGetLegacyPolyColor());
        EXPECT_EQ(def->lightingEnabled, oglGetLegacyLightingEnabled());
        EXPECT_EQ(def->findUniform("lightsource[1].enabled"), oglGetLegacyLightUniform(1, 0));
        EXPECT_NE(def->findActiveUniform("lightsource[0].diffuse"), nullptr);
        EXPECT_EQ(oglFindBlockBuffer("dynamicglobal"), nullptr);
    } else {
        EXPECT_EQ(def->polycolor, nullptr);
        EXPECT_EQ(oglGetLegacyPolyColor(), nullptr);
        EXPECT_THAT(log, HasSubstr("BLOCKNAME: MatrixBlock"));
        EXPECT_THAT(log, HasSubstr("BLOCK UNIFORM b_MVMatrix: size = 1 byteoffset = 0 type = 8b5c"));
        EXPECT_EQ(countOf(log, "BLOCK UNIFORM b_MVMatrix:"), 1); // layout read at the first link only
        // Every block a program declares sits at its BaseID point.
        const char* blocks[] = {"MatrixBlock", "LightBlock0", "LightBlock1", "LightBlock2", "LightBlock3",
                                "AmbientBlock", "FogBlock", "TextureMatrixBlock"};
        for (const char* b : blocks) {
            GLuint index = glGetUniformBlockIndex(def->glName(), b);
            // Stops here for a missing block, since asking GL about an invalid index would only
            // add a GL error on top.
            ASSERT_NE(index, GL_INVALID_INDEX) << b;
            GLint binding = -1;
            glGetActiveUniformBlockiv(def->glName(), index, GL_UNIFORM_BLOCK_BINDING, &binding);
            // The binding is checked on both sides, in GL's state for the program and in the block
            // object, because data reaches the shader only if the two agree.
            EXPECT_EQ(binding, oglBaseID(b)) << b;
            oglUniformBlock* block = oglFindUniformBlock(b);
            ASSERT_NE(block, nullptr) << b;
            EXPECT_EQ(block->binding(), oglBaseID(b));
            EXPECT_NE(block->buffer(), 0u);
        }
        EXPECT_EQ(oglBaseID("FogBlock"), 6);
        oglTextureObject* global = oglFindBlockBuffer("dynamicglobal");
        ASSERT_NE(global, nullptr);
        EXPECT_EQ(global->capacity(), 65536u);
        const float texel[4] = {1, 2, 3, 4};
        // The arguments are size, data and offset. 16 bytes at 65520 end exactly at 65536 and fit;
        // at 65528 they would end at 65544, so the write is refused.
        EXPECT_TRUE(global->subData(16, texel, 65536 - 16));
        EXPECT_FALSE(global->subData(16, texel, 65536 - 8));
    }
    // GL keeps an error until it is asked for, so this one check covers the calls made since the
    // last time errors were read.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlslTest, MissingDefinitionFileLoadsNothing)
{
    // The folder is empty at this point, so there is no definition file to find. Loading has to
    // report false and leave the registry without programs.
    useFolder();
    EXPECT_FALSE(oglLoadShaders());
    EXPECT_TRUE(OpenGLShader::instance().programs().empty());
}

// ---------------------------------------------------------------- definition file

TEST_F(GlslTest, DefinitionFileElements)
{
    useFolder();
    std::string vert = vertex("void main() { gl_Position = vec4(position, 1.0); }\n");
    std::string frag = fragment("uniform sampler2D shadowish; uniform mat4 m; uniform vec4 arr[4];",
                                "texture2D(shadowish, vec2(0.5)) + m[0] + arr[3]");
    // Only the sampling function differs between the paths: texture2D in the legacy shader,
    // texture in the core one.
    if (!legacy_)
        frag = fragment("uniform sampler2D shadowish; uniform mat4 m; uniform vec4 arr[4];",
                        "texture(shadowish, vec2(0.5)) + m[0] + arr[3]");
    folder_.write("fx/shaders/GLSL/p.vert", vert);
    folder_.write("fx/shaders/GLSL/p.frag", frag);
    // The elements outside a program belong to none and must be dropped, also between two
    // programs. The second p1 is ignored. The statesetonly check looks for lower-case "true", so
    // "trueX" skips the program as well while "True" keeps it; onetimeapply is the other way round
    // and ignores case, so "TrUe" counts and "yes" doesn't.
    folder_.write("defs.xml", R"(<shaders>
  <uniform name="stray" type="float"/>
  <vertexshader>fx/shaders/GLSL/p.vert</vertexshader>
  <program name="p1">
    <vertexshader> fx/shaders/GLSL/p.vert </vertexshader>
    <fragmentshader>fx/shaders/GLSL/p.frag</fragmentshader>
    <uniform name="shadowish" type="sampler2dshadow" unit="3"/>
    <uniform name="noUnit" type="sampler2d"/>
    <uniform name="m" type="float_mat4" onetimeapply="TrUe"/>
    <uniform name="arr" type="float_vec4" numelements="4" onetimeapply="yes"/>
    <uniform name="f" type="float"/>
    <uniform name="f" type="float_vec4"/>
    <uniform name="odd" type="boolean"/>
    <uniform type="float"/>
    <attribute name="position" type="attribute_position"/>
    <attribute name="tn" type="attribute_tangentnormal"/>
    <attribute name="none" type="attribute_unknown"/>
    <materialconstants name="kd ke"/>
  </program>
  <uniform name="between" type="float"/>
  <attribute name="between" type="attribute_color"/>
  <program name="p1"><uniform name="second" type="float"/></program>
  <program name="skipped" statesetonly="true"><uniform name="x" type="float"/></program>
  <program name="skipped2" statesetonly="trueX"/>
  <program name="kept" statesetonly="True">
    <vertexshader>fx/shaders/GLSL/p.vert</vertexshader>
    <fragmentshader>fx/shaders/GLSL/p.frag</fragmentshader>
    <transformfeedbackvaryings first="gl_Position" second="gl_Position"/>
  </program>
  <program name="empty"><materialconstants/></program>
</shaders>)");
    CaptureStderr();
    ASSERT_TRUE(oglReadShaderDefinitions("defs.xml"));
    std::string log = GetCapturedStderr();

    OpenGLShader& registry = OpenGLShader::instance();
    EXPECT_EQ(registry.findProgram("skipped"), nullptr);
    EXPECT_EQ(registry.findProgram("skipped2"), nullptr);
    ASSERT_NE(registry.findProgram("kept"), nullptr);
    glslProgram* p1 = registry.findProgram("p1");
    ASSERT_NE(p1, nullptr);
    EXPECT_TRUE(p1->isLinked()) << log;
    EXPECT_EQ(p1->attachedShaderCount(), 2); // the trimmed path is the same shader
    EXPECT_EQ(p1->findUniform("stray"), nullptr);
    EXPECT_EQ(p1->findUniform("between"), nullptr);
    EXPECT_EQ(p1->findUniform("second"), nullptr); // the first definition of a name wins

    Uniform* shadow = p1->findUniform("shadowish");
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->type(), uint32_t(GL_SAMPLER_2D_SHADOW));
    // A sampler's value is its texture unit, stored as an integer. Without a unit attribute it is
    // 0.
    EXPECT_EQ(shadow->ints()[0], 3);
    ASSERT_NE(p1->findUniform("noUnit"), nullptr);
    EXPECT_EQ(p1->findUniform("noUnit")->ints()[0], 0);
    EXPECT_EQ(p1->findUniform("m")->type(), uint32_t(GL_FLOAT_MAT4));
    EXPECT_EQ(p1->findUniform("m")->oneTimeApply, 1);
    EXPECT_EQ(p1->findUniform("m")->elementCount(), 1);
    EXPECT_EQ(p1->findUniform("arr")->elementCount(), 4);
    EXPECT_EQ(p1->findUniform("arr")->oneTimeApply, 0);
    EXPECT_EQ(p1->findUniform("f")->type(), uint32_t(GL_FLOAT)); // the program keeps the first type
    // "boolean" contains none of the known type names, so no uniform is made for it.
    EXPECT_EQ(p1->findUniform("odd"), nullptr);
    EXPECT_TRUE(p1->materialConstants && p1->kd);
    // The names are matched one by one: "kd" is known and "ke" is passed over, so only one
    // constant is set. In the program "empty", the bare element sets the flag without naming any.
    EXPECT_FALSE(p1->ka || p1->ks || p1->shininess);
    EXPECT_TRUE(registry.findProgram("empty")->materialConstants);

    EXPECT_EQ(glGetAttribLocation(p1->glName(), "position"), 0);
    // The list keeps duplicates: the same varying named twice gives two entries.
    EXPECT_EQ(registry.findProgram("kept")->transformFeedbackVaryings(),
              (std::vector<std::string>{"gl_Position", "gl_Position"}));
    // The sampler values reached GL at the program's first upload.
    p1->apply();
    // glUniform calls write to the program in use, so apply() has to come before the upload.
    p1->applyUniforms();
    // Starts at -1, which is no texture unit, so a query that writes nothing can't pass for the
    // expected 3.
    GLint unit = -1;
    glGetUniformiv(p1->glName(), glGetUniformLocation(p1->glName(), "shadowish"), &unit);
    EXPECT_EQ(unit, 3);
    // "[0]" ends an array uniform's name in GL's report: the entry has the bare name.
    EXPECT_NE(p1->findActiveUniform("arr"), nullptr);
    EXPECT_EQ(p1->findActiveUniform("arr[0]"), nullptr);
    if (legacy_)
        EXPECT_EQ(p1->polycolor, oglGetLegacyPolyColor());
    else
        EXPECT_EQ(p1->polycolor, nullptr);
}

// ---------------------------------------------------------------- program life

TEST_F(GlslTest, ProgramWithoutShadersIsNeverCurrent)
{
    // Without shaders there is nothing to link: the GL name stays 0, and apply() leaves no program
    // current. A null shader is refused.
    glslProgram* p = OpenGLShader::instance().getProgram("bare");
    p->apply();
    EXPECT_EQ(oglGetCurrentProgram(), nullptr);
    EXPECT_EQ(p->glName(), 0u);
    EXPECT_FALSE(p->addShader(nullptr));
}

TEST_F(GlslTest, FailedLinkLoggedOnceUntilMarked)
{
    useFolder();
    // The vertex shader compiles but has no main(), so the failure comes from the link step and
    // not from the compiler.
    glslProgram* p = program("broken", vertex("void helper() {}\n"),
                             fragment("", "vec4(1.0)"));
    CaptureStderr();
    // The first apply() tries the link and logs the failure. The next two must neither try nor log
    // again, or a broken program would fill the log each time it is used.
    for (int i = 0; i < 3; ++i) {
        p->apply();
        EXPECT_EQ(oglGetCurrentProgram(), nullptr);
        EXPECT_FALSE(p->isLinked());
    }
    std::string log = GetCapturedStderr();
    EXPECT_EQ(countOf(log, "glLinkProgram: FAILED"), 1);

    // A new source marks it: the next apply links and makes it current.
    glslShader* v = OpenGLShader::instance().getVertexShader("fx/shaders/GLSL/broken.vert");
    v->setSource(vertex("void main() { gl_Position = vec4(position, 1.0); }\n").c_str());
    refDrop(v);
    EXPECT_TRUE(p->needsLink());
    p->apply();
    EXPECT_TRUE(p->isLinked());
    EXPECT_EQ(oglGetCurrentProgram(), p);
}

TEST_F(GlslTest, AProgramWhoseShaderDoesNotCompileIsNeverLinked)
{
    useFolder();
    // This body is a syntax error, so the failure comes one step earlier than in the test above:
    // at compile time.
    glslProgram* p = program("uncompiled", vertex("void main() { this is not a shader }\n"), fragment("", "vec4(1.0)"));
    CaptureStderr();
    p->apply();
    std::string log = GetCapturedStderr();
    EXPECT_FALSE(p->isLinked());
    EXPECT_EQ(oglGetCurrentProgram(), nullptr);
    EXPECT_EQ(countOf(log, "glLinkProgram: FAILED"), 0) << "the link was never tried";
    // The message names the file at fault, and no link failure is logged that would hide the
    // compile error.
    EXPECT_EQ(countOf(log, "glLinkProgram: uncompiled not linked: fx/shaders/GLSL/uncompiled.vert didn't compile"), 1)
        << log;

    // The mended source compiles and the program links.
    glslShader* v = OpenGLShader::instance().getVertexShader("fx/shaders/GLSL/uncompiled.vert");
    // Setting the source is enough to get both the compile and the link tried again at the next
    // apply().
    v->setSource(vertex("void main() { gl_Position = vec4(position, 1.0); }\n").c_str());
    refDrop(v);
    p->apply();
    EXPECT_TRUE(p->isLinked());
    EXPECT_EQ(oglGetCurrentProgram(), p);
}

TEST_F(GlslTest, RegistryKeepsOneObjectPerNameAndPath)
{
    useFolder();
    folder_.write("fx/shaders/GLSL/one.vert", vertex("void main() { gl_Position = vec4(position, 1.0); }\n"));
    OpenGLShader& registry = OpenGLShader::instance();
    glslShader* a = registry.getVertexShader("fx/shaders/GLSL/one.vert");
    glslShader* b = registry.getVertexShader("fx/shaders/GLSL/one.vert");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->referenceCount(), 3); // the registry's and ours
    EXPECT_EQ(a->fileName(), "fx/shaders/GLSL/one.vert");
    // A missing file still gives a shader object, with an empty source, so the caller gets a
    // reference to drop here too.
    glslShader* missing = registry.getFragmentShader("fx/shaders/GLSL/none.frag");
    EXPECT_EQ(missing->source(), "");
    refDrop(a);
    refDrop(b);
    refDrop(missing);

    // With no fragment path, the program has one shader. The call after it asks for the same name
    // with other paths and gets this program back unchanged.
    glslProgram* p = registry.getProgram("one", "fx/shaders/GLSL/one.vert", nullptr);
    EXPECT_EQ(registry.getProgram("one", "x.vert", "y.frag"), p);
    EXPECT_EQ(p->attachedShaderCount(), 1);
    // The local references were dropped above, but the pointer is still valid because the registry
    // keeps its own.
    EXPECT_FALSE(p->addShader(a)); // already attached
}

TEST_F(GlslTest, NewAttributeLocationRelinksWithoutAttachingAgain)
{
    useFolder();
    std::string in = legacy_ ? "attribute" : "in";
    glslProgram* p = program("attrs", vertex(in + " vec4 extra;\nvoid main() { gl_Position = vec4(position, 1.0) + extra; }\n"),
                             fragment("", "vec4(1.0)"));
    // GL uses a bound attribute location only at the next link. Set before the first apply(), 3
    // takes effect at once; the later change to 9 has to mark the program for another link.
    p->setAttributeLocation("extra", 3);
    p->apply();
    ASSERT_TRUE(p->isLinked());
    EXPECT_EQ(glGetAttribLocation(p->glName(), "extra"), 3);
    p->setAttributeLocation("extra", 9);
    EXPECT_TRUE(p->needsLink());
    p->apply();
    ASSERT_TRUE(p->isLinked());
    EXPECT_EQ(glGetAttribLocation(p->glName(), "extra"), 9);
    EXPECT_EQ(p->findActiveAttribute("extra")->location, 9);
    // Attaching a shader that is already attached is a GL error, so the relink must not do it
    // again. The count of 2 and the error check at the end both show this.
    GLint attached = 0;
    glGetProgramiv(p->glName(), GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlslTest, ArrayNamesKeepTextAfterTheFirstElement)
{
    useFolder();
    // GL reports the names "w[0]" and "s[0].a". Only an "[0]" at the very end is cut, so "w" is
    // found by its bare name, while the members of a struct array keep their index. The shader
    // reads from both arrays so that they stay active.
    std::string decl = "struct S { float a; float b; };\nuniform S s[2];\nuniform float w[3];";
    glslProgram* p = program("arrays", vertex("void main() { gl_Position = vec4(position, 1.0); }\n"),
                             fragment(decl, "vec4(s[0].a + s[1].b + w[2])"));
    p->apply();
    ASSERT_TRUE(p->isLinked());
    EXPECT_NE(p->findActiveUniform("w"), nullptr);
    EXPECT_EQ(p->findActiveUniform("w[0]"), nullptr);
    EXPECT_NE(p->findActiveUniform("s[0].a"), nullptr);
    EXPECT_EQ(p->findActiveUniform("s"), nullptr);
}

TEST_F(GlslTest, UniformOfAnotherTypeBelongsToTheCaller)
{
    // No shaders and no link are needed, since uniform objects live on the program's side and not
    // in GL.
    glslProgram* p = OpenGLShader::instance().getProgram("types");
    Uniform* f = p->getUniform("u", GL_FLOAT);
    EXPECT_EQ(p->getUniform("u", GL_FLOAT), f);
    // The name is taken by a float, so this object isn't stored in the program. The caller holds
    // the only reference and must drop it, while f belongs to the program and must not be dropped.
    Uniform* v = p->getUniform("u", GL_FLOAT_VEC4);
    ASSERT_NE(v, f);
    EXPECT_EQ(p->findUniform("u"), f);
    EXPECT_EQ(v->referenceCount(), 1);
    refDrop(v);
    EXPECT_FALSE(f->setVec4(1, 2, 3, 4)); // a float refuses a vec4
    // A refused set must leave the count alone, as a raised count would mean a new value to
    // upload.
    EXPECT_EQ(f->modificationCount(), 0u);
}

TEST_F(GlslTest, CoreBlocksMissingFromTheMapAreLoggedAndLeftUnbound)
{
    if (legacy_)
        GTEST_SKIP() << "uniform blocks belong to the core path";
    useFolder();
    // This test doesn't load the sample definitions, so it fills the map of block names and
    // binding points itself.
    oglInitBaseIDMap();
    std::string decl = "layout(std140) uniform UnknownBlock { vec4 b_x; };\n"
                       "layout(std140) uniform FogBlock { vec4 b_fogcolor; float b_end; float b_scale; };";
    glslProgram* a = program("blocks_a", vertex("void main() { gl_Position = vec4(position, 1.0); }\n"),
                             fragment(decl, "b_x + b_fogcolor"));
    glslProgram* b = program("blocks_b", vertex("void main() { gl_Position = vec4(position, 1.0); }\n"),
                             fragment(decl, "b_x * b_end"));
    CaptureStderr();
    a->apply();
    b->apply();
    std::string log = GetCapturedStderr();
    ASSERT_TRUE(a->isLinked() && b->isLinked()) << log;
    // The unknown block is logged for each program that declares it, here two. FogBlock's layout
    // is read and logged only once, at the first link that meets it.
    EXPECT_EQ(countOf(log, "BLOCKNAME UnknownBlock not found. Add to BaseID map in glslProgram.cpp"), 2);
    EXPECT_EQ(oglFindUniformBlock("UnknownBlock"), nullptr);
    EXPECT_EQ(countOf(log, "BLOCK UNIFORM b_end:"), 1);
    // A block binding is state of the single program, so it must be set in both, even though the
    // block object is shared.
    for (glslProgram* p : {a, b}) {
        GLint binding = -1;
        glGetActiveUniformBlockiv(p->glName(), glGetUniformBlockIndex(p->glName(), "FogBlock"), GL_UNIFORM_BLOCK_BINDING, &binding);
        EXPECT_EQ(binding, 6);
    }
}

// ---------------------------------------------------------------- uploads

TEST_F(GlslTest, UnchangedUniformsUploadNothingAndValuesBehindTheCacheStay)
{
    useFolder();
    glslProgram* p = program("up", vertex("void main() { gl_Position = vec4(position, 1.0); }\n"),
                             fragment("uniform vec4 tint; uniform float k;", "tint * k"));
    // Values are stored in these objects, and applyUniforms() sends the ones that changed. The
    // name "unused" appears in neither shader, so GL has no location for it.
    Uniform* tint = p->getUniform("tint", GL_FLOAT_VEC4);
    Uniform* k = p->getUniform("k", GL_FLOAT);
    Uniform* unused = p->getUniform("unused", GL_FLOAT);
    p->apply();
    ASSERT_TRUE(p->isLinked());
    {
        // Made after apply(), so uniform calls during the link and first use aren't counted.
        CountGlCalls counting;
        p->applyUniforms();
        EXPECT_EQ(g_counts.uniform, 0); // never given a value: GL keeps its own
        tint->setVec4(1, 0, 0, 1);
        k->setFloat(2);
        unused->setFloat(5); // optimised away: harmless
        p->applyUniforms();
        // One call each for tint and k. The third uniform has no place in the program and costs no
        // call.
        EXPECT_EQ(g_counts.uniform, 2);
        // Setting equal values doesn't raise the modification count, so neither the full upload
        // nor the single one calls GL, and the count stays at 2.
        tint->setVec4(1, 0, 0, 1);
        k->setFloat(2);
        p->applyUniforms();
        p->applyUniform(tint);
        EXPECT_EQ(g_counts.uniform, 2);
    }
    EXPECT_EQ(tint->modificationCount(), 1u);
    // Writes green straight to GL without the Uniform object knowing. Setting the cached red again
    // is no change, so nothing is uploaded and component 1 still reads 1. Code that calls
    // glUniform directly has to expect this.
    glUniform4f(glGetUniformLocation(p->glName(), "tint"), 0, 1, 0, 1);
    tint->setVec4(1, 0, 0, 1);
    p->applyUniforms();
    p->applyUniform(tint);
    EXPECT_EQ(uniformValue(p, "tint", 1), 1.0f); // the value put behind the cache stays
    // A value that differs from the cached one is sent, and it replaces what was put there
    // directly.
    tint->setVec4(0, 0, 1, 1);
    p->applyUniforms();
    EXPECT_EQ(uniformValue(p, "tint", 2), 1.0f);
}

TEST_F(GlslTest, UseProgramCacheAlwaysSendsZero)
{
    CountGlCalls counting;
    // Program 0 is sent to GL each time, even when it is already set, so the second call counts as
    // well. oglUseNoProgram() likewise goes through to GL.
    oglUseProgram(0);
    oglUseProgram(0);
    EXPECT_EQ(g_counts.useProgram, 2);
    oglUseNoProgram();
    EXPECT_EQ(g_counts.useProgram, 3);
}

TEST_F(GlslTest, PolyColorIsFactorTimesCurrentColour)
{
    ASSERT_TRUE(oglLoadShaders());
    glslProgram* def = OpenGLShader::instance().findProgram("default");
    def->apply();
    if (!legacy_) {
        oglSetPolyColorFactor(0.5f, 0.5f, 0.5f, 1.0f); // no shared polycolor: nothing to do
        EXPECT_EQ(def->polycolor, nullptr);
        oglSetPolyColorFactor(nullptr);
        return;
    }
    // Red is in the lowest byte of the colour and alpha in the highest.
    oglSetRenderState(oglRENDERSTATE_COLOR, 0xFF0000FF); // red
    {
        CountGlCalls counting;
        oglSetPolyColorFactor(nullptr); // equals the stored (1, 1, 1, 1)
        EXPECT_EQ(g_counts.uniform, 0);
        // The stored factor changes, so one upload follows at once, with no applyUniforms(). The
        // same factor given again costs nothing.
        oglSetPolyColorFactor(0.5f, 0.5f, 0.5f, 1.0f);
        EXPECT_EQ(g_counts.uniform, 1);
        oglSetPolyColorFactor(0.5f, 0.5f, 0.5f, 1.0f);
        EXPECT_EQ(g_counts.uniform, 1);
    }
    // Factor times colour, by component: (0.5, 0.5, 0.5, 1) x (1, 0, 0, 1) = (0.5, 0, 0, 1). Both
    // the shared object and the current program in GL must hold it.
    const float* v = oglGetLegacyPolyColor()->floats();
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{0.5f, 0, 0, 1}));
    EXPECT_EQ(uniformValue(def, "polycolor", 0), 0.5f);
    EXPECT_EQ(uniformValue(def, "polycolor", 1), 0.0f);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    EXPECT_EQ(uniformValue(def, "lighting_enabled", 0), 0.0f);
    // Takes the factor back to (1, 1, 1, 1), so the half-strength colour isn't left behind.
    oglSetPolyColorFactor(nullptr);
}

// A new device starts with the current colour white, in GL and in the programs' copy, whatever the
// last device left: the state reads white, so setting white again is skipped.
TEST_F(GlslTest, ANewDeviceStartsWithTheColourWhite)
{
    if (!legacy_)
        GTEST_SKIP() << "the legacy programs' current colour";
    ASSERT_TRUE(oglLoadShaders());
    oglSetRenderState(oglRENDERSTATE_COLOR, 0xFF0000FF); // red
    oglUseProgramWithState(OpenGLShader::instance().findProgram("default"));
    // Makes sure that red really reached the program before the device goes down; otherwise the
    // white found later would prove nothing.
    EXPECT_EQ(uniformValue(OpenGLShader::instance().findProgram("default"), "polycolor", 1), 0.0f);
    oglKill();
    ASSERT_EQ(oglStartDevice(), 1);
    ASSERT_TRUE(oglLoadShaders());
    // The program is looked up again, because pointers from before oglKill() belong to the old
    // device.
    glslProgram* def = OpenGLShader::instance().findProgram("default");
    ASSERT_NE(def, nullptr);
    oglUseProgramWithState(def);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(uniformValue(def, "polycolor", i), 1.0f) << i;
    // GL's own current colour is checked apart from the uniform, as they are two copies that have
    // to start out equal.
    GLfloat current[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_EQ(std::vector<float>(current, current + 4), (std::vector<float>{1, 1, 1, 1}));
    oglSetRenderState(oglRENDERSTATE_COLOR, 0xFF0000FF);
    EXPECT_EQ(uniformValue(def, "polycolor", 1), 0.0f) << "and a colour set after it still reaches the program";
    oglSetRenderState(oglRENDERSTATE_COLOR, 0xFFFFFFFF);
}

// A light with fixed colours. Fields not set here are zero. The fractions 0.5 and 0.125 are exact
// in binary, so they add no rounding of their own, and the expected pixel in the quad test is
// worked out from them.
LIGHT_SOURCE light(uint32_t flags, float dx, float dy, float dz, float px = 0, float py = 0, float pz = 0)
{
    LIGHT_SOURCE l{};
    l.flags = flags;
    const float d[4] = {0.5f, 0.5f, 0.5f, 1}, a[4] = {0.125f, 0.125f, 0.125f, 1}, s[4] = {1, 1, 1, 1};
    memcpy(l.diffuse, d, sizeof d);
    memcpy(l.ambient, a, sizeof a);
    memcpy(l.specular, s, sizeof s);
    l.direction[0] = dx, l.direction[1] = dy, l.direction[2] = dz;
    l.position[0] = px, l.position[1] = py, l.position[2] = pz;
    l.attenuation0 = 1;
    return l;
}

TEST_F(GlslTest, LegacyLightsWriteOnlyWhatChanged)
{
    if (!legacy_)
        GTEST_SKIP() << "shared light uniforms belong to the legacy path";
    // The shared uniforms can be made without loading any program, so the test looks only at what
    // is stored in them.
    oglCreateLegacyLightUniforms();
    // View: a quarter turn about z and a shift; row vectors, translation in 12-14.
    const float view[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    oglSetViewMatrix(view);
    // Light 0 has a direction of length 2, light 1 has none, light 2 has a position as well and
    // light 3 is off. Below, the second index picks the value: 0 is the enabled flag, 4 the
    // direction and 5 the position.
    LIGHT_SOURCE table[4] = {light(1, 2, 0, 0), light(1, 0, 0, 0), light(1, 0, 0, -1, 1, 2, 3), light(0, 0, 0, 1)};
    oglApplyLegacyLights(table, 4);
    auto value = [](int l, int v) { return std::vector<float>(oglGetLegacyLightUniform(l, v)->floats(),
                                                              oglGetLegacyLightUniform(l, v)->floats() + 3); };
    // Row vector times view: (2, 0, 0) becomes (0, 2, 0), which normalised and negated is (0, -1,
    // 0). The translation doesn't touch a direction.
    EXPECT_EQ(value(0, 4), (std::vector<float>{0, -1, 0})); // -(2, 0, 0) turned and normalised
    EXPECT_EQ(value(1, 4), (std::vector<float>{0, 0, 0}));  // zero direction stays zero
    EXPECT_EQ(oglGetLegacyLightUniform(0, 5)->modificationCount(), 0u); // lights 0 and 1: no position
    // 1 x (0, 1, 0) + 2 x (-1, 0, 0) + 3 x (0, 0, 1) + (10, 20, 30) = (8, 21, 33).
    EXPECT_EQ(value(2, 5), (std::vector<float>{8, 21, 33}));           // (1, 2, 3, 1) x view
    EXPECT_EQ(oglGetLegacyLightUniform(3, 0)->floats()[0], 0.0f);
    // For a light that is off, only the enabled flag is written; its other values are never sent.
    EXPECT_EQ(oglGetLegacyLightUniform(3, 6)->modificationCount(), 0u);

    uint32_t before[9];
    for (int v = 0; v < 9; ++v)
        before[v] = oglGetLegacyLightUniform(1, v)->modificationCount();
    // Turns light 1 off and changes its diffuse colour in the same step. Only the flag may go out:
    // the new colour isn't stored while the light is off.
    table[1].flags = 0;
    table[1].diffuse[0] = 0.9f;
    oglApplyLegacyLights(table, 4);
    EXPECT_EQ(oglGetLegacyLightUniform(1, 0)->floats()[0], 0.0f);
    EXPECT_EQ(oglGetLegacyLightUniform(1, 0)->modificationCount(), before[0] + 1);
    for (int v = 1; v < 9; ++v)
        EXPECT_EQ(oglGetLegacyLightUniform(1, v)->modificationCount(), before[v]) << v;
    EXPECT_EQ(oglGetLegacyLightUniform(0, 6)->modificationCount(), 1u); // unchanged light 0

    // An empty table writes nothing.
    table[0].flags = 0;
    // Light 0 is off in the table, but with a count of 0 the table isn't looked at, so the flag
    // keeps its 1.
    oglApplyLegacyLights(table, 0);
    EXPECT_EQ(oglGetLegacyLightUniform(0, 0)->floats()[0], 1.0f);
}

TEST_F(GlslTest, FrameLightsComeFromTheWorldLightTable)
{
    if (!legacy_)
        GTEST_SKIP() << "shared light uniforms belong to the legacy path";
    oglCreateLegacyLightUniforms();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetViewMatrix(identity);
    // The world light table is shared by the whole process, so it is cleared both before and after
    // the test.
    lightClearTable();
    oglApplyLights(); // an empty table writes nothing
    EXPECT_EQ(oglGetLegacyLightUniform(0, 0)->modificationCount(), 0u);
    // The position (0, 0, -2) becomes the direction (0, 0, -1) once normalised. The uniform holds
    // the direction negated, which gives the (0, 0, 1) checked below.
    LIGHT_SOURCE sun = light(LIGHT_ON, 0, 0, 0, 0, 0, -2);
    sun.kind = LIGHT_DIRECTIONAL; // the table turns its position into the direction
    ASSERT_NE(lightAdd(&sun, nullptr), nullptr);
    oglApplyLights();
    EXPECT_EQ(oglGetLegacyLightUniform(0, 0)->floats()[0], 1.0f);
    const float* dir = oglGetLegacyLightUniform(0, 4)->floats();
    EXPECT_EQ(std::vector<float>(dir, dir + 3), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(oglGetLegacyLightUniform(1, 0)->floats()[0], 0.0f);
    lightClearTable();
}

TEST_F(GlslTest, CoreLightBlocksWriteOnlyWhatChanged)
{
    if (legacy_)
        GTEST_SKIP() << "uniform blocks belong to the core path";
    ASSERT_TRUE(oglLoadShaders());
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetViewMatrix(identity);
    LIGHT_SOURCE table[4] = {light(1, 0, 0, -1), light(1, 0, 1, 0), light(1, 0, 0, -1, 1, 2, 3), light(1, 0, 0, 1)};
    // The first call fills the blocks. Only what differs from this state may be written in the
    // counted part.
    oglApplyLightBlocks(table, 4);
    table[1].flags = 0;
    {
        CountGlCalls counting;
        oglApplyLightBlocks(table, 4);
        EXPECT_EQ(g_counts.bufferSubData, 1); // "b_enabled1" only
        oglApplyLightBlocks(table, 0);
        EXPECT_EQ(g_counts.bufferSubData, 1); // empty table, ambient unchanged
        // The lowest byte is red: 0x30 is red, 0x20 green and 0x10 blue, which is why component 0
        // is compared with 0x30 and component 2 with 0x10.
        oglSetRenderState(oglRENDERSTATE_AMBIENT, 0x00102030);
        oglApplyLightBlocks(table, 0);
        EXPECT_EQ(g_counts.bufferSubData, 2); // the ambient colour whatever the light count
        oglSetActiveTextureUnit(3);
        oglSetTextureMatrix(identity);
        EXPECT_EQ(g_counts.bufferSubData, 2); // no fourth texture matrix
        oglSetActiveTextureUnit(0);
    }
    // Read the block back: light 1 keeps its values with enabled 0.
    oglUniformBlock* block = oglFindUniformBlock("LightBlock1");
    ASSERT_NE(block, nullptr);
    // Reads from the GL buffer itself, at the offset recorded for the member, so it shows what a
    // shader would see. The member must exist in the block, as the lookup result isn't checked.
    auto read = [](oglUniformBlock* b, const char* member, int floats) {
        std::vector<float> v(static_cast<size_t>(floats));
        glBindBuffer(GL_UNIFORM_BUFFER, b->buffer());
        glGetBufferSubData(GL_UNIFORM_BUFFER, b->findMember(member)->offset, GLsizeiptr(floats * 4), v.data());
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        return v;
    };
    EXPECT_EQ(read(block, "b_enabled1", 1), (std::vector<float>{0}));
    // The direction (0, 1, 0) under an identity view, negated. It is still there although the
    // light is off.
    EXPECT_EQ(read(block, "b_dir1", 3), (std::vector<float>{0, -1, 0}));
    EXPECT_EQ(read(oglFindUniformBlock("LightBlock2"), "b_pos2", 3), (std::vector<float>{1, 2, 3}));
    std::vector<float> ambient = read(oglFindUniformBlock("AmbientBlock"), "b_globalambient", 4);
    EXPECT_NEAR(ambient[0], 0x30 / 255.0f, 1e-6f);
    EXPECT_NEAR(ambient[2], 0x10 / 255.0f, 1e-6f);

    // Fog end equal to start: the scale is the float division by zero.
    rnmainSetFog(0xFF0000FF, 100.0f, 100.0f);
    oglApplyFogBlock();
    oglUniformBlock* fog = oglFindUniformBlock("FogBlock");
    EXPECT_TRUE(std::isinf(read(fog, "b_scale", 1)[0]));
    EXPECT_EQ(read(fog, "b_fogcolor", 4), (std::vector<float>{1, 0, 0, 1}));
}

TEST_F(GlslTest, CoreLightBlocksOneToThreeMissingAreSkipped)
{
    if (legacy_)
        GTEST_SKIP() << "uniform blocks belong to the core path";
    useFolder();
    oglInitBaseIDMap();
    // This program declares only the block of light 0, so blocks 1 to 3 don't exist and must be
    // passed over although all four lights are on.
    std::string decl = "layout(std140) uniform LightBlock0 { float b_enabled0; float b_kc0; float b_kl0; float b_kq0;"
                       " vec3 b_dir0; vec4 b_diffuse0; vec4 b_specular0; vec4 b_ambient0; };";
    glslProgram* p = program("light0", vertex("void main() { gl_Position = vec4(position, 1.0); }\n"),
                             fragment(decl, "b_diffuse0 * b_enabled0"));
    p->apply();
    ASSERT_TRUE(p->isLinked());
    LIGHT_SOURCE table[4] = {light(1, 0, 0, -1), light(1, 0, 1, 0), light(1, 0, 0, -1), light(1, 0, 0, 1)};
    CountGlCalls counting;
    oglApplyLightBlocks(table, 4);
    // The members are enabled, three attenuation factors, direction, diffuse, specular and
    // ambient, with one write for each.
    EXPECT_EQ(g_counts.bufferSubData, 8); // light 0's eight members only
}

// ---------------------------------------------------------------- pixels

TEST_F(GlslTest, QuadShowsLightFogAndPolyColor)
{
    ASSERT_TRUE(oglLoadShaders());
    const int size = 16;
    GLuint fbo = 0, colour = 0, white = 0;
    // The quad goes into a framebuffer object: the window is hidden, and GL doesn't promise any
    // content for pixels of a window that aren't visible.
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, size, size);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    glGenTextures(1, &white);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, white);
    // A single white texel makes the texture a factor of 1, so it drops out of the expected
    // colour.
    const uint8_t texel[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // The framebuffer has no depth buffer, and with culling off the winding of the quad doesn't
    // matter.
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Orthographic: x and y in -1..1, eye depths 0.1 to 100.
    const float n = 0.1f, f = 100.0f;
    // Row-vector layout, with the translation in element 14. The quad's z of -5 comes out at about
    // 0.1 - 1.002 = -0.9, inside the clip range of -1 to 1.
    const float ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2 / (f - n), 0, 0, 0, -(f + n) / (f - n), 1};
    oglSetWorldMatrix(identity);
    oglSetViewMatrix(identity);
    oglSetProjectionMatrix(ortho);

    // Light 0 straight at the quad, global ambient 0x20, fog from 0 to 10 in blue, red colour at half.
    LIGHT_SOURCE table[4] = {light(1, 0, 0, -1), light(0, 0, 0, 0), light(0, 0, 0, 0), light(0, 0, 0, 0)};
    oglSetRenderState(oglRENDERSTATE_AMBIENT, 0x00202020);
    // Blue sits in bits 16 to 23. The quad is 5 units from the eye, halfway between the fog's
    // start at 0 and its end at 10.
    rnmainSetFog(0x00FF0000, 0.0f, 10.0f);
    oglSetRenderState(oglRENDERSTATE_FOGENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    oglSetRenderState(oglRENDERSTATE_COLOR, 0xFF0000FF);
    oglSetPolyColorFactor(0.5f, 0.5f, 0.5f, 1.0f);

    glslProgram* def = OpenGLShader::instance().findProgram("default");
    ASSERT_NE(def, nullptr);
    def->apply();
    ASSERT_EQ(oglGetCurrentProgram(), def);
    if (legacy_) {
        oglApplyLegacyLights(table, 4);
    } else {
        oglApplyLightBlocks(table, 4);
        oglApplyFogBlock();
        // No shared colour on the core path: drawing code sets its program's own uniforms.
        def->findUniform("polycolor")->setVec4(0.5f, 0, 0, 1);
        def->findUniform("lighting_enabled")->setVec4(1, 1, 1, 1);
    }
    // Sends the values that were only stored so far, such as the two set just above on the core
    // path, before the draw needs them.
    def->applyUniforms();

    struct Vertex {
        float pos[3], normal[3], uv[2];
    };
    // Strip order: bottom left, bottom right, top left, top right. The quad fills the whole view,
    // so the middle pixel is far from any edge.
    const Vertex quad[4] = {{{-1, -1, -5}, {0, 0, 1}, {0, 0}},
                            {{1, -1, -5}, {0, 0, 1}, {1, 0}},
                            {{-1, 1, -5}, {0, 0, 1}, {0, 1}},
                            {{1, 1, -5}, {0, 0, 1}, {1, 1}}};
    // Eight floats, 32 bytes from one vertex to the next. The pointers set below refer to this
    // local array, which has to stay alive until the draw is done.
    const int stride = sizeof(Vertex);
    if (legacy_) {
        oglSetVertexPointer(3, GL_FLOAT, stride, quad[0].pos);
        oglSetNormalPointer(GL_FLOAT, stride, quad[0].normal);
        oglSetTexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, stride, quad[0].uv);
    } else {
        oglSetVertexAttribPointer(0, 3, GL_FLOAT, 0, stride, quad[0].pos);
        oglSetVertexAttribPointer(1, 3, GL_FLOAT, 0, stride, quad[0].normal);
        oglSetVertexAttribPointer(2, 2, GL_FLOAT, 0, stride, quad[0].uv);
    }
    oglDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Drops the pointers into the local array before it goes out of scope.
    oglResetClientArrays();
    oglUseNoProgram();

    uint8_t rgba[4] = {};
    glFinish();
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(size / 2, size / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    glDeleteTextures(1, &white);

    // lit = global 0x20/255 + ambient 0.125 + diffuse 0.5 x 1; colour = (0.5, 0, 0) x lit;
    // fog factor (10 - 5) / 10 = 0.5 towards blue.
    float lit = 32.0f / 255.0f + 0.125f + 0.5f;
    float red = 0.5f * (0.5f * lit), blue = 0.5f;
    EXPECT_NEAR(rgba[0], red * 255.0f, 2.5f);
    EXPECT_NEAR(rgba[1], 0.0f, 2.5f);
    EXPECT_NEAR(rgba[2], blue * 255.0f, 2.5f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    oglSetPolyColorFactor(nullptr);
}

// ---------------------------------------------------------------- vertex buffers

TEST_F(GlslTest, VertexBufferDrawsItsPrimitives)
{
    useFolder();
    // Generic attribute 0 on the core path; the vertex array (slot 0 turned client array) on the legacy one.
    std::string vert = legacy_ ? "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n"
                               : "#version 140\nin vec3 position;\nvoid main() { gl_Position = vec4(position, 1.0); }\n";
    glslProgram* p = program("flat", vert, fragment("uniform vec4 tint;", "tint"));
    // Set before the first apply(), so that the first link already places position in slot 0, the
    // slot the buffer feeds.
    p->setAttributeLocation("position", 0);
    Uniform* tint = p->getUniform("tint", GL_FLOAT_VEC4);
    p->apply();
    ASSERT_TRUE(p->isLinked());

    const int size = 16;
    GLuint fbo = 0, colour = 0;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, size, size);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);

    // Left half as an array strip, right half through 16-bit and 32-bit index lists.
    const float v[8][3] = {{-1, -1, 0}, {0, -1, 0}, {-1, 1, 0}, {0, 1, 0}, {0, -1, 0}, {1, -1, 0}, {0, 1, 0}, {1, 1, 0}};
    // The same four indices in two widths, so the 16-bit and the 32-bit path cover the same pixels
    // and only the tint tells them apart.
    const uint16_t right16[4] = {4, 5, 6, 7};
    const uint32_t right32[4] = {4, 5, 6, 7};
    auto* vb = new oglVertexBuffer;
    // The buffer is reference counted: this ref() is matched by the unref() near the end, and the
    // object isn't deleted directly.
    vb->ref();
    int part = vb->addPart(v, sizeof v, 1, oglVertexBuffer::BIND_ATTRIBUTES);
    EXPECT_EQ(part, 0);
    EXPECT_TRUE(vb->setAttribute(0, 3, GL_FLOAT, 12, 0, part));
    // Slot 23 is out of range, and in the next line part 1 doesn't exist because only part 0 was
    // added. Both are refused, and the attribute set before them still serves the draws.
    EXPECT_FALSE(vb->setAttribute(23, 3, GL_FLOAT, 12, 0, part));
    EXPECT_FALSE(vb->setAttribute(0, 3, GL_FLOAT, 12, 0, 1));
    // Each add returns the index that draw() takes later, counting from 0. A part that doesn't
    // exist gives -1 and uses up no index.
    EXPECT_EQ(vb->addDrawArrays(GL_TRIANGLE_STRIP, 0, 4, part), 0);
    EXPECT_EQ(vb->addDrawElements16(GL_TRIANGLE_STRIP, 4, right16, part), 1);
    EXPECT_EQ(vb->addDrawRangeElements(GL_TRIANGLE_STRIP, 4, right32, part), 2);
    EXPECT_EQ(vb->addDrawArrays(GL_TRIANGLES, 0, 3, 7), -1);
    // Comes after all parts and index lists are added and before the first draw.
    vb->upload();

    // Reads one pixel of the middle row. With a width of 16, x = 4 lies in the left half and x =
    // 12 in the right, both well away from the seam at 8.
    auto pixel = [&](int x) {
        uint8_t rgba[4] = {};
        glFinish();
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(x, size / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return std::vector<int>{rgba[0], rgba[1], rgba[2]};
    };
    tint->setVec4(1, 0, 0, 1);
    p->applyUniforms();
    vb->draw(0, part);
    tint->setVec4(0, 1, 0, 1);
    p->applyUniforms();
    vb->draw(1, part);
    vb->draw(9, part); // no such primitive
    EXPECT_EQ(pixel(size / 4), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(pixel(3 * size / 4), (std::vector<int>{0, 255, 0}));
    // A new colour on the right half proves that this draw happened. The shader uses no instance
    // number, so both instances cover the same pixels.
    tint->setVec4(0, 0, 1, 1);
    p->applyUniforms();
    vb->drawInstanced(2, 2, part);
    EXPECT_EQ(pixel(3 * size / 4), (std::vector<int>{0, 0, 255}));

    // Client-memory arrays drawn after the buffer still work.
    const float quad[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    if (legacy_)
        oglSetVertexPointer(3, GL_FLOAT, 12, quad);
    else
        oglSetVertexAttribPointer(0, 3, GL_FLOAT, 0, 12, quad);
    tint->setVec4(1, 1, 1, 1);
    p->applyUniforms();
    oglDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(pixel(size / 4), (std::vector<int>{255, 255, 255}));
    oglResetClientArrays();
    vb->unref();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
