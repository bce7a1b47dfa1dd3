#pragma once
// Text fonts: bitmap fonts drawn from the client's pre-rendered font pages, and an outline
// font (FTGL texture font over FreeType) for the scripts the pages don't cover.
//
// Coordinates: glyphs stand on the baseline at y = 0 and rise to Ascender(); x grows to the
// right from the current origin. Wide texts are UTF-16; narrow texts index glyphs by byte,
// and bytes 0x80 to 0xFF never find one. Main thread only; Render needs a current GL context.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

class FTFontAdaptor {
public:
    virtual ~FTFontAdaptor() = default;
    virtual float Advance(const char16_t* text) = 0;
    virtual float Advance(const char* text) = 0;
    virtual void Render(const char* text) = 0;
    virtual void Render(const char16_t* text) = 0;
    virtual float Ascender() = 0;
    // Zero or negative.
    virtual float Descender() = 0;
    // 0 when the font is usable.
    virtual int Error() = 0;
    virtual unsigned FaceSize() = 0;
    virtual bool FaceSize(unsigned size) = 0;
};

// Nine values exactly as the page description gives them, in texels of the page.
struct BmfontGlyph {
    int16_t id, x, y, width, height, xoffset, yoffset, xadvance, page;
};

struct BmfontPage {
    int32_t size = 0;
    uint32_t textureName = 0;  // GL texture name
    int32_t textureIndex = 0;  // texture-table index
    std::unordered_map<uint32_t, BmfontGlyph> glyphs;
    float lineHeight = 0, base = 0, referenceHeight = 0;
    float textureWidth = 0, textureHeight = 0;
};

// Parses a page description (the text form of the AngelCode bitmap-font format: an info line,
// "common lineHeight=.. base=..", a page line, "chars count=N", then N "char id=.." lines).
// Reading stops at the end of the text whatever the count says; a line that doesn't match
// leaves what it would set unchanged. Never reads past data + size. Answers the glyphs added.
int bmfontParsePage(BmfontPage& page, const char* data, size_t size);

// What the bitmap fonts need of the host: texture loading, the texture table and the file
// layer. Any entry left null takes the default: no texture loader (so no page loads), file
// reads through the toolkit's file callbacks, and a fatal end that writes the message to
// stderr and returns (the page stays empty).
struct FontHost {
    // Texture-table index (0 is a valid entry), negative on failure.
    int (*loadTexture)(const char* name, uint32_t colorKey, uint32_t flags);
    // GL name and size in texels of a texture-table entry; false for an unknown index.
    bool (*textureInfo)(int index, uint32_t* glName, int* width, int* height);
    // The whole file; false when missing.
    bool (*loadFile)(const char* path, std::string* out);
    // Reports a page that can't load; the host may end the process here.
    void (*fatal)(const char* message);
    // "altfont": the typewriter pages.
    bool altFont;
};
// Before the first bitmap font is made; the page set is loaded once per process.
void fontSetHost(const FontHost& host);

// Fills `page` from "<base><size>.dds" and "<base><size>.fnt"; ends the process after
// "western font data not found" when either is missing.
void bmfontLoad(BmfontPage& page, const char* baseName, int size);

class FTFontWestern : public FTFontAdaptor {
public:
    // Loads the page set on the first construction of the process.
    FTFontWestern();
    float Advance(const char16_t* text) override;
    float Advance(const char* text) override;
    void Render(const char* text) override;
    void Render(const char16_t* text) override;
    float Ascender() override;
    float Descender() override;
    int Error() override { return 0; }
    unsigned FaceSize() override { return unsigned(faceSize_); }
    bool FaceSize(unsigned size) override;

    struct Glyph {
        float width, height, xoffset, yoffset, xadvance;
        float u, v, du, dv;
    };
    const Glyph* Find(uint32_t code) const;
    const BmfontPage* Page() const { return page_; }
    float Ascent() const { return ascent_; }

    // The most characters one Render draws.
    static constexpr int kMaxRenderChars = 256;

private:
    template <class Ch>
    float advance(const Ch* text);
    template <class Ch>
    void render(const Ch* text);

    const BmfontPage* page_ = nullptr;
    int32_t faceSize_ = 0;
    float scale_ = 0;
    float ascent_ = 0;
    std::unordered_map<uint32_t, Glyph> glyphs_;
};

class FTTextureFont;

class FTFontAdapted : public FTFontAdaptor {
public:
    // Over `size` bytes of a font file that must outlive the font.
    FTFontAdapted(const unsigned char* bytes, size_t size);
    ~FTFontAdapted() override;
    float Advance(const char16_t* text) override;
    float Advance(const char* text) override;
    void Render(const char* text) override;
    void Render(const char16_t* text) override;
    float Ascender() override;
    float Descender() override;
    int Error() override;
    unsigned FaceSize() override;
    bool FaceSize(unsigned size) override;

private:
    FTTextureFont* font_;
};

// Owns one font.
class FontAdaptor {
public:
    explicit FontAdaptor(FTFontAdaptor* font) : font_(font) {}
    FontAdaptor(const FontAdaptor&) = delete;
    FontAdaptor& operator=(const FontAdaptor&) = delete;
    virtual ~FontAdaptor() { delete font_; }
    FTFontAdaptor* Font() const { return font_; }

private:
    FTFontAdaptor* font_;
};

// The screen-space textured vertex of the rendering layer.
struct FontTextVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
static_assert(sizeof(FontTextVertex) == 32);

// UTF-16 to 32-bit code points, surrogate pairs joined, a lone surrogate kept as it is.
std::u32string fontWideToUtf32(const char16_t* text);

namespace Trel {
// The game's two global fonts (1 selects font 1, any other number font 0), for text drawn
// outside the toolkit. fontInit makes font 0 (size 26) and font 1 (size 18) and answers 1.
// Between fontKill and the next fontInit the measuring calls answer 0 and draw nothing.
int fontInit();
void fontKill();
int fontGetLineHeight(int font);
int fontGetTextWidth(const char16_t* text, int font);
// Six vertices per character of `text` into `out` (room for 6 × length); a character without
// a glyph gets six vertices at the pen with no area. rhw is left as `out` holds it. 0.
int fontBuildTextQuads(const char16_t* text, uint32_t colour, int font, FontTextVertex* out);
// Texture-table index of the font's current page, -1 without a bitmap font.
int fontGetHandle(int font);
} // namespace Trel
