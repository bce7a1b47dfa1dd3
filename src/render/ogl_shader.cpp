// Shader registry, shader sources with their includes, and the shader start-up and shutdown.
#include "render/ogl_shader.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "render/ogl.h"

#include <GL/glew.h>

#include <cstring>

// ---------------------------------------------------------------- registry

OpenGLShader& OpenGLShader::instance()
{
    // Built on the first call and destroyed at program exit, where the destructor runs clear() on
    // what is still registered. An earlier clear() leaves it nothing to release.
    static OpenGLShader registry;
    return registry;
}

OpenGLShader::~OpenGLShader() { clear(); }

void OpenGLShader::clear()
{
    // Programs first: they hold references to the shaders.
    m_programs.clear();
    m_vertexShaders.clear();
    m_fragmentShaders.clear();
    m_geometryShaders.clear();
}

// The key is the path text exactly as given, so two spellings of one file make two shaders. A null
// path gives null and adds no entry.
glslShader* OpenGLShader::getShader(std::map<std::string, RefPtr<glslShader>>& map, uint32_t kind, const char* path)
{
    if (!path)
        return nullptr;
    auto it = map.find(path);
    if (it != map.end()) {
        it->second->ref();
        return it->second.get();
    }
    auto* shader = new glslShader(kind);
    shader->ref(); // the caller's
    oglLoadShaderSource(shader, path);
    shader->setFileName(path);
    // The map entry takes its own reference beside the caller's, so the shader stays alive after
    // the caller's refDrop, until clear().
    map[path] = shader;
    return shader;
}

glslShader* OpenGLShader::getVertexShader(const char* path) { return getShader(m_vertexShaders, GL_VERTEX_SHADER, path); }
glslShader* OpenGLShader::getFragmentShader(const char* path) { return getShader(m_fragmentShaders, GL_FRAGMENT_SHADER, path); }
glslShader* OpenGLShader::getGeometryShader(const char* path) { return getShader(m_geometryShaders, GL_GEOMETRY_SHADER, path); }

glslProgram* OpenGLShader::getProgram(const char* name, const char* vertexPath, const char* fragmentPath)
{
    if (!name)
        return nullptr;
    if (glslProgram* found = findProgram(name))
        return found;
    RefPtr<glslShader> vertex, fragment;
    if (vertexPath) {
        vertex = getVertexShader(vertexPath);
        refDrop(vertex.get()); // the RefPtr now holds the caller's reference
    }
    if (fragmentPath) {
        fragment = getFragmentShader(fragmentPath);
        refDrop(fragment.get());
    }
    auto* program = new glslProgram(name);
    // The returned pointer is borrowed from this entry. Unlike the result of the shader getters,
    // it carries no reference for the caller to drop.
    m_programs[name] = program;
    program->addShader(vertex.get());
    program->addShader(fragment.get());
    return program;
}

glslProgram* OpenGLShader::findProgram(const char* name) const
{
    if (!name)
        return nullptr;
    auto it = m_programs.find(name);
    return it == m_programs.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------- sources and includes

namespace {

constexpr int kLineLength = 255;

// Shared by all expansions, so the text of one shader lasts only until the next reset or load.
char g_text[kOglShaderTextLimit + 1];
int g_fill;
bool g_full; // the limit was reached: the rest of this expansion is dropped

// Adds one line with CR LF, cut off at the limit. With g_fill at 65530, a line of 3 characters
// wants 5 but has room for 4: those 4 are copied, g_fill becomes 65534 and g_full stops all
// further lines.
void append(const char* line, const char* path)
{
    if (g_full)
        return;
    size_t length = strlen(line);
    size_t room = size_t(kOglShaderTextLimit - g_fill);
    char piece[kLineLength + 3];
    int n = snprintf(piece, sizeof piece, "%s\r\n", line);
    size_t want = size_t(n > 0 ? n : 0);
    (void)length;
    if (want > room) {
        memcpy(g_text + g_fill, piece, room);
        g_fill = kOglShaderTextLimit;
        g_text[g_fill] = 0;
        g_full = true;
        dbgPrintf("Shader source %s: expanded text stops at %d characters", path, kOglShaderTextLimit);
        return;
    }
    memcpy(g_text + g_fill, piece, want);
    g_fill += int(want);
    g_text[g_fill] = 0;
}

// Works depth first, so included text lands where its "#include" line stood. The base folder is
// passed down unchanged: a nested include is looked up from there, not from the folder of the file
// that names it.
void expand(const char* path, const char* base, int depth)
{
    int64_t handle = fsOpen(path, true);
    if (handle < 0)
        return;
    char line[kLineLength + 1];
    while (!g_full && fsReadLine(handle, line, kLineLength) > 0) {
        // Only a line with "#include" in its first column counts; an indented one is appended as
        // ordinary text.
        if (strncmp(line, "#include", 8) != 0) {
            append(line, path);
            continue;
        }
        const char* open = strchr(line, '"');
        const char* close = open ? strchr(open + 1, '"') : nullptr;
        // Without a non-empty name in double quotes the line is dropped, which includes the
        // angle-bracket form.
        if (!close || close == open + 1 || close - open - 1 > kLineLength)
            continue;
        std::string name(open + 1, close);
        char include[2 * kLineLength + 2];
        snprintf(include, sizeof include, "%s/%s", base, name.c_str());
        fsSlashesToBackslashes(include);
        if (!fsExists(include))
            continue;
        // The root file has depth 0, so includes at depths 1 to 16 are expanded and one at 17 is
        // dropped.
        if (depth + 1 > kOglShaderIncludeDepth) {
            dbgPrintf("Shader include %s in %s: nested too deep, dropped", include, path);
            continue;
        }
        expand(include, base, depth + 1);
    }
    fsClose(handle);
}

} // namespace

void oglResetShaderText()
{
    g_fill = 0;
    g_text[0] = 0;
    g_full = false;
}

int oglExpandShaderIncludes(const char* path, const char* baseFolder)
{
    if (!path || !baseFolder)
        return g_fill;
    // Worked out afresh because calls with no reset between them add to the same buffer.
    g_full = g_fill >= kOglShaderTextLimit;
    expand(path, baseFolder, 0);
    return g_fill;
}

const char* oglShaderText() { return g_text; }
int oglShaderTextLength() { return g_fill; }

void oglLoadShaderSource(glslShader* shader, const char* path)
{
    oglResetShaderText();
    oglExpandShaderIncludes(path, kOglShaderIncludeBase);
    if (shader)
        shader->setSource(g_text);
}
