// Renders the sample bitmap-font pages: for each pixel size a page description in the text
// form of the AngelCode bitmap-font format and an uncompressed 32-bit DDS texture (white,
// coverage in alpha), made with FreeType from the faces given. Written from the two formats'
// layouts; it links nothing of the game.
//
//   fontpages OUTDIR SANS.ttf MONO.ttf
// writes OUTDIR/Fonts/western<N>.fnt/.dds from SANS and OUTDIR/Fonts/typewriter<N>.fnt/.dds
// from MONO, N = 10 11 12 13 14 15 16 17 18 20 24 26 (11 only for the typewriter set).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Glyph {
    int id, x, y, w, h, xoff, yoff, adv;
};

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// "DDS ", a 124-byte header, then rows top first, B G R A per texel.
bool writeDds(const std::string& path, int w, int h, const std::vector<uint8_t>& alpha)
{
    std::vector<uint8_t> b(128 + size_t(w) * h * 4, 0);
    b[0] = 'D', b[1] = 'D', b[2] = 'S', b[3] = ' ';
    put32(b, 4, 124);
    put32(b, 8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    put32(b, 12, uint32_t(h));
    put32(b, 16, uint32_t(w));
    put32(b, 20, uint32_t(w) * 4);
    put32(b, 76, 32);           // pixel format size
    put32(b, 80, 0x40 | 0x1);   // RGB with alpha
    put32(b, 88, 32);
    put32(b, 92, 0x00FF0000);
    put32(b, 96, 0x0000FF00);
    put32(b, 100, 0x000000FF);
    put32(b, 104, 0xFF000000);
    put32(b, 108, 0x1000);      // caps: texture
    for (size_t i = 0; i < alpha.size(); ++i) {
        uint8_t* p = &b[128 + i * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = alpha[i];
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
    return fclose(f) == 0 && ok;
}

bool renderPage(FT_Library lib, const char* fontPath, const std::string& base, int size)
{
    FT_Face face;
    if (FT_New_Face(lib, fontPath, 0, &face) != 0) {
        fprintf(stderr, "fontpages: cannot open %s\n", fontPath);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    const int lineHeight = int(face->size->metrics.height >> 6);
    const int ascent = int(face->size->metrics.ascender >> 6);

    std::vector<int> codes;
    for (int c = 32; c < 127; ++c)
        codes.push_back(c);
    for (int c = 160; c < 256; ++c)
        codes.push_back(c);

    const int width = 512;
    int height = 64;
    std::vector<uint8_t> alpha(size_t(width) * height, 0);
    std::vector<Glyph> glyphs;
    int penX = 1, penY = 1, rowH = 0;
    for (int code : codes) {
        FT_UInt index = FT_Get_Char_Index(face, FT_ULong(code));
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0)
            continue;
        FT_GlyphSlot g = face->glyph;
        int w = int(g->bitmap.width), h = int(g->bitmap.rows);
        if (penX + w + 1 > width) {
            penX = 1;
            penY += rowH + 1;
            rowH = 0;
        }
        while (penY + h + 1 > height) {
            height *= 2;
            alpha.resize(size_t(width) * height, 0);
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                alpha[size_t(penY + y) * width + penX + x] = g->bitmap.buffer[y * g->bitmap.pitch + x];
        glyphs.push_back({code, penX, penY, w, h, g->bitmap_left, ascent - g->bitmap_top, int(g->advance.x >> 6)});
        penX += w + 1;
        rowH = std::max(rowH, h);
    }
    FT_Done_Face(face);

    std::string fnt = base + std::to_string(size) + ".fnt";
    FILE* f = fopen(fnt.c_str(), "w");
    if (!f)
        return false;
    fprintf(f, "info face=\"sample\" size=%d bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1\n", size);
    fprintf(f, "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0\n", lineHeight, ascent, width, height);
    fprintf(f, "page id=0 file=\"%s\"\n", (std::filesystem::path(base).filename().string() + std::to_string(size) + ".dds").c_str());
    fprintf(f, "chars count=%zu\n", glyphs.size());
    for (const Glyph& g : glyphs)
        fprintf(f, "char id=%-4d x=%-5d y=%-5d width=%-5d height=%-5d xoffset=%-5d yoffset=%-5d xadvance=%-5d page=0\n",
                g.id, g.x, g.y, g.w, g.h, g.xoff, g.yoff, g.adv);
    bool ok = fclose(f) == 0;
    return ok && writeDds(base + std::to_string(size) + ".dds", width, height, alpha);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: fontpages OUTDIR SANS.ttf MONO.ttf\n");
        return 2;
    }
    std::filesystem::path out = std::filesystem::path(argv[1]) / "Fonts";
    std::filesystem::create_directories(out);
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0)
        return 1;
    const int sizes[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 24, 26};
    bool ok = true;
    for (int size : sizes) {
        if (size != 11)
            ok = ok && renderPage(lib, argv[2], (out / "western").string(), size);
        ok = ok && renderPage(lib, argv[3], (out / "typewriter").string(), size);
    }
    FT_Done_FreeType(lib);
    return ok ? 0 : 1;
}
