// GLSL shader objects.
#include "render/glsl.h"

#include "core/dbg.h"

#include <GL/glew.h>

#include <algorithm>

glslShader::glslShader(uint32_t kind) : m_kind(kind) {}

glslShader::~glslShader()
{
    // GL only flags a shader that is still attached and frees it once no program has it attached.
    if (m_glName && glDeleteShader)
        glDeleteShader(m_glName);
}

void glslShader::addProgram(glslProgram* program)
{
    // Plain pointers avoid a reference cycle, as the programs already hold their shaders.
    if (program && std::find(m_programs.begin(), m_programs.end(), program) == m_programs.end())
        m_programs.push_back(program);
}

void glslShader::removeProgram(glslProgram* program)
{
    m_programs.erase(std::remove(m_programs.begin(), m_programs.end(), program), m_programs.end());
}

void glslShader::setSource(const char* text)
{
    // Null becomes an empty source, which is still marked and compiled.
    m_source = text ? text : "";
    m_compile = true;
    for (glslProgram* program : m_programs)
        program->markForRelink();
}

void glslShader::compile()
{
    if (!m_compile)
        return;
    // Cleared before the result is known, so a failed source isn't compiled again until setSource
    // marks it. A shader that never got a source stays uncompiled, which keeps its programs from
    // linking.
    m_compile = false;
    m_compiled = false;
    // The same GL shader takes each new source, so programs that have it attached needn't attach
    // it again.
    if (!m_glName)
        m_glName = glCreateShader(m_kind);
    if (!m_glName)
        return;
    const GLchar* text = m_source.c_str();
    glShaderSource(m_glName, 1, &text, nullptr);
    glCompileShader(m_glName);
    GLint status = GL_FALSE;
    glGetShaderiv(m_glName, GL_COMPILE_STATUS, &status);
    m_compiled = status == GL_TRUE;
    if (status != GL_TRUE)
        dbgMessage(DBG_OLD, 2, "glCompileShader: FAILED %s", m_fileName.c_str());
    GLint length = 0;
    glGetShaderiv(m_glName, GL_INFO_LOG_LENGTH, &length);
    if (length > 1) {
        std::string log(size_t(length), '\0');
        GLsizei got = 0;
        glGetShaderInfoLog(m_glName, length, &got, log.data());
        log.resize(size_t(std::max(got, 0)));
        if (!log.empty())
            dbgMessage(DBG_OLD, 1, "glCompileShader: %s %s", m_fileName.c_str(), log.c_str());
    }
}
