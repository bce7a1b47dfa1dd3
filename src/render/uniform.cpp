// Uniform values, uniform blocks and buffer textures of the shader code.
#include "render/uniform.h"

#include "core/dbg.h"

#include <GL/glew.h>

#include <cstring>
#include <memory>

// Hashing through unsigned char keeps bytes above 0x7F from sign-extending into the upper bits of
// h. The multiplication wraps modulo 2^64, which unsigned arithmetic allows. An empty name returns
// the starting value unchanged.
uint64_t oglHashName(const std::string& name)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The result sizes the storage of a Uniform, so a type listed here must also upload through a
// matching call in Uniform::apply. A type that isn't listed yields 0 and leaves its uniform
// without storage.
int oglUniformTypeComponents(uint32_t glType)
{
    switch (glType) {
    case GL_FLOAT:
    case GL_INT:
    case GL_BOOL:
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_BUFFER:
    case GL_SAMPLER_2D_RECT:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D: return 1;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2: return 2;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3: return 3;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
    case GL_FLOAT_MAT2: return 4;
    case GL_FLOAT_MAT3: return 9;
    case GL_FLOAT_MAT4: return 16;
    default: return 0;
    }
}

// Everything but the listed float types counts as integer, including unknown types. Together with
// a component count of 0, that gives an unknown type an empty m_ints, which setInt and apply both
// check for.
bool oglUniformTypeIsInteger(uint32_t glType)
{
    switch (glType) {
    case GL_FLOAT:
    case GL_FLOAT_VEC2:
    case GL_FLOAT_VEC3:
    case GL_FLOAT_VEC4:
    case GL_FLOAT_MAT2:
    case GL_FLOAT_MAT3:
    case GL_FLOAT_MAT4: return false;
    default: return true;
    }
}

// ---------------------------------------------------------------- Uniform

Uniform::Uniform(uint32_t glType, const char* name, int elements, uint8_t flags)
    : oneTimeApply(flags), m_name(name ? name : ""), m_type(glType), m_elements(elements > 0 ? elements : 1)
{
    // All elements lie back to back in one array: a vec4 uniform of 3 elements gets 3 x 4 = 12
    // floats. An element count of zero or less was already raised to 1. Only the array matching
    // the type is filled; the other stays empty.
    size_t n = size_t(m_elements) * size_t(oglUniformTypeComponents(glType));
    if (oglUniformTypeIsInteger(glType))
        m_ints.assign(n, 0);
    else
        m_floats.assign(n, 0.0f);
}

Uniform::~Uniform() = default;

// Common path of the float setters. count has to be the component count of wanted, because it also
// gives the element stride: element 2 of a vec4 array starts at float 8. True means the value was
// accepted, even when it was equal and the modification count stayed put.
bool Uniform::store(uint32_t wanted, int element, const float* v, int count)
{
    if (m_type != wanted || element < 0 || element >= m_elements)
        return false;
    float* at = m_floats.data() + size_t(element) * size_t(count);
    // The comparison is bitwise, so going from 0.0 to -0.0 counts as a change, while storing the
    // same NaN bits again doesn't.
    if (memcmp(at, v, sizeof(float) * size_t(count)) != 0) {
        memcpy(at, v, sizeof(float) * size_t(count));
        ++m_modifications;
    }
    return true;
}

bool Uniform::setFloat(float v) { return store(GL_FLOAT, 0, &v, 1); }

// Takes every one-component integer type, so bools and samplers are set here too. The component
// test also turns away unknown types, whose m_ints is empty and has no element 0 to compare. In an
// array only the first element is written.
bool Uniform::setInt(int v)
{
    if (!oglUniformTypeIsInteger(m_type) || oglUniformTypeComponents(m_type) != 1)
        return false;
    if (m_ints[0] != v) {
        m_ints[0] = v;
        ++m_modifications;
    }
    return true;
}

bool Uniform::setVec2(float x, float y)
{
    const float v[2] = {x, y};
    return store(GL_FLOAT_VEC2, 0, v, 2);
}

bool Uniform::setVec3(float x, float y, float z)
{
    const float v[3] = {x, y, z};
    return store(GL_FLOAT_VEC3, 0, v, 3);
}

bool Uniform::setVec4(float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    return store(GL_FLOAT_VEC4, 0, v, 4);
}

bool Uniform::setMat3(const float* m) { return m && store(GL_FLOAT_MAT3, 0, m, 9); }
bool Uniform::setMat4(const float* m) { return m && store(GL_FLOAT_MAT4, 0, m, 16); }

bool Uniform::setElement(int i, float x) { return store(GL_FLOAT, i, &x, 1); }

bool Uniform::setElement(int i, float x, float y)
{
    const float v[2] = {x, y};
    return store(GL_FLOAT_VEC2, i, v, 2);
}

bool Uniform::setElementVec4(int i, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    return store(GL_FLOAT_VEC4, i, v, 4);
}

bool Uniform::setMat4Element(int i, const float* m) { return m && store(GL_FLOAT_MAT4, i, m, 16); }

// glUniform calls act on the program in use, so that program must be current and location must
// come from it. GL ignores location -1.
void Uniform::apply(int location) const
{
    const GLsizei n = m_elements;
    const float* f = m_floats.data();
    const GLint* i = m_ints.data();
    switch (m_type) {
    case GL_FLOAT: glUniform1fv(location, n, f); break;
    case GL_FLOAT_VEC2: glUniform2fv(location, n, f); break;
    case GL_FLOAT_VEC3: glUniform3fv(location, n, f); break;
    case GL_FLOAT_VEC4: glUniform4fv(location, n, f); break;
    case GL_FLOAT_MAT2: glUniformMatrix2fv(location, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT3: glUniformMatrix3fv(location, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT4: glUniformMatrix4fv(location, n, GL_FALSE, f); break;
    case GL_INT_VEC2: glUniform2iv(location, n, i); break;
    case GL_INT_VEC3: glUniform3iv(location, n, i); break;
    case GL_INT_VEC4: glUniform4iv(location, n, i); break;
    // Ints, bools and samplers all upload as plain integers. The count n is at least 1, so an
    // unknown type with no storage has to be skipped or GL would read from an empty array.
    default:
        if (!m_ints.empty())
            glUniform1iv(location, n, i);
        break;
    }
}

// ---------------------------------------------------------------- uniform blocks

namespace {

// Points 0 to 15 are cached. A block bound outside this range is still written, through the
// generic binding alone.
constexpr int kBindingPoints = 16;

// Never destroyed: entries left at an abnormal exit stay reachable, and no GL call runs after
// the context is gone.
OglNameMap<std::unique_ptr<oglUniformBlock>>& blocks()
{
    static auto* map = new OglNameMap<std::unique_ptr<oglUniformBlock>>;
    return *map;
}

// Buffers bound at each indexed point and at the generic GL_UNIFORM_BUFFER binding. glBindBufferBase
// sets both; the writes go through the generic one, so it must hold the block being written.
GLuint g_indexedBinding[kBindingPoints];
GLuint g_genericBinding;

// Leaves buffer on the generic binding with as few GL calls as possible. With A at point 0 and B
// at point 1, writing A, B and A again finds point 0 still right the third time, but the generic
// binding holds B, so only glBindBuffer runs.
void bindForWrite(int point, GLuint buffer)
{
    if (point >= 0 && point < kBindingPoints) {
        if (g_indexedBinding[point] != buffer) {
            glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(point), buffer);
            g_indexedBinding[point] = buffer;
            g_genericBinding = buffer;
            return;
        }
    }
    if (g_genericBinding != buffer) {
        glBindBuffer(GL_UNIFORM_BUFFER, buffer);
        g_genericBinding = buffer;
    }
}

} // namespace

// The map holds each block by pointer, so a returned block keeps its address when the map grows.
// It is valid until oglKillUniformBlocks.
oglUniformBlock* oglUniformBlock::findOrCreate(const char* name)
{
    if (!name)
        return nullptr;
    auto& map = blocks();
    auto it = map.find(name);
    if (it != map.end())
        return it->second.get();
    auto* block = new oglUniformBlock(name);
    map.emplace(name, std::unique_ptr<oglUniformBlock>(block));
    return block;
}

oglUniformBlock* oglFindUniformBlock(const char* name)
{
    if (!name)
        return nullptr;
    auto it = blocks().find(name);
    return it == blocks().end() ? nullptr : it->second.get();
}

oglUniformBlock::~oglUniformBlock()
{
    // GLEW's function pointer is null when the entry point was never loaded, so it is tested
    // before the call.
    if (m_buffer && glDeleteBuffers)
        glDeleteBuffers(1, &m_buffer);
}

// Deleting a buffer makes GL reset its bindings in the current context to 0, and the cache has to
// follow. Otherwise a new buffer that gets a recycled name would look bound already and its bind
// would be skipped.
void oglKillUniformBlocks()
{
    blocks().clear();
    memset(g_indexedBinding, 0, sizeof g_indexedBinding);
    g_genericBinding = 0;
}

uint32_t oglUniformBindingCached(int point)
{
    return point >= 0 && point < kBindingPoints ? g_indexedBinding[point] : 0;
}

// Set the size before addMember and createBuffer: the first sizes the shadows from it, the second
// the GL buffer.
void oglUniformBlock::setDataSize(int bytes) { m_dataSize = bytes > 0 ? bytes : 0; }

// Both shadows span the whole block and are indexed by byte offset / 4: in a 64-byte block they
// have 16 words, and a member at offset 16 starts at word 4.
void oglUniformBlock::addMember(const char* name, int elements, int offset, uint32_t type)
{
    if (!name || m_members.count(name))
        return;
    Member m{elements, offset, type, offset / 4};
    m_members.emplace(name, m);
    size_t words = size_t(m_dataSize) / 4;
    if (oglUniformTypeIsInteger(type)) {
        if (m_intShadow.size() != words)
            m_intShadow.assign(words, 0);
    } else {
        // Each new float member resets the entire float shadow, so values written earlier are
        // uploaded again on their next write. The integer shadow is cleared only when its size
        // changes.
        m_floatShadow.resize(words);
        memset(m_floatShadow.data(), 0xFF, words * sizeof(float));
    }
}

const oglUniformBlock::Member* oglUniformBlock::findMember(const char* name) const
{
    if (!name)
        return nullptr;
    auto it = m_members.find(name);
    return it == m_members.end() ? nullptr : &it->second;
}

// Call once per block, after its data size and binding point are set.
void oglUniformBlock::createBuffer()
{
    glGenBuffers(1, &m_buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, m_buffer);
    glBufferData(GL_UNIFORM_BUFFER, m_dataSize, nullptr, GL_DYNAMIC_DRAW);
    // Shaders read the block at its point even before its first write.
    if (m_binding >= 0 && m_binding < kBindingPoints) {
        glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(m_binding), m_buffer);
        g_indexedBinding[m_binding] = m_buffer;
    }
    // glBindBufferBase also changed the generic binding. Clearing it here leaves the indexed
    // binding in place, and the cache records the same state.
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    g_genericBinding = 0;
}

// False covers both a refused write and a value equal to the shadow, so it doesn't by itself
// signal an error. A vec3 at offset 16 covers shadow floats 4 to 6 and needs a shadow of at least
// 7.
bool oglUniformBlock::write(const char* member, const float* v, int count)
{
    const Member* m = findMember(member);
    if (!m || !m_buffer || oglUniformTypeIsInteger(m->type) || m->offset < 0)
        return false;
    size_t first = size_t(m->offset) / 4;
    if (m->offset % 4 != 0 || first + size_t(count) > m_floatShadow.size())
        return false;
    float* shadow = m_floatShadow.data() + first;
    if (memcmp(shadow, v, sizeof(float) * size_t(count)) == 0)
        return false;
    // glBufferSubData writes to whatever the generic binding holds, so this has to come first.
    bindForWrite(m_binding, m_buffer);
    glBufferSubData(GL_UNIFORM_BUFFER, m->offset, GLsizeiptr(sizeof(float) * size_t(count)), v);
    memcpy(shadow, v, sizeof(float) * size_t(count));
    return true;
}

bool oglUniformBlock::setFloat(const char* member, float v) { return write(member, &v, 1); }
bool oglUniformBlock::setVec3(const char* member, const float* v) { return v && write(member, v, 3); }
bool oglUniformBlock::setVec4(const char* member, const float* v) { return v && write(member, v, 4); }
bool oglUniformBlock::setMat4(const char* member, const float* m) { return m && write(member, m, 16); }

// ---------------------------------------------------------------- buffer textures

namespace {

// Holds plain pointers, each backed by one reference that oglCreateBufferTexture takes and
// oglKillBlockBuffers drops.
OglNameMap<oglTextureObject*>& blockBuffers()
{
    static auto* map = new OglNameMap<oglTextureObject*>;
    return *map;
}

} // namespace

// The texture refers to the buffer's storage rather than copying it, so later subData calls reach
// the shaders without attaching the buffer again.
oglTextureObject::oglTextureObject(uint32_t bytes, uint32_t internalFormat, uint32_t usage) : m_capacity(bytes)
{
    glGenBuffers(1, &m_buffer);
    glBindBuffer(GL_TEXTURE_BUFFER, m_buffer);
    glBufferData(GL_TEXTURE_BUFFER, bytes, nullptr, usage);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_BUFFER, m_texture);
    glTexBuffer(GL_TEXTURE_BUFFER, internalFormat, m_buffer);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
}

oglTextureObject::~oglTextureObject()
{
    if (m_texture)
        glDeleteTextures(1, &m_texture);
    if (m_buffer && glDeleteBuffers)
        glDeleteBuffers(1, &m_buffer);
}

bool oglTextureObject::subData(uint32_t count, const void* data, uint32_t offset)
{
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus count 0x20 would wrap to 0x10 in 32 bits
    // and pass. A write ending exactly at the capacity is accepted.
    if (!data || uint64_t(offset) + count > m_capacity)
        return false;
    glBindBuffer(GL_TEXTURE_BUFFER, m_buffer);
    glBufferSubData(GL_TEXTURE_BUFFER, offset, count, data);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    return true;
}

oglTextureObject* oglCreateBufferTexture(const char* name, uint32_t bytes, uint32_t internalFormat, uint32_t usage)
{
    if (!name)
        return nullptr;
    // For a name already registered, the size, format and usage arguments are ignored; check
    // capacity() if the size matters.
    if (oglTextureObject* found = oglFindBlockBuffer(name))
        return found;
    if (!glTexBuffer || !glGenBuffers) {
        dbgPrintf("Buffer texture %s: no GL support", name);
        return nullptr;
    }
    auto* object = new oglTextureObject(bytes, internalFormat, usage);
    // This is the registry's reference. The caller gets a borrowed pointer and must take its own
    // to keep the object beyond oglKillBlockBuffers.
    object->ref();
    blockBuffers()[name] = object;
    return object;
}

oglTextureObject* oglGetTextureBuffer(const char* name, uint32_t bytes, uint32_t internalFormat, uint32_t usage)
{
    return oglCreateBufferTexture(name, bytes, internalFormat, usage);
}

oglTextureObject* oglFindBlockBuffer(const char* name)
{
    if (!name)
        return nullptr;
    auto it = blockBuffers().find(name);
    return it == blockBuffers().end() ? nullptr : it->second;
}

// An object someone else still references outlives this call, and its GL names are deleted with
// the last reference, which also needs the context current.
void oglKillBlockBuffers()
{
    auto& map = blockBuffers();
    for (auto& [name, object] : map)
        object->unref();
    map.clear();
}
