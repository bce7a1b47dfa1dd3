// The game's two global fonts for text drawn outside the toolkit.
#include "trel/font.h"

namespace Trel {

namespace {
FontAdaptor* g_fonts[2] = {nullptr, nullptr};

FTFontAdaptor* fontOf(int font)
{
    FontAdaptor* f = g_fonts[font == 1 ? 1 : 0];
    return f ? f->Font() : nullptr;
}

FontAdaptor* makeFont(unsigned size)
{
    auto* western = new FTFontWestern();
    western->FaceSize(size);
    return new FontAdaptor(western);
}
} // namespace

int fontInit()
{
    delete g_fonts[0];
    g_fonts[0] = makeFont(26);
    delete g_fonts[1];
    g_fonts[1] = makeFont(18);
    return 1;
}

void fontKill()
{
    delete g_fonts[0];
    g_fonts[0] = nullptr;
    delete g_fonts[1];
    g_fonts[1] = nullptr;
}

int fontGetLineHeight(int font)
{
    FTFontAdaptor* f = fontOf(font);
    return f ? int(f->Ascender() - f->Descender()) : 0;
}

int fontGetTextWidth(const char16_t* text, int font)
{
    FTFontAdaptor* f = fontOf(font);
    return f && text ? int(f->Advance(text)) : 0;
}

int fontBuildTextQuads(const char16_t* text, uint32_t colour, int font, FontTextVertex* out)
{
    auto* f = dynamic_cast<FTFontWestern*>(fontOf(font));
    if (!f || !text || !out)
        return 0;
    float pen = 0;
    const float a = f->Ascent();
    for (int i = 0; text[i]; ++i) {
        FontTextVertex* v = out + 6 * i;
        const FTFontWestern::Glyph* g = f->Find(uint32_t(text[i]));
        if (!g) {
            // The caller draws six vertices for every character: no area, nothing shows.
            for (int k = 0; k < 6; ++k)
                v[k] = FontTextVertex{pen, a, 0, v[k].rhw, colour, 0xFF000000u, 0, 0};
            continue;
        }
        float x0 = pen + g->xoffset, x1 = x0 + g->width;
        float yT = a - g->yoffset, yB = a - (g->yoffset + g->height);
        const float xyuv[6][4] = {{x0, yT, g->u, g->v},
                                  {x1, yT, g->u + g->du, g->v},
                                  {x0, yB, g->u, g->v + g->dv},
                                  {x1, yT, g->u + g->du, g->v},
                                  {x1, yB, g->u + g->du, g->v + g->dv},
                                  {x0, yB, g->u, g->v + g->dv}};
        for (int k = 0; k < 6; ++k)
            v[k] = FontTextVertex{xyuv[k][0], xyuv[k][1], 0, v[k].rhw, colour, 0xFF000000u, xyuv[k][2], xyuv[k][3]};
        pen += g->xadvance;
    }
    return 0;
}

int fontGetHandle(int font)
{
    auto* f = dynamic_cast<FTFontWestern*>(fontOf(font));
    return f && f->Page() ? f->Page()->textureIndex : -1;
}

} // namespace Trel
