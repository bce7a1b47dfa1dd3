#pragma once
// GLSL shader objects and programs.
//
// A program links lazily: the first glslProgram::apply after a shader, shader source or
// attribute binding changed compiles what is marked, links and reads back the active uniforms,
// attributes and (core path) uniform blocks, binding each block to its fixed point. Uniform
// uploads send only values whose modification count moved since they were last sent.
//
// Main thread only, with the GL context current. Programs and shaders are counted: the
// shader registry holds one reference to each until the shaders are freed.
#include "render/uniform.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class glslProgram;

class glslShader : public Referenced {
public:
    // kind: GL_VERTEX_SHADER, GL_FRAGMENT_SHADER or GL_GEOMETRY_SHADER.
    explicit glslShader(uint32_t kind);
    ~glslShader() override;

    uint32_t kind() const { return m_kind; }
    uint32_t glName() const { return m_glName; }
    const std::string& source() const { return m_source; }
    const std::string& fileName() const { return m_fileName; }
    void setFileName(const char* name) { m_fileName = name ? name : ""; }
    bool needsCompile() const { return m_compile; }
    // The last compile succeeded.
    bool compiled() const { return m_compiled; }

    // Records a program that uses this shader (once). The shader doesn't hold it.
    void addProgram(glslProgram* program);
    void removeProgram(glslProgram* program);
    // Replaces the source, marks the shader for compiling and every program using it for relinking.
    void setSource(const char* text);
    // Compiles when marked (creating the GL shader on first use); logs a failed compile.
    void compile();

private:
    uint32_t m_kind;
    uint32_t m_glName = 0;
    bool m_compile = false;
    bool m_compiled = false;
    std::string m_source;
    std::string m_fileName;
    std::vector<glslProgram*> m_programs;
};

class glslProgram : public Referenced {
public:
    struct ActiveUniform {
        Uniform* uniform; // bound at the last rebind; the program's uniforms map holds it
        int location;
        uint32_t type;
        int elements;
        uint32_t uploadedCount;
    };
    struct ActiveAttribute {
        int location;
        uint32_t type;
        int elements;
    };

    glslProgram();
    explicit glslProgram(const char* name);
    ~glslProgram() override;

    const std::string& name() const { return m_name; }
    void setName(const char* name) { m_name = name ? name : ""; }
    uint32_t glName() const { return m_glName; }
    bool isLinked() const { return m_linked; }
    bool needsLink() const { return m_needsLink; }

    // False for null or a shader already attached.
    bool addShader(glslShader* shader);
    void setAttributeLocation(const char* name, int location);
    void addTransformFeedbackVarying(const char* name);
    void markForRelink();

    // The uniform of that name and type, made when missing. When the name is taken by a uniform
    // of another type the program keeps its own and the caller gets a new one that only the
    // caller holds: the caller must release it (refDrop) unless it keeps it.
    Uniform* getUniform(const char* name, uint32_t glType, int elements = 1);
    Uniform* findUniform(const char* name) const;
    // Stores an existing uniform under its own name when the name is free.
    void addUniform(Uniform* uniform);
    // The shared legacy uniforms (glslProgram::addLightUniforms = oglAttachLegacyUniforms).
    void addLightUniforms();

    // Links when needed and makes the program current; no program current when it has no
    // shader or its link failed.
    void apply();
    // Uploads every bound uniform whose value changed since its last upload.
    void applyUniforms();
    // Uploads one uniform when it changed and the last link saw it active.
    void applyUniform(Uniform* uniform);

    const ActiveUniform* findActiveUniform(const char* name) const;
    const ActiveAttribute* findActiveAttribute(const char* name) const;
    int activeUniformCount() const { return int(m_activeUniforms.size()); }
    const std::vector<std::string>& transformFeedbackVaryings() const { return m_varyings; }
    int attachedShaderCount() const { return int(m_shaders.size()); }

    Uniform* polycolor = nullptr;
    Uniform* lightingEnabled = nullptr;
    // Material-constant flags of the definition file.
    bool materialConstants = false, ka = false, ks = false, kd = false, shininess = false;

private:
    void link();
    void bindUniforms();
    void uploadAt(Uniform* uniform, int location);
    void describeBlocks();
    void reflectUniforms();
    void reflectAttributes();

    bool m_needsLink = true;
    bool m_linked = false;
    bool m_rebind = true;
    struct Applied {
        const Uniform* uniform;
        uint32_t count;
    };
    std::vector<Applied> m_applied;
    std::string m_name;
    std::vector<std::string> m_varyings;
    uint32_t m_glName = 0;
    std::vector<RefPtr<glslShader>> m_shaders;
    std::vector<RefPtr<glslShader>> m_unattached;
    OglNameMap<RefPtr<Uniform>> m_uniforms;
    OglNameMap<int> m_attributeBindings;
    // Kept as a list so the per-draw upload walks contiguous entries; the map indexes it.
    std::vector<ActiveUniform> m_activeUniforms;
    std::vector<std::string> m_activeUniformNames;
    OglNameMap<int> m_activeUniformIndex;
    OglNameMap<ActiveAttribute> m_activeAttributes;
};

// glUseProgram through a cache of the current name; 0 is always sent.
void oglUseProgram(uint32_t glProgram);
// No program current.
void oglUseNoProgram();
// The "default" program current (none when it is missing).
void oglUseDefaultProgram();
// The program current with the device's current colour and lighting and fog switches in its
// "polycolor" and "lighting_enabled"; null leaves no program current.
void oglUseProgramWithState(glslProgram* program);
// The program that the last glslProgram::apply made current, or null.
glslProgram* oglGetCurrentProgram();
// Fills the block binding points on the core path; nothing on the legacy path.
void oglInitBaseIDMap();
// Binding point of a block name; -1 when the map lacks it.
int oglBaseID(const char* blockName);
// Forgets the BaseID map, the described blocks, the current program and the program cache
// (shader shutdown; the GL objects go with their owners).
void oglResetProgramState();
