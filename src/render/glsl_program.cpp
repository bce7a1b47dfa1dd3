// GLSL programs: lazy link, reflection, uniform uploads through an applied-value cache.
#include "render/glsl.h"

#include "core/dbg.h"
#include "render/ogl.h"
#include "render/ogl_local.h"
#include "render/ogl_shader.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace {

// Locations beyond this are uploaded without the applied-value cache rather than growing it.
constexpr int kMaxCachedLocation = 4096;
// GL writes at most this many characters including the terminator, so longer block and member
// names come back cut.
constexpr int kNameBuffer = 256;

// A plain pointer that holds no reference; the program's destructor clears it.
glslProgram* g_current;
GLuint g_currentGlName;
OglNameMap<int> g_baseIds;
// Block names whose layout is already registered, shared by all programs so that each block is
// described once.
std::set<std::string> g_described;

} // namespace

// ---------------------------------------------------------------- current program, BaseID map

void oglUseProgram(uint32_t glProgram)
{
    if (glProgram != 0 && glProgram == g_currentGlName)
        return;
    // GLEW entry points are function pointers, null until loaded.
    if (glUseProgram)
        glUseProgram(glProgram);
    g_currentGlName = glProgram;
}

void oglUseNoProgram()
{
    oglUseProgram(0);
    g_current = nullptr;
}

glslProgram* oglGetCurrentProgram() { return g_current; }

void oglUseProgramWithState(glslProgram* program)
{
    if (!program) {
        oglUseNoProgram();
        return;
    }
    // Core-path programs declare the state uniforms themselves: find them once by name.
    if (!program->polycolor)
        program->polycolor = program->findUniform("polycolor");
    if (!program->lightingEnabled)
        program->lightingEnabled = program->findUniform("lighting_enabled");
    program->apply();
    oglApplyPolyColor();
    oglApplyLightingEnabled();
    // Comes last so that any uniform value changed by the two calls above goes up with the rest.
    program->applyUniforms();
}

void oglUseDefaultProgram()
{
    if (glslProgram* program = OpenGLShader::instance().findProgram("default"))
        program->apply();
    else
        oglUseNoProgram();
}

void oglInitBaseIDMap()
{
    if (oglIsLegacyProfile())
        return;
    // A block that a shader declares needs a row here; without one, describeBlocks neither binds
    // nor registers it.
    static const struct {
        const char* name;
        int point;
    } kPoints[] = {
        {"MatrixBlock", 0},   {"LightBlock0", 1},  {"LightBlock1", 2},        {"LightBlock2", 3},
        {"LightBlock3", 4},   {"AmbientBlock", 5}, {"FogBlock", 6},           {"TextureMatrixBlock", 7},
        {"InstanceBlock", 8}, {"MaterialBlock", 9}, {"TestBlock", 10},
    };
    for (const auto& row : kPoints)
        g_baseIds[row.name] = row.point;
}

int oglBaseID(const char* blockName)
{
    auto it = g_baseIds.find(blockName ? blockName : "");
    return it == g_baseIds.end() ? -1 : it->second;
}

void oglResetProgramState()
{
    // After this, oglInitBaseIDMap has to run again before a core-path program links, or every
    // block lookup returns -1. Clearing the described names lets later links register their blocks
    // afresh.
    g_current = nullptr;
    g_currentGlName = 0;
    g_baseIds.clear();
    g_described.clear();
}

// ---------------------------------------------------------------- program

glslProgram::glslProgram() = default;

glslProgram::glslProgram(const char* name) : m_name(name ? name : "") {}

glslProgram::~glslProgram()
{
    if (g_current == this)
        g_current = nullptr;
    // The shaders keep plain pointers to their programs and may outlive this one; a later
    // setSource would otherwise call markForRelink on a destroyed object.
    for (auto& shader : m_shaders)
        shader->removeProgram(this);
    if (m_glName && glDeleteProgram) {
        // GL puts off deleting a program that is current, and a deleted name can be handed out
        // again. Unbinding first also resets the cached name, so a new program with the same
        // number isn't mistaken for the current one.
        if (g_currentGlName == m_glName)
            oglUseProgram(0);
        glDeleteProgram(m_glName);
    }
}

bool glslProgram::addShader(glslShader* shader)
{
    if (!shader)
        return false;
    for (auto& s : m_shaders)
        if (s.get() == shader)
            return false;
    m_shaders.emplace_back(shader);
    // Attaching waits for link, because the GL program may not exist yet.
    m_unattached.emplace_back(shader);
    shader->addProgram(this);
    markForRelink();
    return true;
}

void glslProgram::setAttributeLocation(const char* name, int location)
{
    if (!name)
        return;
    m_attributeBindings[name] = location;
    markForRelink();
}

void glslProgram::addTransformFeedbackVarying(const char* name)
{
    // Read at the next link, which this call doesn't request. The order of the calls matters: the
    // varyings are captured interleaved, in list order.
    if (name)
        m_varyings.emplace_back(name);
}

void glslProgram::markForRelink()
{
    // Only sets flags; the compile and link happen in the next apply. Until then isLinked reports
    // false, even though the GL program still exists.
    m_needsLink = true;
    m_linked = false;
    m_rebind = true;
}

Uniform* glslProgram::getUniform(const char* name, uint32_t glType, int elements)
{
    if (!name)
        return nullptr;
    auto it = m_uniforms.find(name);
    // A match ignores the elements argument and returns the uniform with the size it was made
    // with.
    if (it != m_uniforms.end() && it->second->type() == glType)
        return it->second.get();
    auto* uniform = new Uniform(glType, name, elements);
    // When the name is free, the map's RefPtr holds the new uniform and the caller owns nothing.
    // When another type has the name, the map is left alone and the reference taken below is the
    // caller's to drop.
    if (it == m_uniforms.end())
        m_uniforms.emplace(name, RefPtr<Uniform>(uniform));
    else
        uniform->ref(); // the caller's own reference
    return uniform;
}

Uniform* glslProgram::findUniform(const char* name) const
{
    if (!name)
        return nullptr;
    auto it = m_uniforms.find(name);
    return it == m_uniforms.end() ? nullptr : it->second.get();
}

void glslProgram::addUniform(Uniform* uniform)
{
    if (uniform && !m_uniforms.count(uniform->name()))
        m_uniforms.emplace(uniform->name(), RefPtr<Uniform>(uniform));
}

void glslProgram::apply()
{
    if (m_shaders.empty()) {
        oglUseNoProgram();
        return;
    }
    // Compiling comes first because link refuses a program with any shader whose last compile
    // didn't succeed. A shader that isn't marked returns at once, so sharing one between programs
    // costs no second compile.
    if (m_needsLink) {
        for (auto& shader : m_shaders)
            shader->compile();
        link();
    }
    if (m_linked) {
        oglUseProgram(m_glName);
        g_current = this;
        oglApplyPolyColor();
        oglApplyLightingEnabled();
        return;
    }
    m_rebind = true;
    oglUseNoProgram();
}

void glslProgram::link()
{
    if (!m_needsLink)
        return;
    // The GL program is kept across relinks, so shaders attached earlier stay attached and only
    // those in m_unattached need attaching.
    if (!m_glName)
        m_glName = glCreateProgram();
    // Cleared before the outcome is known, so a failed program isn't linked again on every apply.
    // It waits until markForRelink sets the flag, for instance through setSource or addShader.
    m_needsLink = false;
    if (!m_glName)
        return;
    // Some drivers misbehave linking shaders that failed to compile: such a program waits for a
    // new source.
    for (auto& shader : m_shaders)
        if (!shader->compiled()) {
            m_linked = false;
            dbgMessage(DBG_OLD, 2, "glLinkProgram: %s not linked: %s didn't compile", m_name.c_str(),
                       shader->fileName().c_str());
            // Leaving here keeps m_unattached as it is, so a later link still attaches those
            // shaders.
            return;
        }

    // GL takes the varyings into account only when linking, so they must be named before
    // glLinkProgram.
    if (!m_varyings.empty() && glTransformFeedbackVaryings) {
        std::vector<const GLchar*> names;
        for (auto& v : m_varyings)
            names.push_back(v.c_str());
        glTransformFeedbackVaryings(m_glName, GLsizei(names.size()), names.data(), GL_INTERLEAVED_ATTRIBS);
    }
    for (auto& shader : m_unattached)
        if (shader->glName())
            glAttachShader(m_glName, shader->glName());
    m_unattached.clear();

    // A relink can move locations and resets the program's uniform values. The reflected lists
    // must go, and so must m_applied: a kept entry would suppress an upload that GL now needs.
    m_activeUniforms.clear();
    m_activeUniformNames.clear();
    m_activeUniformIndex.clear();
    m_activeAttributes.clear();
    m_applied.clear();

    // Attribute locations also take effect only at the link that follows.
    for (auto& [name, location] : m_attributeBindings)
        glBindAttribLocation(m_glName, GLuint(location), name.c_str());

    glLinkProgram(m_glName);
    GLint status = GL_FALSE;
    glGetProgramiv(m_glName, GL_LINK_STATUS, &status);
    m_linked = status == GL_TRUE;
    if (!m_linked)
        dbgMessage(DBG_OLD, 2, "glLinkProgram: FAILED");
    GLint length = 0;
    glGetProgramiv(m_glName, GL_INFO_LOG_LENGTH, &length);
    // The length counts the terminator, so 1 means an empty log. The log is read after a
    // successful link too, since drivers may put warnings there.
    if (length > 1) {
        std::string log(size_t(length), '\0');
        GLsizei got = 0;
        glGetProgramInfoLog(m_glName, length, &got, log.data());
        log.resize(size_t(std::max(got, 0)));
        if (!log.empty())
            dbgMessage(DBG_OLD, 1, "glLinkProgram: %s %s", m_name.c_str(), log.c_str());
    }
    if (!m_linked)
        return;
    if (!oglIsLegacyProfile())
        describeBlocks();
    reflectUniforms();
    reflectAttributes();
}

void glslProgram::describeBlocks()
{
    GLint count = 0;
    glGetProgramiv(m_glName, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[kNameBuffer] = {};
        GLsizei len = 0;
        glGetActiveUniformBlockName(m_glName, GLuint(i), kNameBuffer, &len, name);
        dbgPrintf("BLOCKNAME: %s", name);
        int point = oglBaseID(name);
        if (point < 0) {
            dbgPrintf("BLOCKNAME %s not found. Add to BaseID map in glslProgram.cpp", name);
            continue;
        }
        // The binding belongs to the program and is lost on relink, so it is set at every link,
        // before the check that skips blocks already described.
        glUniformBlockBinding(m_glName, glGetUniformBlockIndex(m_glName, name), GLuint(point));
        if (g_described.count(name))
            continue;
        oglUniformBlock* block = oglUniformBlock::findOrCreate(name);
        if (!block)
            continue;
        // Recorded only once the block object exists, so a block that couldn't be made is tried
        // again at the next link.
        g_described.insert(name);
        block->setBinding(point);
        GLint size = 0, members = 0;
        glGetActiveUniformBlockiv(m_glName, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        block->setDataSize(size);
        glGetActiveUniformBlockiv(m_glName, GLuint(i), GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &members);
        std::vector<GLint> indices(size_t(std::max(members, 0)));
        if (members > 0)
            glGetActiveUniformBlockiv(m_glName, GLuint(i), GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, indices.data());
        // These are GL's program-wide uniform indices, not positions within the block, so they can
        // go straight to the uniform queries.
        for (GLint index : indices) {
            char member[kNameBuffer] = {};
            GLsizei memberLen = 0;
            GLuint u = GLuint(index);
            glGetActiveUniformName(m_glName, u, kNameBuffer, &memberLen, member);
            GLint offset = 0, elements = 0, type = 0;
            glGetActiveUniformsiv(m_glName, 1, &u, GL_UNIFORM_OFFSET, &offset);
            glGetActiveUniformsiv(m_glName, 1, &u, GL_UNIFORM_SIZE, &elements);
            glGetActiveUniformsiv(m_glName, 1, &u, GL_UNIFORM_TYPE, &type);
            dbgPrintf("BLOCK UNIFORM %s: size = %d byteoffset = %d type = %x", member, elements, offset, unsigned(type));
            block->addMember(member, elements, offset, uint32_t(type));
        }
        block->createBuffer();
        // The device wrote its matrices before this block existed: give it their current values.
        oglRefreshStateBlocks();
    }
}

void glslProgram::reflectUniforms()
{
    GLint count = 0, maxLength = 0;
    glGetProgramiv(m_glName, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(m_glName, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    if (count < 1 || maxLength <= 1)
        return;
    std::vector<char> buffer(size_t(maxLength) + 1);
    for (GLint i = 0; i < count; ++i) {
        GLsizei len = 0;
        GLint elements = 0;
        GLenum type = 0;
        glGetActiveUniform(m_glName, GLuint(i), maxLength, &len, &elements, &type, buffer.data());
        std::string name(buffer.data(), size_t(std::max(len, 0)));
        GLint location = glGetUniformLocation(m_glName, name.c_str());
        // Members of uniform blocks have no location and are dropped here. Names starting with
        // "b_" are skipped even when they have one.
        if (location == -1 || name.compare(0, 2, "b_") == 0)
            continue;
        // GL reports an array as "lights[0]", which is stored as "lights" to match the name in
        // m_uniforms. In "lights[0].pos" the bracket isn't at the end, so the name stays whole.
        size_t bracket = name.find("[0]");
        if (bracket != std::string::npos && bracket + 3 == name.size())
            name.resize(bracket);
        if (m_activeUniformIndex.count(name))
            continue;
        // The index is the entry's position in m_activeUniforms, and m_activeUniformNames runs
        // parallel to it. The three must grow together, or bindUniforms pairs names with the wrong
        // entries.
        m_activeUniformIndex.emplace(name, int(m_activeUniforms.size()));
        // An uploaded count of 0 stands for nothing sent, so applyUniforms passes over a uniform
        // whose modification count is itself still 0.
        m_activeUniforms.push_back(ActiveUniform{nullptr, location, type, elements, 0});
        m_activeUniformNames.push_back(name);
        dbgPrintf("UNIFORM: name: %s loc: %d size: %d type: %d", name.c_str(), location, elements, int(type));
    }
}

void glslProgram::reflectAttributes()
{
    GLint count = 0, maxLength = 0;
    glGetProgramiv(m_glName, GL_ACTIVE_ATTRIBUTES, &count);
    glGetProgramiv(m_glName, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    if (count < 1 || maxLength <= 1)
        return;
    std::vector<char> buffer(size_t(maxLength) + 1);
    for (GLint i = 0; i < count; ++i) {
        GLsizei len = 0;
        GLint elements = 0;
        GLenum type = 0;
        glGetActiveAttrib(m_glName, GLuint(i), maxLength, &len, &elements, &type, buffer.data());
        std::string name(buffer.data(), size_t(std::max(len, 0)));
        GLint location = glGetAttribLocation(m_glName, name.c_str());
        // Built-in inputs such as gl_VertexID are active but have no location.
        if (location == -1)
            continue;
        m_activeAttributes[name] = ActiveAttribute{location, type, elements};
        dbgPrintf("ATTRIBUTE: name: %s loc: %d size: %d", name.c_str(), location, elements);
    }
}

void glslProgram::bindUniforms()
{
    // Active uniforms that have no counterpart in m_uniforms keep a null pointer, and
    // applyUniforms skips them.
    for (size_t i = 0; i < m_activeUniforms.size(); ++i) {
        auto it = m_uniforms.find(m_activeUniformNames[i]);
        if (it != m_uniforms.end())
            m_activeUniforms[i].uniform = it->second.get();
    }
}

void glslProgram::uploadAt(Uniform* uniform, int location)
{
    if (location > kMaxCachedLocation) {
        uniform->apply(location);
        return;
    }
    // Grows on demand: location 7 with three slots extends the list to eight. The new slots hold a
    // null uniform, which matches no real one, so their first upload goes through. The location
    // must not be negative, which both callers check.
    if (size_t(location) >= m_applied.size())
        m_applied.resize(size_t(location) + 1, Applied{nullptr, 0});
    Applied& slot = m_applied[size_t(location)];
    uint32_t count = uniform->modificationCount();
    // The pointer is compared as well as the count, because applyUniform may bring a different
    // uniform of the same name whose count happens to be equal.
    if (slot.uniform == uniform && slot.count == count)
        return;
    uniform->apply(location);
    slot = Applied{uniform, count};
}

void glslProgram::applyUniforms()
{
    if (m_rebind)
        bindUniforms();
    // The values go to whichever program GL has current, so this one must have been applied first.
    for (ActiveUniform& entry : m_activeUniforms) {
        Uniform* uniform = entry.uniform;
        if (!uniform)
            continue;
        uint32_t count = uniform->modificationCount();
        if (count == entry.uploadedCount)
            continue;
        if (entry.location >= 0)
            uploadAt(uniform, entry.location);
        // applyUniform leaves this count alone. If it sent count 5 while the entry says 4, the
        // next pass reaches uploadAt, which finds 5 in its slot and sends nothing, and the entry
        // then catches up here.
        entry.uploadedCount = count;
    }
    m_rebind = false;
}

void glslProgram::applyUniform(Uniform* uniform)
{
    if (!uniform)
        return;
    // Found by name, so the uniform needn't be the one this program holds. As with applyUniforms,
    // the program must be current.
    auto it = m_activeUniformIndex.find(uniform->name());
    if (it == m_activeUniformIndex.end())
        return;
    const ActiveUniform& entry = m_activeUniforms[size_t(it->second)];
    if (entry.location < 0)
        return;
    uploadAt(uniform, entry.location);
}

const glslProgram::ActiveUniform* glslProgram::findActiveUniform(const char* name) const
{
    auto it = m_activeUniformIndex.find(name ? name : "");
    // The pointer leads into the list that link clears, so it must not be kept across a relink.
    return it == m_activeUniformIndex.end() ? nullptr : &m_activeUniforms[size_t(it->second)];
}

const glslProgram::ActiveAttribute* glslProgram::findActiveAttribute(const char* name) const
{
    auto it = m_activeAttributes.find(name ? name : "");
    return it == m_activeAttributes.end() ? nullptr : &it->second;
}

void glslProgram::addLightUniforms() { oglAttachLegacyUniforms(this); }
