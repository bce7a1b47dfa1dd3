// The shader definition file: program elements with their shaders, uniforms, attribute
// locations, material-constant flags and transform-feedback varyings.
#include "render/ogl_shader.h"

#include "core/xmlloader.h"
#include "render/ogl.h"

#include <GL/glew.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Rows are matched by containment and the first hit wins, so a longer text must stand before any
// text it contains. "unsignedintsampler2d" contains "intsampler2d", "sampler2d" and "int"; with
// "int" moved to the top it would come out as GL_INT. For the same reason "float" follows the
// vector and matrix rows.
const struct {
    const char* text;
    uint32_t type;
    bool sampler;
} kUniformTypes[] = {
    {"samplerbuffer", GL_SAMPLER_BUFFER, true},
    {"sampler2darray", GL_SAMPLER_2D_ARRAY, true},
    {"samplerCube", GL_SAMPLER_CUBE, true},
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
    {"int", GL_INT, false},
};

// The same first-hit rule applies: "attribute_tangentnormal" contains "attribute_tangent", so it
// has to come first to get location 15 and not 6.
const struct {
    const char* text;
    int location;
} kAttributeKinds[] = {
    {"attribute_normal", 1},         {"attribute_position", 0},  {"attribute_texcoord0", 2},
    {"attribute_texcoord1", 3},      {"attribute_texcoord2", 4}, {"attribute_texcoord3", 5},
    {"attribute_tangentnormal", 15}, {"attribute_tangent", 6},   {"attribute_binormal", 7},
    {"attribute_color", 8},
};

std::string readText(xmlNodePtr node, const char* attribute) { return xmlReadString(node, attribute); }

// The cast to unsigned char is needed because isspace is undefined for negative values, which
// plain char can give for non-ASCII bytes. Text of blanks alone becomes empty.
std::string trimmed(std::string s)
{
    size_t a = 0, b = s.size();
    while (a < b && isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// Turns the elements of a definition file into registry programs. onProgram sets the current
// program and raises the depth, the handlers of the inner elements add to whatever inside()
// returns, and leaving the program element finishes it.
class ShaderLoader : public XMLLoader2<ShaderLoader> {
public:
    explicit ShaderLoader(const char* path) : XMLLoader2<ShaderLoader>(path)
    {
        setElementHandler("program", this, &ShaderLoader::onProgram);
        setElementHandler("vertexshader", this, &ShaderLoader::onVertexShader);
        setElementHandler("fragmentshader", this, &ShaderLoader::onFragmentShader);
        setElementHandler("geometryshader", this, &ShaderLoader::onGeometryShader);
        setElementHandler("uniform", this, &ShaderLoader::onUniform);
        setElementHandler("attribute", this, &ShaderLoader::onAttribute);
        setElementHandler("materialconstants", this, &ShaderLoader::onMaterialConstants);
        setElementHandler("transformfeedbackvaryings", this, &ShaderLoader::onTransformFeedbackVaryings);
    }

private:
    using Loader = XMLLoader2<ShaderLoader>;

    // The program of the enclosing program element; null outside one, so that stray elements
    // between programs are ignored rather than added to the previous program.
    glslProgram* inside() const { return m_depth > 0 ? m_current : nullptr; }

    bool onProgram(Loader*, xmlNodePtr node, bool entering, void*)
    {
        if (!entering) {
            --m_depth;
            if (m_current) {
                // The shared uniforms are attached only now, after the program's own uniform
                // elements, since a name the program already has keeps its own. apply() follows so
                // that it sees the complete program.
                if (oglIsLegacyProfile())
                    oglAttachLegacyUniforms(m_current);
                m_current->apply();
            }
            return true;
        }
        // Leaves before m_depth is raised, so inside() doesn't hand out a program for this
        // element.
        if (strncmp(xmlReadString(node, "statesetonly"), "true", 4) == 0)
            return false;
        std::string name = readText(node, "name");
        OpenGLShader& registry = OpenGLShader::instance();
        // A name that is already registered keeps its first definition. m_depth isn't raised, so
        // nothing inside this element can add to the finished program.
        if (glslProgram* found = registry.findProgram(name.c_str())) {
            m_current = found;
            return false;
        }
        m_current = registry.getProgram(name.c_str());
        ++m_depth;
        return true;
    }

    // Common part of the three shader handlers, which differ only in the registry getter passed as
    // a member pointer. Outside a program no shader is fetched, so no file is read.
    bool addShader(xmlNodePtr node, glslShader* (OpenGLShader::*get)(const char*))
    {
        glslProgram* program = inside();
        if (!program)
            return true;
        // The path is the element's own text, which may be surrounded by line breaks and
        // indentation; these would otherwise become part of the file name and the registry key.
        std::string path = trimmed(readText(node, nullptr));
        glslShader* shader = (OpenGLShader::instance().*get)(path.c_str());
        program->addShader(shader);
        // Gives back the reference the getter added for its caller. The registry entry still holds
        // the shader, so this can't free it.
        refDrop(shader);
        return true;
    }

    bool onVertexShader(Loader*, xmlNodePtr node, bool entering, void*)
    {
        return !entering || addShader(node, &OpenGLShader::getVertexShader);
    }
    bool onFragmentShader(Loader*, xmlNodePtr node, bool entering, void*)
    {
        return !entering || addShader(node, &OpenGLShader::getFragmentShader);
    }
    bool onGeometryShader(Loader*, xmlNodePtr node, bool entering, void*)
    {
        return !entering || addShader(node, &OpenGLShader::getGeometryShader);
    }

    // Declares a uniform when the type text is known and then sets its one-time flag. Without a
    // name nothing happens; without a type attribute only a uniform declared earlier under that
    // name is touched.
    bool onUniform(Loader*, xmlNodePtr node, bool entering, void*)
    {
        glslProgram* program = inside();
        if (!entering || !program)
            return true;
        std::string name = readText(node, "name");
        if (name.empty())
            return true;
        bool oneTime = false;
        xmlReadTyped(node, XML_READ_BOOL, &oneTime, "onetimeapply");
        // Defaults to a single element when the attribute is absent.
        int32_t elements = 1;
        xmlReadTyped(node, XML_READ_INT2, &elements, "numelements");
        const char* type = nullptr;
        if (xmlReadTyped(node, XML_READ_STRING, &type, "type")) {
            bool sampler = false;
            uint32_t glType = oglShaderUniformType(type, &sampler);
            if (glType) {
                Uniform* made = program->getUniform(name.c_str(), glType, elements);
                // A name already taken by another type gives a uniform only we hold.
                if (program->findUniform(name.c_str()) != made)
                    refDrop(made);
                if (sampler) {
                    // A sampler's value is the number of its texture unit, 0 when the attribute is
                    // absent.
                    int32_t unit = 0;
                    xmlReadTyped(node, XML_READ_INT2, &unit, "unit");
                    if (Uniform* u = program->findUniform(name.c_str()))
                        u->setInt(unit);
                }
            }
        }
        // Looked up again by name, so the flag goes to the uniform the program really holds. An
        // absent "onetimeapply" clears it.
        if (Uniform* u = program->findUniform(name.c_str()))
            u->oneTimeApply = oneTime ? 1 : 0;
        return true;
    }

    // An unknown kind gives -1 and is skipped, as is an attribute without a name.
    bool onAttribute(Loader*, xmlNodePtr node, bool entering, void*)
    {
        glslProgram* program = inside();
        if (!entering || !program)
            return true;
        std::string name = readText(node, "name");
        int location = oglShaderAttributeLocation(xmlReadString(node, "type"));
        if (!name.empty() && location >= 0)
            program->setAttributeLocation(name.c_str(), location);
        return true;
    }

    // The flags are only ever raised, so several elements in one program add up. An element
    // without a name still sets materialConstants.
    bool onMaterialConstants(Loader*, xmlNodePtr node, bool entering, void*)
    {
        glslProgram* program = inside();
        if (!entering || !program)
            return true;
        std::string name = readText(node, "name");
        program->materialConstants = true;
        // The name is searched for each key separately: "ka kd" sets ka and kd and leaves ks and
        // shininess as they were.
        if (name.find("ka") != std::string::npos)
            program->ka = true;
        if (name.find("kd") != std::string::npos)
            program->kd = true;
        if (name.find("ks") != std::string::npos)
            program->ks = true;
        if (name.find("shininess") != std::string::npos)
            program->shininess = true;
        return true;
    }

    // Each XML attribute of the element gives one varying: its value is the varying's name, its
    // own name is used only for the lookup. They are added in the order the attributes are listed.
    bool onTransformFeedbackVaryings(Loader*, xmlNodePtr node, bool entering, void*)
    {
        glslProgram* program = inside();
        if (!entering || !program)
            return true;
        for (xmlAttrPtr a = node->properties; a; a = a->next) {
            // xmlGetProp returns an allocated string that the caller has to release with xmlFree.
            xmlChar* value = xmlGetProp(node, a->name);
            if (value) {
                program->addTransformFeedbackVarying(reinterpret_cast<const char*>(value));
                xmlFree(value);
            }
        }
        return true;
    }

    // Still points at the last program after its element has ended; read it through inside(),
    // which checks the depth.
    glslProgram* m_current = nullptr;
    int m_depth = 0;
};

} // namespace

// The sampler flag is cleared before anything else, so it is false as well when the text is null
// or unknown.
uint32_t oglShaderUniformType(const char* text, bool* sampler)
{
    if (sampler)
        *sampler = false;
    if (!text)
        return 0;
    for (const auto& row : kUniformTypes)
        if (strstr(text, row.text)) {
            if (sampler)
                *sampler = row.sampler;
            return row.type;
        }
    return 0;
}

// -1 marks no match, because 0 is a real location (attribute_position).
int oglShaderAttributeLocation(const char* text)
{
    if (!text)
        return -1;
    for (const auto& row : kAttributeKinds)
        if (strstr(text, row.text))
            return row.location;
    return -1;
}

// The loader lives only for this call; what it read stays in the registry.
bool oglReadShaderDefinitions(const char* path)
{
    ShaderLoader loader(path);
    return loader.load(nullptr);
}
