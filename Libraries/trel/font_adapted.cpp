// The outline font: FTGL's texture font over FreeType.
#include "trel/font.h"

#include <FTGL/ftgl.h>

#include <string>

std::u32string fontWideToUtf32(const char16_t* text)
{
    std::u32string out;
    if (!text)
        return out;
    for (; *text; ++text) {
        char32_t c = *text;
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[1]) - 0xDC00);
            ++text;
        }
        out.push_back(c);
    }
    return out;
}

namespace {
// FTGL's wide calls take wchar_t, 32 bits here.
std::wstring toWchar(const char16_t* text)
{
    std::u32string wide = fontWideToUtf32(text);
    return std::wstring(wide.begin(), wide.end());
}
} // namespace

FTFontAdapted::FTFontAdapted(const unsigned char* bytes, size_t size) : font_(new FTTextureFont(bytes, size)) {}
FTFontAdapted::~FTFontAdapted() { delete font_; }

float FTFontAdapted::Advance(const char16_t* text)
{
    if (!text)
        return 0;
    std::wstring w = toWchar(text);
    return font_->Advance(w.c_str(), -1, FTPoint());
}

float FTFontAdapted::Advance(const char* text) { return text ? font_->Advance(text, -1, FTPoint()) : 0; }

void FTFontAdapted::Render(const char* text)
{
    if (text)
        font_->Render(text, -1, FTPoint(), FTPoint(), FTGL::RENDER_ALL);
}

void FTFontAdapted::Render(const char16_t* text)
{
    if (!text)
        return;
    std::wstring w = toWchar(text);
    font_->Render(w.c_str(), -1, FTPoint(), FTPoint(), FTGL::RENDER_ALL);
}

float FTFontAdapted::Ascender() { return font_->Ascender(); }
float FTFontAdapted::Descender() { return font_->Descender(); }
int FTFontAdapted::Error() { return font_->Error(); }
unsigned FTFontAdapted::FaceSize() { return font_->FaceSize(); }
bool FTFontAdapted::FaceSize(unsigned size) { return font_->FaceSize(size, 72); }
