// Bitmap fonts drawn from the pre-rendered font pages.
#include "trel/font.h"

#include <GL/glew.h>

namespace {

constexpr int kPageSizes[12] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 24, 26};
BmfontPage g_pages[12];
bool g_pagesLoaded = false;
bool g_typewriter = false;

// Filled by the host hook; read here only to pick the base name once.
bool altFontSwitch();

void loadPageSet()
{
    if (g_pagesLoaded)
        return;
    g_pagesLoaded = true;
    g_typewriter = altFontSwitch();
    const char* base = g_typewriter ? "Fonts/typewriter" : "Fonts/western";
    for (int i = 0; i < 12; ++i) {
        if (kPageSizes[i] == 11 && !g_typewriter)
            continue;
        bmfontLoad(g_pages[i], base, kPageSizes[i]);
    }
}

const BmfontPage* pageOfSize(int size)
{
    for (int i = 0; i < 12; ++i)
        if (kPageSizes[i] == size)
            return &g_pages[i];
    return &g_pages[0];
}

int pageSizeFor(int s)
{
    if (s < 11)
        return 10;
    if (s == 11)
        return g_typewriter ? 11 : 12;
    if (s <= 17)
        return s;
    if (s <= 20)
        return 18;
    if (s <= 23)
        return 20;
    if (s <= 25)
        return 24;
    return 26;
}

// Shared by every bitmap font: one draw call per Render, no allocation.
float g_positions[FTFontWestern::kMaxRenderChars * 6 * 2];
float g_texcoords[FTFontWestern::kMaxRenderChars * 6 * 2];

uint32_t codeOf(char16_t c) { return uint32_t(c); }
// Bytes 0x80 and above are negative as signed characters and never name a glyph.
uint32_t codeOf(char c) { return int8_t(c) < 0 ? 0xFFFFFFFFu : uint32_t(uint8_t(c)); }

} // namespace

// The switch lives with the host settings in font_page.cpp.
extern bool fontAltFontSwitch();
namespace {
bool altFontSwitch() { return fontAltFontSwitch(); }
} // namespace

FTFontWestern::FTFontWestern()
{
    glyphs_.max_load_factor(1.0f);
    glyphs_.rehash(8);
    loadPageSet();
    page_ = &g_pages[0];
}

bool FTFontWestern::FaceSize(unsigned size)
{
    int32_t s = int32_t(size) + (g_typewriter ? 1 : 2);
    page_ = pageOfSize(pageSizeFor(s));
    faceSize_ = s;
    scale_ = page_->referenceHeight > 0 ? float(s) / page_->referenceHeight : 0.0f;
    ascent_ = scale_ * page_->base;
    float tw = page_->textureWidth > 0 ? page_->textureWidth : 1.0f;
    float th = page_->textureHeight > 0 ? page_->textureHeight : 1.0f;
    for (const auto& [id, g] : page_->glyphs) {
        Glyph out{g.width * scale_, g.height * scale_, g.xoffset * scale_, g.yoffset * scale_, g.xadvance * scale_,
                  g.x / tw, g.y / th, g.width / tw, g.height / th};
        glyphs_.emplace(id, out); // a known id keeps its first entry
    }
    return true;
}

const FTFontWestern::Glyph* FTFontWestern::Find(uint32_t code) const
{
    auto it = glyphs_.find(code);
    return it == glyphs_.end() ? nullptr : &it->second;
}

float FTFontWestern::Ascender() { return page_->base * scale_; }
float FTFontWestern::Descender() { return -(page_->lineHeight - page_->base) * scale_; }

template <class Ch>
float FTFontWestern::advance(const Ch* text)
{
    float sum = 0;
    if (!text)
        return 0;
    for (; *text; ++text)
        if (const Glyph* g = Find(codeOf(*text)))
            sum += g->xadvance;
    return sum;
}

float FTFontWestern::Advance(const char16_t* text) { return advance(text); }
float FTFontWestern::Advance(const char* text) { return advance(text); }

template <class Ch>
void FTFontWestern::render(const Ch* text)
{
    if (!text)
        return;
    float pen = 0;
    const float a = ascent_;
    int vertices = 0;
    for (int i = 0; i < kMaxRenderChars && text[i]; ++i) {
        const Glyph* g = Find(codeOf(text[i]));
        if (!g)
            continue;
        float x0 = pen + g->xoffset, x1 = pen + g->xoffset + g->width;
        float yT = a - g->yoffset, yB = a - (g->yoffset + g->height);
        const float pos[12] = {x0, yB, x1, yB, x1, yT, x0, yB, x1, yT, x0, yT};
        const float tex[12] = {g->u,         g->v + g->dv, g->u + g->du, g->v + g->dv, g->u + g->du, g->v,
                               g->u,         g->v + g->dv, g->u + g->du, g->v,         g->u,         g->v};
        for (int k = 0; k < 12; ++k) {
            g_positions[vertices * 2 + k] = pos[k];
            g_texcoords[vertices * 2 + k] = tex[k];
        }
        vertices += 6;
        pen += g->xadvance;
    }

    glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_INDEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, page_->textureName);
    if (vertices > 0) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexPointer(2, GL_FLOAT, 0, g_positions);
        glTexCoordPointer(2, GL_FLOAT, 0, g_texcoords);
        glDrawArrays(GL_TRIANGLES, 0, vertices);
    }
    glPopClientAttrib();
    glPopAttrib();
}

void FTFontWestern::Render(const char* text) { render(text); }
void FTFontWestern::Render(const char16_t* text) { render(text); }
