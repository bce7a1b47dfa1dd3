#pragma once
// The shader registry, shader sources with "#include" lines, and the device state that the
// shader programs see (lights, fog, colour, switches and matrices).
//
// Main thread only, with the GL context current.
#include "render/glsl.h"
#include "render/shader_session.h"

#include <map>
#include <string>

// Every program by name and every shader object by source file, one map per shader kind. Each
// entry holds one reference. There is one registry for the run.
class OpenGLShader {
public:
    static OpenGLShader& instance();
    virtual ~OpenGLShader();

    // The shader of that file (read and expanded on first request), with one reference added
    // for the caller. A missing file gives a shader with an empty source.
    glslShader* getVertexShader(const char* path);
    glslShader* getFragmentShader(const char* path);
    glslShader* getGeometryShader(const char* path);
    // The registered program of that name (the file arguments are then ignored), or a new one
    // with the vertex and fragment shaders of the files given (either may be null). The registry
    // keeps the reference.
    glslProgram* getProgram(const char* name, const char* vertexPath = nullptr, const char* fragmentPath = nullptr);
    glslProgram* findProgram(const char* name) const;
    // Releases every program and shader reference of the four maps.
    void clear();

    const std::map<std::string, RefPtr<glslProgram>>& programs() const { return m_programs; }

private:
    glslShader* getShader(std::map<std::string, RefPtr<glslShader>>& map, uint32_t kind, const char* path);

    std::map<std::string, RefPtr<glslProgram>> m_programs;
    std::map<std::string, RefPtr<glslShader>> m_vertexShaders;
    std::map<std::string, RefPtr<glslShader>> m_fragmentShaders;
    std::map<std::string, RefPtr<glslShader>> m_geometryShaders;
};

// ---------------------------------------------------------------- shader sources

// The base folder of every "#include".
constexpr const char* kOglShaderIncludeBase = "fx/shaders/GLSL";
// The expansion buffer holds at most this many characters and a zero byte.
constexpr int kOglShaderTextLimit = 65534;
// Includes nested deeper than this are dropped (a cycle stops there).
constexpr int kOglShaderIncludeDepth = 16;

// Empties the expansion buffer.
void oglResetShaderText();
// Appends the file's lines, each ended by CR LF, to the expansion buffer, expanding "#include"
// lines recursively from the base folder; returns the fill count. A file that can't be opened
// adds nothing. Text beyond the buffer limit is dropped with a log line.
int oglExpandShaderIncludes(const char* path, const char* baseFolder);
// The expansion buffer's text (zero-terminated) and fill count.
const char* oglShaderText();
int oglShaderTextLength();
// Expands the file from the base folder into the shader's source.
void oglLoadShaderSource(glslShader* shader, const char* path);

// ---------------------------------------------------------------- device state uniforms

// The 38 shared uniforms of the legacy path (four lights of nine values, polycolor,
// lighting_enabled); freed by oglKillShaders.
void oglCreateLegacyLightUniforms();
void oglFreeLegacyLightUniforms();
// Adds the shared uniforms to a program (legacy path only; names the program has keep its own).
void oglAttachLegacyUniforms(glslProgram* program);
// A shared light uniform (light 0-3, value 0-8 in the order enabled, kc, kl, kq, dir, pos,
// diffuse, specular, ambient); null outside those or before oglCreateLegacyLightUniforms.
Uniform* oglGetLegacyLightUniform(int light, int value);
Uniform* oglGetLegacyPolyColor();
Uniform* oglGetLegacyLightingEnabled();
// Per frame: lights (and the fog block on the core path).
void oglApplyLights();
void oglApplyFogBlock();
// Per frame after rendering: the time uniforms of the water programs.
void oglUpdateFrameUniforms();
// Colour factor of polycolor; null stands for (1, 1, 1, 1).
void oglSetPolyColorFactor(const float* factor = nullptr);
void oglSetPolyColorFactor(float r, float g, float b, float a);
// Writes the device's current matrices into the matrix blocks (after a block was made).
void oglRefreshStateBlocks();
// Forgets the remembered block lookups (the blocks are freed with the shaders).
void oglResetStateUniforms();

// ---------------------------------------------------------------- start-up and shutdown

// The definition file of the GL path in use.
const char* oglShaderDefinitionFile();
// Reads a definition file into the registry; false when it can't be read or has no root.
bool oglReadShaderDefinitions(const char* path);

// Definition file tables: the GL type of a uniform's type text (0 when no row matches; *sampler
// tells a sampler type) and the location of an attribute's kind text (-1 when none matches).
// Rows are tested in order for containment, case-sensitive.
uint32_t oglShaderUniformType(const char* text, bool* sampler);
int oglShaderAttributeLocation(const char* text);

// Steps of oglApplyLights with the light table and its used-entry count: nothing of the lights
// is written when the count is 0, else entries 0-3 (the table has at least four). And the
// normal matrix of a model-view matrix.
struct LIGHT_SOURCE;
void oglApplyLegacyLights(const LIGHT_SOURCE* table, int count);
void oglApplyLightBlocks(const LIGHT_SOURCE* table, int count);
void oglComputeNormalMatrix(const float* modelView, float* out);
