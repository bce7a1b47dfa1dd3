#pragma once
// Counted GL material: the legacy material index, texture slots (GL name, GL target and mip-level
// count side by side, always of one length) and a shader program found by name.
//
// Slots take a texture-table entry (setTexture) or a texture object (setTextureObject) and bind
// to the texture unit of the same number. Applying makes the program, the legacy material (or on
// the core path the MaterialBlock) and every slot current. Main thread only, GL context current
// for apply and bind.
#include "core/referenced.h"

#include <cstdint>
#include <string>
#include <vector>

class glslProgram;
class Texture;

class oglMaterial : public Referenced {
public:
    oglMaterial() = default;
    // A copy has every member of the original (cached program included) and no holder yet.
    oglMaterial(const oglMaterial& other);
    oglMaterial& operator=(const oglMaterial&) = delete;

    // Replaces the program name, forgets the cached program and sets the use-program flag.
    void setProgramName(std::string name);
    const std::string& programName() const { return m_programName; }
    // The cached program; looked up by name on first call (null when none of that name).
    glslProgram* getProgram();
    bool usesProgram() const { return m_useProgram; }
    void setUseProgram(bool on) { m_useProgram = on; }

    // Slot = (GL name, target, mip levels) of a texture-table entry (uploaded first when it has
    // no GL texture yet), or empty for a negative index. A slot at or past the count grows the
    // slots to slot + 4. An index past the table leaves everything as it was.
    void setTexture(unsigned slot, int textureIndex);
    // Slot = the texture object's GL texture and target (applied first when it has none); the
    // slot's mip-level count stays. Null empties the name and target.
    void setTextureObject(unsigned slot, Texture* texture);
    // A raw GL texture in a slot (render targets, buffer textures); grows like setTexture.
    void setTextureName(unsigned slot, uint32_t glName, uint32_t target);
    // Slot numbers at or past this are refused (nothing changes): no unit has such a number, and
    // slot + 4 must not wrap.
    static constexpr unsigned kMaxSlots = 256;
    // Exactly count slots (new ones empty); at most kMaxSlots.
    void setTextureCount(unsigned count);
    // Grows to slot + 4 when the slot is at or past the count (false for a refused slot).
    bool reserveTextureSlots(unsigned slot);
    int textureSlotCount() const { return int(m_names.size()); }
    uint32_t textureName(unsigned slot) const { return slot < m_names.size() ? m_names[slot] : 0; }
    uint32_t textureTarget(unsigned slot) const { return slot < m_targets.size() ? m_targets[slot] : 0; }
    int mipLevels(unsigned slot) const { return slot < m_levels.size() ? m_levels[slot] : 0; }

    // Program (its own when the use-program flag is set and it exists, else "default", else
    // none) with its changed uniforms, legacy material or MaterialBlock, then every slot.
    void apply();
    // Resolves the program and makes the legacy material current (legacy path) or writes the
    // MaterialBlock (core path); binds no program and no texture.
    void applyProgram();
    // Binds every slot to the unit of its number (white texture on unit 0 when there is none).
    void bindTextures();
    // One slot as the given target on its unit, inside its own reset and flush.
    void bindTexture(unsigned slot, uint32_t target);

    // Material-table index made current on the legacy path; -1 leaves the current one.
    int legacyMaterial = -1;

private:
    std::vector<uint32_t> m_names;
    std::vector<uint32_t> m_targets;
    std::vector<int> m_levels;
    glslProgram* m_program = nullptr; // the shader registry owns it
    std::string m_programName;
    bool m_useProgram = false;
};

// The material library "materials.xml" (through the file layer): every <material> element
// becomes a material-table entry through oglAddLibraryMaterial. False when the file can't be
// read or has no root element. Names longer than the entry fields are cut.
bool oglLoadMaterialLibrary(const char* path);

// A material description of the library, or of a model file.
struct OglLibraryMaterial {
    const char* name;
    const char* textureFile;  // may be null or empty
    const char* textureFile2; // may be null or empty
    float diffuse[4], ambient[4], specular[4], emissive[4];
    float power;
};
// One library description for one user: an existing entry of that name gets " user" on its
// user list; otherwise a new entry with the colours, names and texture index ("Material loaded:
// %s"), registered by name, "default" and "foliage" remembered. The entry index, -1 when the
// table is full.
int oglAddLibraryMaterial(const OglLibraryMaterial& desc, const char* user);
// Entry index of the library's "default" and "foliage" materials; -1 before they are read.
int oglGetLibraryDefaultMaterial();
int oglGetFoliageMaterial();
// Model-file form: adds or finds by name, logs and loads the texture like the library; false
// when the table is full or a named texture can't be found. *entry gets the index.
bool obcAddMaterial(const OglLibraryMaterial& desc, const char* user, int* entry);
// Tree-builder form: name (cut to 63), tag, colours (diffuse, ambient, specular, emissive RGBA,
// then power). The index, negative when no entry can be made.
int oglCreateMaterial(const char* name, const char* tag, const float colours[17]);
