// GL materials: texture slots, program by name, apply; the material library "materials.xml".
#include "render/oglmaterial.h"

#include "core/dbg.h"
#include "core/xmlloader.h"
#include "render/glsl.h"
#include "render/ogl_load.h"
#include "render/ogl_local.h"
#include "render/ogl_shader.h"
#include "render/texture.h"
#include "render/uniform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Keeps a draw's texture slots and program name and puts them into GL state, and fills the
// material table from code or from XML. oglMaterial::apply selects the program, hands over the
// colours and then binds the slots between a reset and a flush. Names, targets and levels are
// parallel vectors that setTextureCount resizes together. The add functions look a name up first:
// a found entry only gains a user, a new one goes through addEntry, which also loads its texture.
// A copied material starts with a fresh Referenced base rather than the source's.
oglMaterial::oglMaterial(const oglMaterial& other)
    : Referenced(),
      legacyMaterial(other.legacyMaterial),
      m_names(other.m_names),
      m_targets(other.m_targets),
      m_levels(other.m_levels),
      m_program(other.m_program),
      m_programName(other.m_programName),
      m_useProgram(other.m_useProgram)
{
}

void oglMaterial::setProgramName(std::string name)
{
    m_programName = std::move(name);
    // Drops the pointer found under the old name, so the next getProgram looks up the new one.
    m_program = nullptr;
    m_useProgram = true;
}

glslProgram* oglMaterial::getProgram()
{
    // Only a hit is remembered: while the program does not exist, each call searches again.
    if (!m_program && !m_programName.empty())
        m_program = OpenGLShader::instance().findProgram(m_programName.c_str());
    return m_program;
}

bool oglMaterial::reserveTextureSlots(unsigned slot)
{
    if (slot >= kMaxSlots)
        return false;
    // Grows with room to spare: slot 0 on an empty material makes four slots, the other three with
    // name 0.
    if (slot >= m_names.size())
        setTextureCount(slot + 4);
    return true;
}

void oglMaterial::setTextureCount(unsigned count)
{
    // The highest slot, kMaxSlots - 1, makes reserveTextureSlots ask for kMaxSlots + 3, so this
    // limit never cuts a slot it has accepted.
    count = std::min(count, kMaxSlots + 3);
    m_names.resize(count, 0);
    m_targets.resize(count, 0);
    m_levels.resize(count, 0);
}

void oglMaterial::setTexture(unsigned slot, int textureIndex)
{
    // Texture indices come from model and scenario data: one past the table must not be read.
    if (textureIndex >= OGL_MAX_TEXTURES)
        return;
    const OglTexture* entry = nullptr;
    if (textureIndex >= 0) {
        entry = oglGetTextureEntry(textureIndex);
        // The slot stores a copy of the GL name, so a texture not yet sent has to be uploaded
        // before the name is read.
        if (entry && entry->glName == 0 && oglIsTextureLevelValid(textureIndex, 0))
            oglUploadTexture(textureIndex, 0);
    }
    if (!reserveTextureSlots(slot))
        return;
    if (entry) {
        m_names[slot] = entry->glName;
        m_targets[slot] = entry->glTarget;
        m_levels[slot] = entry->mipCount;
    } else {
        m_names[slot] = 0;
        m_targets[slot] = 0;
        m_levels[slot] = 0;
    }
}

void oglMaterial::setTextureObject(unsigned slot, Texture* texture)
{
    uint32_t name = 0, target = 0;
    if (texture) {
        const Texture::TextureObject* object = texture->getTextureObject(0);
        // Without a GL name the texture is applied once and its object fetched again, since the
        // earlier pointer may have been null.
        if (!object || object->name() == 0) {
            texture->apply(0);
            object = texture->getTextureObject(0);
        }
        name = object ? object->name() : 0;
        target = texture->getTextureTarget();
    }
    if (!reserveTextureSlots(slot))
        return;
    m_names[slot] = name;
    m_targets[slot] = target;
}

void oglMaterial::setTextureName(unsigned slot, uint32_t glName, uint32_t target)
{
    if (!reserveTextureSlots(slot))
        return;
    m_names[slot] = glName;
    m_targets[slot] = target;
}

void oglMaterial::applyProgram()
{
    getProgram();
    // The legacy profile takes the colours through oglSetMaterial, the other through the uniform
    // block. A negative legacyMaterial leaves the current colours alone in both.
    if (oglIsLegacyProfile()) {
        if (legacyMaterial >= 0)
            oglSetMaterial(legacyMaterial);
        return;
    }
    // Looked up each time: blocks go with the shaders, and a reload makes new ones.
    oglUniformBlock* block = oglFindUniformBlock("MaterialBlock");
    if (!block || legacyMaterial < 0)
        return;
    const OglMaterialDesc* c = oglGetMaterialColors(legacyMaterial);
    // Passing the address of r relies on the four components lying one after another.
    block->setVec4("ka", &c->ambient.r);
    block->setVec4("kd", &c->diffuse.r);
    block->setVec4("ks", &c->specular.r);
    block->setFloat("shininess", c->power);
}

void oglMaterial::bindTextures()
{
    if (m_names.empty()) {
        const int index = oglGetWhiteTexture();
        const OglTexture* white = oglGetTextureEntry(index);
        // The programs of both paths sample unit 0 whatever is bound: the white texture, made in
        // memory, reaches GL on its first use, or a part without a texture of its own takes the
        // colour of whatever an earlier draw left bound (black after the sun's glare).
        if (white && !white->loaded[0])
            oglUploadTexture(index, 0);
        if (white && white->glName)
            oglBindTextureToUnit(0, white->glName, white->glTarget ? white->glTarget : GL_TEXTURE_2D);
        return;
    }
    // Binds eight units at most. Slots with name 0 are bound too, which clears what an earlier
    // draw left on that unit.
    for (size_t i = 0; i < m_names.size() && i < 8; ++i) {
        uint32_t target = m_targets[i] ? m_targets[i] : GL_TEXTURE_2D;
        oglBindTextureToUnit(int(i), m_names[i], target);
        if (m_names[i] && (target == GL_TEXTURE_2D) && !oglTextureBindLock) {
            // glTexParameteri works on the texture of the active unit, so the unit has to be
            // switched first. The filter follows the level count because a mipmapped filter needs
            // a complete chain.
            oglSetActiveTextureUnit(int(i));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_levels[i] > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        }
    }
}

void oglMaterial::bindTexture(unsigned slot, uint32_t target)
{
    oglResetTextureBinds();
    if (slot < m_names.size())
        oglBindTextureToUnit(int(slot), m_names[slot], target);
    oglFlushTextureBinds();
}

void oglMaterial::apply()
{
    glslProgram* program = m_useProgram ? getProgram() : nullptr;
    // A material whose program is switched off, unnamed or not found is drawn with "default".
    oglUseProgramWithState(program ? program : OpenGLShader::instance().findProgram("default"));
    applyProgram();
    oglResetTextureBinds();
    bindTextures();
    oglFlushTextureBinds();
}

// ---------------------------------------------------------------- material library

namespace {

int g_libraryDefault = -1;
int g_libraryFoliage = -1;

void setColour(OglColourValue& out, const float* in) { out = {in[0], in[1], in[2], in[3]}; }

// Appends " user" to an entry's user list while it fits.
void appendUser(int index, const char* user)
{
    OglMaterial* table = nullptr;
    int capacity = oglGetMaterials(&table);
    if (!table || index < 0 || index >= capacity)
        return;
    char* users = table[index].users;
    size_t have = strnlen(users, sizeof table[index].users);
    // The extra one is for the leading space. With 250 characters stored, "ab" still fits at 253,
    // while "abcd" would reach 255 and is left out whole.
    size_t add = strlen(user ? user : "") + 1;
    if (have + add < 255) // 254 characters at most
        snprintf(users + have, sizeof table[index].users - have, " %s", user ? user : "");
}

// Adds a new entry for the description; -1 when the table is full.
int addEntry(const OglLibraryMaterial& d, bool* textureMissing)
{
    OglMaterialDesc colours = {};
    setColour(colours.diffuse, d.diffuse);
    setColour(colours.ambient, d.ambient);
    setColour(colours.specular, d.specular);
    setColour(colours.emissive, d.emissive);
    colours.power = d.power;
    int index = oglAddMaterial(&colours);
    if (index < 0)
        return -1;
    OglMaterial* table = nullptr;
    oglGetMaterials(&table);
    OglMaterial& m = table[index];
    m.users[0] = 0; // a reused entry keeps its old text otherwise
    oglSetMaterialEntryName(index, d.name);
    snprintf(m.textureFile, sizeof m.textureFile, "%s", d.textureFile ? d.textureFile : "");
    snprintf(m.textureFile2, sizeof m.textureFile2, "%s", d.textureFile2 ? d.textureFile2 : "");
    m.textureIndex = -1;
    if (m.textureFile[0]) {
        m.textureIndex = oglLoadTexture(m.textureFile, 0, 0);
        // A missing file does not undo the entry: it stays in the table with a negative texture
        // index, and only the flag tells the caller.
        if (m.textureIndex < 0) {
            dbgPrintf("Material texture file not found: %s", m.textureFile);
            if (textureMissing)
                *textureMissing = true;
        }
    }
    dbgPrintf("Material loaded: %s", m.name);
    oglRegisterMaterialName(m.name, index);
    return index;
}

std::string cutName(const char* name)
{
    // Names are cut to 63 characters before lookup and storing alike, so two long names that agree
    // up to there mean the same material.
    std::string s = name ? name : "";
    if (s.size() > 63)
        s.resize(63);
    return s;
}

} // namespace

int oglAddLibraryMaterial(const OglLibraryMaterial& desc, const char* user)
{
    std::string name = cutName(desc.name);
    int found = oglFindMaterial(name.c_str());
    // An existing entry keeps its colours and textures; the rest of the new description is
    // ignored.
    if (found >= 0) {
        appendUser(found, user);
        return found;
    }
    OglLibraryMaterial d = desc;
    // Points into the local string, so d must not outlive this function.
    d.name = name.c_str();
    int index = addEntry(d, nullptr);
    if (index < 0)
        return -1;
    // Reached only when the entry is new, so finding an existing "default" or "foliage" does not
    // set these indices.
    if (name == "default") {
        g_libraryDefault = index;
        oglSetDefaultMaterialIndex(index);
    } else if (name == "foliage") {
        g_libraryFoliage = index;
    }
    return index;
}

// Validity is checked on each call, so an index whose material has gone yields -1 instead of a
// stale number.
int oglGetLibraryDefaultMaterial() { return oglIsMaterialValid(g_libraryDefault) ? g_libraryDefault : -1; }
int oglGetFoliageMaterial() { return oglIsMaterialValid(g_libraryFoliage) ? g_libraryFoliage : -1; }

// Differs from oglAddLibraryMaterial in reporting a missing texture: it then returns false
// although *entry holds the new index. With a full table it returns false and *entry is -1. It
// never sets the default or foliage index.
bool obcAddMaterial(const OglLibraryMaterial& desc, const char* user, int* entry)
{
    std::string name = cutName(desc.name);
    int found = oglFindMaterial(name.c_str());
    if (found >= 0) {
        appendUser(found, user);
        if (entry)
            *entry = found;
        return true;
    }
    OglLibraryMaterial d = desc;
    d.name = name.c_str();
    bool missing = false;
    int index = addEntry(d, &missing);
    if (entry)
        *entry = index;
    return index >= 0 && !missing;
}

int oglCreateMaterial(const char* name, const char* tag, const float c[17])
{
    OglLibraryMaterial d = {};
    std::string cut = cutName(name);
    d.name = cut.c_str();
    // The 17 floats are diffuse 0 to 3, ambient 4 to 7, specular 8 to 11, emissive 12 to 15 and
    // power 16. Texture names stay null, so no file is loaded.
    for (int i = 0; i < 4; ++i) {
        d.diffuse[i] = c[i];
        d.ambient[i] = c[4 + i];
        d.specular[i] = c[8 + i];
        d.emissive[i] = c[12 + i];
    }
    d.power = c[16];
    int found = oglFindMaterial(d.name);
    if (found >= 0) {
        appendUser(found, tag);
        return found;
    }
    return addEntry(d, nullptr);
}

// <materials>
//   <material name="default" texture="a.dds" texture2="b.dds" power="5">
//     <diffuse r="1" g="1" b="1" a="1"/> <ambient .../> <specular .../> <emissive .../>
//   </material>
// </materials>
namespace {

void readColour(xmlNodePtr material, const char* element, float out[4])
{
    // Whitespace between elements shows up as text nodes, hence the type test. Only the first
    // child of the given name is read.
    for (xmlNodePtr n = material->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE || strcmp(reinterpret_cast<const char*>(n->name), element) != 0)
            continue;
        const char* keys[4] = {"r", "g", "b", "a"};
        for (int i = 0; i < 4; ++i)
            xmlReadTyped(n, XML_READ_FLOAT, &out[i], keys[i]);
        return;
    }
}

bool onMaterial(XMLLoader*, xmlNodePtr node, bool entering, void* user)
{
    // The handler is called on leaving an element too; going on then would add each material
    // twice.
    if (!entering)
        return true;
    // The shared read buffer is overwritten by every read: keep own copies.
    std::string name = xmlReadString(node, "name");
    if (name.empty())
        return false;
    std::string texture = xmlReadString(node, "texture");
    std::string texture2 = xmlReadString(node, "texture2");
    OglLibraryMaterial d = {};
    // d only borrows these strings, so they have to live until oglAddLibraryMaterial returns.
    d.name = name.c_str();
    d.textureFile = texture.c_str();
    d.textureFile2 = texture2.c_str();
    // Defaults go in before the reading, so a colour element left out keeps them: white diffuse
    // and ambient, opaque black specular and emissive.
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    memcpy(d.diffuse, white, sizeof white);
    memcpy(d.ambient, white, sizeof white);
    memcpy(d.specular, black, sizeof black);
    memcpy(d.emissive, black, sizeof black);
    readColour(node, "diffuse", d.diffuse);
    readColour(node, "ambient", d.ambient);
    readColour(node, "specular", d.specular);
    readColour(node, "emissive", d.emissive);
    xmlReadTyped(node, XML_READ_FLOAT, &d.power, "power");
    oglAddLibraryMaterial(d, "library");
    // Counts each named element, also one that matched an existing entry or found the table full.
    ++*static_cast<int*>(user);
    return false;
}

} // namespace

bool oglLoadMaterialLibrary(const char* path)
{
    XMLLoader loader(path, nullptr);
    loader.setElementHandler("material", onMaterial);
    int count = 0;
    // The address reaches onMaterial as its user pointer. The result is that of the load, not the
    // number of materials.
    return loader.load(&count);
}
