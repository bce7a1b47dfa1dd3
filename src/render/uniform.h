#pragma once
// Uniform values of the GLSL programs, the uniform blocks shared by every program of the core
// path and the named buffer textures of the shader buffers.
//
// Main thread only, with the GL context current for anything that uploads.
#include "core/referenced.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// 64-bit FNV-1a over the bytes of a name: the hash of every name map of the shader code.
uint64_t oglHashName(const std::string& name);
struct OglNameHash {
    size_t operator()(const std::string& name) const { return size_t(oglHashName(name)); }
};
template <typename V> using OglNameMap = std::unordered_map<std::string, V, OglNameHash>;

// Floats (or integers) that one element of a GL uniform type holds; 0 for a type we don't know.
int oglUniformTypeComponents(uint32_t glType);
bool oglUniformTypeIsInteger(uint32_t glType);

// A uniform value holder. Counted: whoever keeps one holds a reference. The setters raise the
// modification count only when a value really changes, and refuse (false, nothing changed) a
// uniform of another type or an element beyond the array.
class Uniform : public Referenced {
public:
    Uniform(uint32_t glType, const char* name, int elements = 1, uint8_t flags = 0);
    ~Uniform() override;

    const std::string& name() const { return m_name; }
    uint32_t type() const { return m_type; }
    int elementCount() const { return m_elements; }
    uint32_t modificationCount() const { return m_modifications; }
    const float* floats() const { return m_floats.data(); }
    const int32_t* ints() const { return m_ints.data(); }

    bool setFloat(float v);
    bool setInt(int v);
    bool setVec2(float x, float y);
    bool setVec3(float x, float y, float z);
    bool setVec3(double x, double y, double z) { return setVec3(float(x), float(y), float(z)); }
    bool setVec4(float x, float y, float z, float w);
    bool setVec4(const float* v) { return setVec4(v[0], v[1], v[2], v[3]); }
    bool setMat3(const float* m);
    bool setMat4(const float* m);
    // Element i of a float, vec2, vec4 or mat4 array.
    bool setElement(int i, float x);
    bool setElement(int i, float x, float y);
    bool setElementVec4(int i, float x, float y, float z, float w);
    bool setMat4Element(int i, const float* m);

    // Uploads every element with the glUniform call of the type (matrices not transposed).
    void apply(int location) const;

    // Read by nothing in the upload path; the definition file writes it.
    uint8_t oneTimeApply = 0;

private:
    bool store(uint32_t wanted, int element, const float* v, int count);

    std::string m_name;
    uint32_t m_type;
    int m_elements;
    uint32_t m_modifications = 0;
    std::vector<float> m_floats;
    std::vector<int32_t> m_ints;
};

// A uniform block shared by all programs of the core path. Blocks are registered by name the
// first time a program that declares one links, and live until the shaders are freed.
class oglUniformBlock {
public:
    struct Member {
        int elements;
        int offset;
        uint32_t type;
        int shadowIndex; // index into the float or integer shadow copy
    };

    // The registered block of that name, made empty and registered when missing.
    static oglUniformBlock* findOrCreate(const char* name);

    const std::string& name() const { return m_name; }
    int binding() const { return m_binding; }
    int dataSize() const { return m_dataSize; }
    uint32_t buffer() const { return m_buffer; }
    void setBinding(int point) { m_binding = point; }
    void setDataSize(int bytes);
    // Records a member when the name is new. The float shadow starts as all-one bytes so that
    // the first write of every float member uploads.
    void addMember(const char* name, int elements, int offset, uint32_t type);
    const Member* findMember(const char* name) const;
    // The GL buffer of the data size, allocated without data.
    void createBuffer();

    // Write the member when it exists, fits the block and differs from the shadow copy; true
    // when bytes were uploaded.
    bool setFloat(const char* member, float v);
    bool setVec3(const char* member, const float* v);
    bool setVec4(const char* member, const float* v);
    bool setMat4(const char* member, const float* m);

    ~oglUniformBlock();

private:
    explicit oglUniformBlock(const char* name) : m_name(name) {}
    bool write(const char* member, const float* v, int count);

    std::string m_name;
    int m_binding = -1;
    int m_dataSize = 0;
    uint32_t m_buffer = 0;
    OglNameMap<Member> m_members;
    std::vector<float> m_floatShadow;
    std::vector<int32_t> m_intShadow;
};

// The registered block, or null.
oglUniformBlock* oglFindUniformBlock(const char* name);
// Frees every block with its GL buffer and forgets the buffer bindings (shader shutdown).
void oglKillUniformBlocks();
// The GL buffer bound at a uniform-buffer binding point through the cache; 0 when none.
uint32_t oglUniformBindingCached(int point);

// A buffer texture: a GL buffer seen by the shaders as a GL_TEXTURE_BUFFER of one internal
// format. Counted; the registry holds one reference until the shaders are freed.
class oglTextureObject : public Referenced {
public:
    oglTextureObject(uint32_t bytes, uint32_t internalFormat, uint32_t usage);
    ~oglTextureObject() override;
    uint32_t glBuffer() const { return m_buffer; }
    uint32_t glTexture() const { return m_texture; }
    uint32_t capacity() const { return m_capacity; }
    // Writes count bytes at offset when they fit the capacity; false (nothing written) otherwise.
    bool subData(uint32_t count, const void* data, uint32_t offset);

private:
    uint32_t m_buffer = 0;
    uint32_t m_texture = 0;
    uint32_t m_capacity = 0;
};

// The buffer texture registered under the name, or a new one of that size, format and usage.
oglTextureObject* oglCreateBufferTexture(const char* name, uint32_t bytes, uint32_t internalFormat, uint32_t usage);
oglTextureObject* oglGetTextureBuffer(const char* name, uint32_t bytes, uint32_t internalFormat, uint32_t usage);
// The registered buffer texture, or null.
oglTextureObject* oglFindBlockBuffer(const char* name);
// Drops the registry's references (shader shutdown).
void oglKillBlockBuffers();
