// Tree textures found by name whatever their extension, the blank detail texture, and the pass
// materials each tree type draws with.
#include "vegetation/atf_trees.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "render/loadtexture.h"
#include "render/ogl.h"
#include "render/ogl_load.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "render/scn_entity.h"
#include "render/texture.h"
#include "nurl/dms.h"

#include <GL/glew.h>

namespace {

// Shared by every tree type: stands in for a branch detail map that is named but missing.
int g_blankDetail = -1;

// True when the index names a loaded 2-D texture.
bool HasTexture2D(int index)
{
    return index >= 0 && oglGetTexture2D(index);
}

// Sets both axes, since a texture holds its S and T wrap modes apart. An index that yields no
// texture is passed over.
void Wrap(int index, uint32_t mode)
{
    if (Texture2D* texture = oglGetTexture2D(index)) {
        texture->setWrap(Texture::WRAP_S, mode);
        texture->setWrap(Texture::WRAP_T, mode);
    }
}

// A null material is normal here: loadModel fills the plain slots on the legacy profile alone, so
// on the core path these calls fall through.
void Put(oglMaterial* material, unsigned slot, int index)
{
    if (material)
        material->setTexture(slot, index);
}

// Slot 1 of a leaf material holds nothing.
void ClearSlotOne(oglMaterial* material)
{
    if (!material)
        return;
    material->reserveTextureSlots(1);
    material->setTextureName(1, 0, 0);
}

} // namespace

// Keeps the last part of the name and looks for it in the tree folder. With the folder "trees/",
// "art\bark/oak.v2.tga" becomes base "oak.v2" and extension ".tga", so "trees/oak.v2.tga" is tried
// first. The folder is joined as it stands and must end in its own separator.
std::string atfTreeTexturePath(const std::string& name, bool christmas)
{
    // Folders go whichever separator they use, mixed ones too.
    std::string file = name;
    const size_t cut = file.find_last_of("\\/");
    if (cut != std::string::npos)
        file = file.substr(cut + 1);
    const size_t dot = file.rfind('.');
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    // A name without a dot gets "." here, so when none of the four known extensions exists either,
    // the returned path ends in a dot.
    const std::string extension = dot == std::string::npos ? "." : file.substr(dot);
    std::string folder = atfGetTreeFolder();
    if (christmas)
        folder += "Christmas_Tree/";
    std::string path = folder + base + extension;
    // The name's own extension wins when that file exists. The others are tried in list order, so
    // a .dds is taken before a .tga of the same base name.
    if (!fsExistsJoined(folder.c_str(), base.c_str(), extension.c_str())) {
        bool found = false;
        for (const char* other : {".dds", ".DDS", ".tga", ".TGA"})
            if (fsExistsJoined(folder.c_str(), base.c_str(), other)) {
                path = folder + base + other;
                found = true;
                break;
            }
        if (!found)
            dmsLog("", 0, 2, "Unable to load texture %s with path %s", name.c_str(), folder.c_str());
    }
    return path;
}

int atfLoadTreeTexture(const std::string& name, int flags, bool christmas)
{
    // Stops here because an empty name would otherwise turn into the folder plus a lone dot. The
    // composite maps rely on this when the model names none.
    if (name.empty()) {
        dmsLog("", 0, 2, "Unable to load,  empty texture specified");
        return -1;
    }
    return loadTextureByName(atfTreeTexturePath(name, christmas), flags, 0);
}

int atfBlankDetailTexture()
{
    return g_blankDetail;
}

// Has an effect once m_hasBranches is set; it starts false, and atfBuildTreeTypes calls this after
// the geometry builders. A texture that fails to load does not change the result, which is true on
// every path.
bool CTree::loadBranchTextures()
{
    if (!m_hasBranches)
        return true;
    // The index outlives a reload because it is not part of the type tables. The level check makes
    // the texture again when the old index no longer names a valid one.
    if (g_blankDetail < 0 || !oglIsTextureLevelValid(g_blankDetail, 0)) {
        g_blankDetail = oglCreateTexture(-1, 0, 4, 4, 32, 4, 0);
        if (g_blankDetail >= 0)
            scnFillTextureLevel(g_blankDetail, 0, 0);
    }
    SMapBank bank;
    if (!GetMapBank(bank))
        return true;
    for (int k = 0; k < 3; ++k) {
        const char* name = bank.m_pBranchMaps ? bank.m_pBranchMaps[k] : nullptr;
        // An unnamed map leaves its index at -1 and its slot unset. The blank detail is therefore
        // not used for a missing name, just for a name whose texture did not load.
        if (!name || !*name)
            continue;
        const int index = atfLoadTreeTexture(name, 16, m_christmas);
        m_branchTextures[k] = index;
        if (HasTexture2D(index)) {
            Wrap(index, GL_REPEAT);
            Put(material(BRANCH), static_cast<unsigned>(k), index);
            // The plain material takes maps 0 and 1; map 2 goes to the full material alone.
            if (k < 2)
                Put(material(BRANCH_PLAIN), static_cast<unsigned>(k), index);
        } else if (k == 1 && g_blankDetail >= 0) {
            m_branchTextures[1] = g_blankDetail;
            Put(material(BRANCH), 1, g_blankDetail);
            Put(material(BRANCH_PLAIN), 1, g_blankDetail);
        }
    }
    return true;
}

bool CTree::loadCompositeMaps()
{
    if (!m_hasLeaves && !m_hasFronds)
        return true;
    SMapBank bank;
    const bool named = GetMapBank(bank) && bank.m_pCompositeMaps;
    // A Christmas tree uses two fixed file names whatever its model says. Other trees take entries
    // 0 and 2 of the bank, and entry 2 ends up as m_compositeTextures[1] in material slot 2. Null
    // entries become empty names, which load as -1.
    const char* diffuse = m_christmas ? "CompositeMap_Diffuse.dds" : named ? bank.m_pCompositeMaps[0] : "";
    const char* normal = m_christmas ? "CompositeMap_Normal.dds" : named ? bank.m_pCompositeMaps[2] : "";
    m_compositeTextures[0] = atfLoadTreeTexture(diffuse ? diffuse : "", 16, m_christmas);
    if (HasTexture2D(m_compositeTextures[0])) {
        const int index = m_compositeTextures[0];
        Wrap(index, GL_REPEAT);
        Put(material(LEAF), 0, index);
        if (material(LEAF_PLAIN)) {
            Put(material(LEAF_PLAIN), 0, index);
            Put(material(LEAF_DEPTH), 0, index);
        }
        Put(material(FROND), 0, index);
        Put(material(FROND_DEPTH), 0, index);
    }
    m_compositeTextures[1] = atfLoadTreeTexture(normal ? normal : "", 16, m_christmas);
    if (HasTexture2D(m_compositeTextures[1])) {
        Wrap(m_compositeTextures[1], GL_REPEAT);
        Put(material(LEAF), 2, m_compositeTextures[1]);
    }
    ClearSlotOne(material(LEAF));
    ClearSlotOne(material(LEAF_PLAIN));
    return true;
}

bool CTree::loadBillboardTextures()
{
    SMapBank bank;
    if (!GetMapBank(bank) || !bank.m_pBillboardMaps)
        return true;
    for (int k = 0; k < 3; ++k) {
        const char* name = bank.m_pBillboardMaps[k];
        if (!name || !*name)
            continue;
        const int index = atfLoadTreeTexture(name, 16, m_christmas);
        m_billboardTextures[k] = index;
        if (!HasTexture2D(index))
            continue;
        // Clamped, where bark and leaf maps repeat, so that filtering at the edge of an image does
        // not pick up texels from its opposite side.
        Wrap(index, GL_CLAMP);
        Put(material(BILLBOARD), static_cast<unsigned>(k), index);
        Put(material(HORIZONTAL), static_cast<unsigned>(k), index);
        if (k == 0) {
            Put(material(BILLBOARD_PLAIN), 0, index);
            Put(material(HORIZONTAL_PLAIN), 0, index);
        }
    }
    return true;
}

// Points the CURRENT slots at materials the tree already holds. The choice depends on the pass
// being drawn, so it has to be made again when the pass or the normal map setting changes.
// Repeating it with the same outcome is cheap, as setMaterial returns early.
void atfSelectTreeMaterials(CTree* tree)
{
    if (!tree)
        return;
    const bool depth = scnIsRenderPass(4);
    const bool legacy = oglIsLegacyProfile();
    const bool normals = prefAppNormalmaps != 0;
    // Plain is chosen for one case of four: legacy profile with normal maps off. On the core
    // profile the plain slots are empty, so picking them there would leave a current slot null.
    auto pick = [&](int rich, int plain) { return legacy && !normals ? plain : rich; };
    tree->setMaterial(CTree::CURRENT_BRANCH,
                      tree->material(depth ? CTree::BRANCH_DEPTH : pick(CTree::BRANCH, CTree::BRANCH_PLAIN)));
    tree->setMaterial(CTree::CURRENT_FROND, tree->material(depth ? CTree::FROND_DEPTH : CTree::FROND));
    tree->setMaterial(CTree::CURRENT_LEAF,
                      tree->material(depth ? CTree::LEAF_DEPTH : pick(CTree::LEAF, CTree::LEAF_PLAIN)));
    // Billboards have no depth material, so the depth pass gets the same one as the colour pass.
    tree->setMaterial(CTree::CURRENT_BILLBOARD, tree->material(pick(CTree::BILLBOARD, CTree::BILLBOARD_PLAIN)));
    tree->setMaterial(CTree::CURRENT_HORIZONTAL,
                      tree->material(pick(CTree::HORIZONTAL, CTree::HORIZONTAL_PLAIN)));
}
