// Atlas rectangle lists.
#include "ui/uiatlas.h"
#include "ui/ui.h"

#include "app/pi.h"
#include "core/fs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct AtlasImage {
    int texture;
    float u1, v1, u2, v2;
};

// Made on first use and never deleted, so the map outlasts the destruction of other statics at
// exit.
std::map<std::string, AtlasImage>& images()
{
    static auto* m = new std::map<std::string, AtlasImage>;
    return *m;
}

// One entry per reference atlasAddAtlas took, given back by atlasClear.
std::vector<int>& heldTextures()
{
    static auto* v = new std::vector<int>;
    return *v;
}

} // namespace

int atlasParseList(const char* text, size_t size, int texture)
{
    int taken = 0;
    // The size bounds the text, so file data needs no terminating zero; null text gives an empty
    // list and 0 entries.
    std::string all(text ? text : "", text ? size : 0);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(start, end - start);
        // A last line without a newline leaves start one past the size, which ends the loop.
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        char name[256];
        float r[4];
        // "icon 0 0 0.5 0.25" stores the top-left half-by-quarter rectangle under "icon". The
        // width 255 leaves room for the terminator in name.
        if (sscanf(line.c_str(), "%255s %f %f %f %f", name, &r[0], &r[1], &r[2], &r[3]) == 5) {
            // A repeated name replaces the earlier rectangle, even one from another atlas, and
            // still counts as taken.
            images()[name] = AtlasImage{texture, r[0], r[1], r[2], r[3]};
            ++taken;
        }
    }
    return taken;
}

bool atlasAddAtlas(const char* texturePath)
{
    std::string list = texturePath ? texturePath : "";
    const size_t dot = list.rfind('.');
    if (list.empty() || dot == std::string::npos)
        return false;
    // "ui/a.dds" becomes "ui/a.atlas"; a path without a dot was refused above.
    list = list.substr(0, dot) + ".atlas";
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!fsExists(list.c_str()) || !fsLoadFile(list.c_str(), &data, &size))
        return false;
    const int texture = uiLoadCachedImage(texturePath);
    // The count is never negative, so a list without usable lines still registers; only a texture
    // index below 0 fails here.
    const bool ok = texture >= 0 && atlasParseList(reinterpret_cast<const char*>(data), data ? size : 0, texture) >= 0;
    free(data);
    // The rectangles keep naming the texture after the image cache lets go of it (its purge
    // when the player enters the world): they hold a reference of their own.
    if (ok) {
        piRefTexture(texture);
        heldTextures().push_back(texture);
    }
    return ok;
}

bool atlasLookupImage(const char* name, int* texture, float* u1, float* v1, float* u2, float* v2)
{
    auto it = name ? images().find(name) : images().end();
    if (it != images().end()) {
        *texture = it->second.texture;
        *u1 = it->second.u1;
        *v1 = it->second.v1;
        *u2 = it->second.u2;
        *v2 = it->second.v2;
        return true;
    }
    *texture = name && *name ? uiLoadCachedImage(name) : -1;
    *u1 = 0;
    *v1 = 0;
    *u2 = 1;
    *v2 = 1;
    return false;
}

void atlasClear()
{
    // Rectangles go first, so no name leads to a texture whose reference is being given back. An
    // atlas added twice held two references and gives back two.
    images().clear();
    for (int texture : heldTextures())
        piFreeMipTextures(texture);
    heldTextures().clear();
}
