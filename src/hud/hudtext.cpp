#include "hud/hudtext.h"

#include "core/pref.h"
#include "hud/reticle.h"
#include "render/wm.h"
#include "trel/builder.h"
#include "ui/uiloc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

void hudAppendU16(std::u16string& out, const wchar_t* text);

namespace {
const PersIconSet* g_hudTestIcons = nullptr;

// One call writes at most this many characters (the panels' shared line buffer less its end).
constexpr int kHudLineChars = 254;

// Formats into `out`, cut at kHudLineChars. The C library reports an overflowing wide format only as
// a failure, so a longer text is formatted in a larger buffer and then cut.
void hudFormatWide(std::u16string& out, const wchar_t* format, va_list args)
{
    wchar_t small[kHudLineChars + 1];
    va_list copy;
    va_copy(copy, args);
    int n = std::vswprintf(small, kHudLineChars + 1, format, copy);
    va_end(copy);
    if (n >= 0) {
        hudAppendU16(out, small);
        return;
    }
    std::vector<wchar_t> big;
    for (size_t size = 1024; size <= (1u << 20); size *= 4) {
        big.assign(size, 0);
        va_copy(copy, args);
        n = std::vswprintf(big.data(), size, format, copy);
        va_end(copy);
        if (n >= 0)
            break;
    }
    if (n < 0) {
        out.clear(); // a malformed format or a text beyond any sensible line
        return;
    }
    big[size_t(std::min(n, kHudLineChars))] = 0;
    hudAppendU16(out, big.data());
}
} // namespace

std::wstring hudToWchar(const char16_t* text)
{
    std::wstring out;
    if (!text)
        return out;
    for (const char16_t* c = text; *c; ++c) {
        uint32_t u = *c;
        if (u >= 0xD800 && u < 0xDC00 && c[1] >= 0xDC00 && c[1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(c[1]) - 0xDC00);
            ++c;
        }
        out += wchar_t(u);
    }
    return out;
}

void hudAppendU16(std::u16string& out, const wchar_t* text)
{
    out.clear();
    if (!text)
        return;
    // Sized once and written in place: the panels convert every line of every frame.
    size_t units = 0;
    for (const wchar_t* c = text; *c; ++c)
        units += uint32_t(*c) >= 0x10000 && uint32_t(*c) <= 0x10FFFF ? 2 : 1;
    out.resize(units);
    char16_t* o = out.data();
    for (const wchar_t* c = text; *c; ++c) {
        uint32_t u = uint32_t(*c);
        if (u >= 0x10000 && u <= 0x10FFFF) {
            u -= 0x10000;
            *o++ = char16_t(0xD800 + (u >> 10));
            *o++ = char16_t(0xDC00 + (u & 0x3FF));
        } else if (u > 0x10FFFF) {
            *o++ = u'?';
        } else {
            *o++ = char16_t(u);
        }
    }
}

std::u16string hudToU16(const wchar_t* text)
{
    std::u16string out;
    hudAppendU16(out, text);
    return out;
}

persHUDTextView::persHUDTextView() = default;
persHUDTextView::~persHUDTextView() = default;

const wchar_t* persHUDTextView::Label(const char* key)
{
    const std::string_view k(key ? key : "");
    auto it = labels_.find(k);
    if (it == labels_.end())
        it = labels_.emplace(std::string(k), std::wstring()).first;
    return it->second.c_str();
}

void persHUDTextView::Draw()
{
    if (prefGetInt("app.language", 0) != labelLanguage_)
        ReloadLabels();
    Trel::View::Draw();
}

void persHUDTextView::ReloadLabels()
{
    std::vector<std::string> keys;
    keys.reserve(labels_.size());
    for (const auto& entry : labels_)
        keys.push_back(entry.first);
    labels_.clear();
    for (const std::string& key : keys)
        labels_[key] = hudToWchar(uiLocString(key.c_str()));
    labelLanguage_ = prefGetInt("app.language", 0);
}

float persHUDTextView::borderLeft() const { return insets_[1]; }
float persHUDTextView::borderRight() const { return insets_[0]; }
float persHUDTextView::borderTop() const { return insets_[2]; }
float persHUDTextView::borderBottom() const { return insets_[3]; }

void persHUDTextView::BeginText()
{
    Trel::GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    gc->DisableTexturing();
    lineHeight_ = gc->LineHeight(font_) + 2;
    penX_ = borderLeft();
    penY_ = height_ - borderTop() - lineHeight_;
    gc->Translate(penX_, penY_);
    widestX_ = penX_;
    lowestY_ = penY_ - lineHeight_;
}

void persHUDTextView::put(const char16_t* wide, const char* narrow, bool lineEnds)
{
    Trel::GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    float width;
    if (wide) {
        gc->DrawTextW(font_, wide);
        width = gc->TextWidthW(font_, wide);
    } else {
        gc->DrawTextA(font_, narrow);
        width = gc->TextWidthA(font_, narrow);
    }
    gc->Translate(width, 0);
    penX_ += width;
    widestX_ = std::max(widestX_, penX_);
    if (lineEnds) {
        lowestY_ = std::min(lowestY_, penY_);
        gc->Translate(borderLeft() - penX_, -lineHeight_);
        penX_ = borderLeft();
        penY_ -= lineHeight_;
    }
}

void persHUDTextView::Print(const wchar_t* format, ...)
{
    // One buffer for every panel (main thread only), so a frame's lines allocate nothing.
    static std::u16string text;
    va_list args;
    va_start(args, format);
    hudFormatWide(text, format, args);
    va_end(args);
    const bool ends = !text.empty() && text.back() == u'\n';
    if (ends)
        text.pop_back();
    put(text.c_str(), nullptr, ends);
}

void persHUDTextView::PrintNarrow(const char* format, ...)
{
    char text[kHudLineChars + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        text[0] = 0;
    size_t len = std::strlen(text);
    const bool ends = len > 0 && text[len - 1] == '\n';
    if (ends)
        text[--len] = 0;
    put(nullptr, text, ends);
}

void persHUDTextView::PrintLine(const char16_t* text)
{
    static std::u16string line;
    line.clear();
    // Counted as the wide format counts: a pair of surrogates is one character.
    int characters = 0;
    const char16_t* c = text ? text : u"";
    while (*c && characters < kHudLineChars) {
        const bool pair = *c >= 0xD800 && *c < 0xDC00 && c[1] >= 0xDC00 && c[1] < 0xE000;
        line.append(c, pair ? 2 : 1);
        c += pair ? 2 : 1;
        ++characters;
    }
    if (*c == 0 && characters < kHudLineChars) {
        put(line.c_str(), nullptr, true);
        return;
    }
    // No room for the line feed: the line ends only where the cut text itself ends in one.
    const bool ends = !line.empty() && line.back() == u'\n';
    if (ends)
        line.pop_back();
    put(line.c_str(), nullptr, ends);
}

void persHUDTextView::PrintNarrowLine(const char* text)
{
    const char* t = text ? text : "";
    if (std::strlen(t) < size_t(kHudLineChars))
        put(nullptr, t, true);
    else
        PrintNarrow("%s\n", t);
}

void persHUDTextView::MovePen(float dx, float dy)
{
    if (Trel::GraphicsContext* gc = GetGraphicsContext())
        gc->Translate(dx, dy);
    penX_ += dx;
    penY_ += dy;
    widestX_ = std::max(widestX_, penX_);
}

void persHUDTextView::LowerPen(float dy)
{
    penY_ -= dy;
    lowestY_ = std::min(lowestY_, penY_);
}

void persHUDTextView::FitToText(float minWidth)
{
    if (!visible_)
        return;
    minWidth_ = minWidth;
    const float oldX = x_, oldY = y_, oldW = width_, oldH = height_;
    const float newW = std::max(minWidth, widestX_ + borderRight());
    const float newH = std::max(minHeight_, oldH - lowestY_ + borderBottom());
    ResizeTo(newW, newH);
    if (View* parent = Parent()) {
        float x = oldX, y = oldY;
        if (oldX + oldW / 2 > parent->Width() / 2) {
            x = oldX + oldW - newW;
            MoveTo(x, y);
        }
        if (oldY + oldH / 2 > parent->Height() / 2) {
            y = oldY + oldH - newH;
            MoveTo(x, y);
        }
    }
}

void hudSetRankIconsForTest(const PersIconSet* set) { g_hudTestIcons = set; }

void persHUDTextView::DrawRankIcon(int icon)
{
    Trel::GraphicsContext* gc = GetGraphicsContext();
    const PersIconSet* set = g_hudTestIcons ? g_hudTestIcons : wmRankIconSet();
    if (gc && icon > 0 && set && set->texture >= 0 && icon - 1 < set->count()) {
        const std::array<float, 4>& r = set->rectangles[size_t(icon - 1)];
        Trel::ImageRef image;
        image.texture = set->texture;
        const float uv[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
        std::memcpy(image.uv, uv, sizeof uv);
        gc->EnableTexturing();
        gc->BindTexture(set->texture);
        gc->DrawImage(image, 0, 0, lineHeight_, lineHeight_);
        gc->DisableTexturing();
    }
    MovePen(lineHeight_ * 1.25f, 0);
}

void hudRegisterTextElements()
{
    Trel::RegisterElement("readout", hudMakeReadout);
    Trel::RegisterElement("gameinfo", hudMakeGameInfo);
    Trel::RegisterElement("voicecomms", hudMakeVoiceComms);
}
